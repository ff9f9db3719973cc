#pragma once
// The running copy's command channel: "penwicket --hide" and its siblings
// reach the copy already running with the same settings folder through a
// local socket: $XDG_RUNTIME_DIR/penwicket-control-<folder's hash> when the
// runtime folder is the user's own with mode 0700, else penwicket-control
// in the settings folder (the user's own too). Nobody else can put a socket
// in either. The server also checks that each caller is the same user
// (SO_PEERCRED), and the caller that the answering server is, so a socket
// that was opened up or planted by mistake carries no command either way.
//
// One line each way: the command ("hide", "picture", "quit", "show"), then
// "ok" once it was carried out, or "refused" and the connection closes. A
// caller that says nothing for 2 seconds is let go.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace Control
{
enum class Command { Hide, Picture, Quit, Show };

std::optional<Command> FromOption(const QString& option); // "--hide" ...
QString OptionOf(Command c);
// Where the socket lives for settings kept in configDir; empty when neither
// place is the user's own.
QString SocketPath(const QString& configDir);
// Every place a copy with these settings may be reached, the first the one
// it takes: the runtime folder's socket, then the settings folder's, so
// that a copy started with XDG_RUNTIME_DIR and one started without find
// each other. Each place only when it is the user's own.
QStringList SocketPaths(const QString& configDir);
// Sockets of copies that are gone (killed, ended by a signal) in the
// user's private runtime folder: nobody answers them, and they are removed.
// Returns how many went.
int RemoveDeadSockets();
// The socket's name in the runtime folder for settings kept in configDir.
QString RuntimeName(const QString& configDir);
// The sockets of other copies (other settings folders) that answer in the
// user's private runtime folder, ours left out.
QStringList OtherCopies(const QString& ownPath);

class Server : public QObject
{
    Q_OBJECT

public:
    // act runs each command of this user, on the caller's thread. The copy
    // listens at the first path, and at the others too, so that a copy
    // started where the first path is not known reaches it.
    Server(const QStringList& paths, std::function<void(Command)> act, QObject* parent = nullptr);
    Server(const QString& path, std::function<void(Command)> act, QObject* parent = nullptr)
        : Server(QStringList{path}, std::move(act), parent)
    {
    }
    ~Server() override;
    // False when another copy is listening already, or the first path
    // cannot be used (something that is no socket lies there: left alone, and said
    // once on standard error); then this copy takes no commands.
    bool Listening() const { return listening_; }
    // Takes no more commands; the socket file goes.
    void Stop();
    QString Path() const { return path_; }

private:
    void Accept(QLocalServer* server);
    void Read(QLocalSocket* s);
    // Listens at path unless another copy answers there or something else
    // lies there; false then.
    bool Listen(QLocalServer* server, const QString& path);

    QString path_;
    std::function<void(Command)> act_;
    std::vector<QLocalServer*> servers_; // those listening
    bool listening_ = false;
};

// The client's side: sends one command to the running copy and waits up to
// timeoutMs for it to be carried out. 0 when it was; 1 with *error (one
// line, no newline) when no copy runs, the socket belongs to another user
// (nothing is sent then), the copy refused it or did not answer.
int Send(const QString& path, Command c, QString* error, int timeoutMs = 3000);
// The same, trying each place in turn while no copy is found there.
int Send(const QStringList& paths, Command c, QString* error, int timeoutMs = 3000);
} // namespace Control
