#pragma once
// The running copy's command channel: "penwicket --hide" and its siblings
// reach the copy already running for this user through a local socket,
// $XDG_RUNTIME_DIR/penwicket-control (or the settings folder when there is
// no runtime folder), mode 0600. The server also checks that each caller is
// the same user (SO_PEERCRED), so a socket that was opened up by mistake
// still takes no command from anyone else.
//
// One line each way: the command ("hide", "picture", "quit", "show"), then
// "ok" once it was carried out, or "refused" and the connection closes.
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace Control
{
enum class Command { Hide, Picture, Quit, Show };

std::optional<Command> FromOption(const QString& option); // "--hide" ...
QString OptionOf(Command c);
// Where the socket lives for settings kept in configDir.
QString SocketPath(const QString& configDir);

class Server : public QObject
{
    Q_OBJECT

public:
    // act runs each command of this user, on the caller's thread.
    Server(const QString& path, std::function<void(Command)> act, QObject* parent = nullptr);
    ~Server() override;
    // False when another copy is listening already, or the path cannot be
    // used; then this copy takes no commands.
    bool Listening() const { return listening_; }
    // Takes no more commands; the socket file goes.
    void Stop();
    QString Path() const { return path_; }

private:
    void Accept();
    void Read(QLocalSocket* s);

    QString path_;
    std::function<void(Command)> act_;
    QLocalServer* server_ = nullptr;
    bool listening_ = false;
};

// The client's side: sends one command to the running copy and waits up to
// timeoutMs for it to be carried out. 0 when it was; 1 with *error (one
// line, no newline) when no copy runs, the copy refused it or did not answer.
int Send(const QString& path, Command c, QString* error, int timeoutMs = 3000);
} // namespace Control
