#include "frame/Control.h"

#include "platform/LocalChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace Control
{
namespace
{
constexpr qsizetype kMaxLine = 64;

struct Name {
    Command command;
    const char* word;
    const char* option;
};
constexpr Name kNames[] = {{Command::Hide, "hide", "--hide"},
                           {Command::Picture, "picture", "--picture"},
                           {Command::Quit, "quit", "--quit"},
                           {Command::Show, "show", "--show"}};

constexpr int kSilentMs = 2000;       // a caller that says nothing is let go
constexpr int kRefusedHoldMs = 10000; // a refused caller's line, at most
} // namespace

std::optional<Command> FromOption(const QString& option)
{
    for (const Name& n : kNames)
        if (option == QLatin1String(n.option)) return n.command;
    return std::nullopt;
}

QString OptionOf(Command c)
{
    for (const Name& n : kNames)
        if (n.command == c) return QLatin1String(n.option);
    return QString();
}

QString RuntimeName(const QString& configDir)
{
    const QFileInfo info(configDir);
    const QString canonical = info.canonicalFilePath();
    const QByteArray folder =
        QFile::encodeName(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    return QStringLiteral("penwicket-control-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(12));
}

QString SocketPath(const QString& configDir)
{
    return SocketPaths(configDir).value(0);
}

QStringList SocketPaths(const QString& configDir)
{
    return LocalChannel::Places(configDir, RuntimeName(configDir));
}

int RemoveDeadSockets()
{
    int removed = 0;
    for (const QString& path : LocalChannel::OwnSockets(QStringLiteral("penwicket-control-"))) {
        // Refused: no process listens. A copy that is slow to answer keeps it.
        QLocalSocket probe;
        probe.connectToServer(path);
        const bool dead =
            !probe.waitForConnected(200) && probe.error() == QLocalSocket::ConnectionRefusedError;
        probe.abort();
        if (dead && QFile::remove(path)) ++removed;
    }
    return removed;
}

QStringList OtherCopies(const QString& ownPath)
{
    QStringList found;
    for (const QString& path : LocalChannel::OwnSockets(QStringLiteral("penwicket-control-"))) {
        if (path == ownPath) continue;
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200) && LocalChannel::SameUser(&probe)) found << path;
        probe.abort();
    }
    return found;
}

Server::Server(const QStringList& paths, std::function<void(Command)> act, QObject* parent)
    : QObject(parent), path_(paths.value(0)), act_(std::move(act))
{
    if (path_.isEmpty()) {
        qWarning("penwicket: no private folder for the command channel; penwicket --hide and "
                 "the others cannot reach this copy");
        return;
    }
    RemoveDeadSockets();
    // A copy that answers at any of the places has the channel.
    for (const QString& path : paths) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) return;
    }
    for (const QString& path : paths) {
        auto* server = new QLocalServer(this);
        if (Listen(server, path)) {
            servers_.push_back(server);
            if (path == path_) listening_ = true;
        } else {
            delete server;
        }
        if (path == path_ && !listening_) break; // the first place decides
    }
}

bool Server::Listen(QLocalServer* server, const QString& path)
{
    // Made in a private folder with the user's rights only, then moved into
    // place: a socket already there would be replaced. So a copy that
    // answers on it keeps the channel; one left by a copy that ended goes.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, [this, server] { Accept(server); });
    // Only a socket of ours may be replaced: a folder or a file there is
    // somebody's, left alone.
    if (LocalChannel::OtherThanSocket(path)) {
        qWarning("penwicket: %s is not a socket; it is left alone, and penwicket --hide and "
                 "the others cannot reach this copy there",
                 qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    QLocalServer::removeServer(path);
    if (!server->listen(path)) return false;
    LocalChannel::MakePrivate(path);
    return true;
}

Server::~Server()
{
    Stop();
}

void Server::Stop()
{
    for (QLocalServer* server : servers_)
        server->close(); // removes the socket file
    servers_.clear();
    listening_ = false;
}

void Server::Accept(QLocalServer* server)
{
    while (QLocalSocket* s = server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!LocalChannel::SameUser(s)) {
            qWarning("penwicket: refused a command from another user");
            // Said at once, and the connection left to the caller to close:
            // closed under it before it has written its command, its own
            // write fails and takes the answer with it (seen on a loaded
            // machine after 1 s). 10 s is only a ceiling.
            s->write("refused\n");
            s->flush();
            QTimer::singleShot(kRefusedHoldMs, s, [s] { s->abort(); });
            continue;
        }
        connect(s, &QLocalSocket::readyRead, this, [this, s] { Read(s); });
        // A caller that holds the line and says nothing is let go.
        QTimer::singleShot(kSilentMs, s, [s] {
            if (!s->property("heard").toBool()) s->abort();
        });
        if (s->bytesAvailable() > 0) Read(s);
    }
}

void Server::Read(QLocalSocket* s)
{
    if (!s->canReadLine()) {
        if (s->bytesAvailable() > kMaxLine) s->abort();
        return;
    }
    const QByteArray word = s->readLine(kMaxLine).trimmed();
    s->setProperty("heard", true);
    s->disconnect(this); // one command per connection
    std::optional<Command> command;
    for (const Name& n : kNames)
        if (word == n.word) command = n.command;
    if (!command) {
        s->write("unknown\n");
        s->flush();
        s->disconnectFromServer();
        return;
    }
    QPointer<QLocalSocket> guard(s);
    if (*command == Command::Quit) {
        // Said before it is done: the program ends with the window.
        s->write("ok\n");
        s->flush();
        s->disconnectFromServer();
        act_(*command);
        return;
    }
    act_(*command);
    if (!guard) return;
    s->write("ok\n");
    s->flush();
    s->disconnectFromServer();
}

int Send(const QStringList& paths, Command c, QString* error, int timeoutMs)
{
    // The first place where something answers is the copy's; with none,
    // the first place says why.
    for (const QString& path : paths) {
        QLocalSocket probe;
        probe.connectToServer(path);
        const bool there =
            probe.waitForConnected(timeoutMs) || probe.error() == QLocalSocket::SocketAccessError;
        probe.abort();
        if (there) return Send(path, c, error, timeoutMs);
    }
    return Send(paths.value(0), c, error, timeoutMs);
}

int Send(const QString& path, Command c, QString* error, int timeoutMs)
{
    const QString option = OptionOf(c);
    if (path.isEmpty()) {
        *error = QStringLiteral("penwicket %1: 命令通道没有私有文件夹，联系不到正在运行的程序")
                     .arg(option);
        return 1;
    }
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(timeoutMs)) {
        const bool denied = s.error() == QLocalSocket::SocketAccessError;
        *error = denied ? QStringLiteral("penwicket %1: 正在运行的程序属于另一个用户")
                              .arg(option)
                        : QStringLiteral("penwicket %1: 没有正在运行的 Penwicket").arg(option);
        return 1;
    }
    // Whoever answers must be us: a command is never told to another user.
    if (!LocalChannel::SameUser(&s)) {
        s.abort();
        *error =
            QStringLiteral("penwicket %1: 控制通道属于另一个用户").arg(option);
        return 1;
    }
    for (const Name& n : kNames)
        if (n.command == c) s.write(QByteArray(n.word) + '\n');
    s.waitForBytesWritten(timeoutMs);
    // The answer may be here already (read while the command was written):
    // waiting for more would wait for nothing.
    QByteArray reply = s.readAll();
    while (!reply.contains('\n') && s.waitForReadyRead(timeoutMs))
        reply += s.readAll();
    if (s.bytesAvailable() > 0) reply += s.readAll();
    if (reply.startsWith("ok\n")) return 0;
    *error = reply.startsWith("refused")
                 ? QStringLiteral("penwicket %1: 正在运行的程序拒绝了命令（它属于另一个用户）")
                       .arg(option)
                 : QStringLiteral("penwicket %1: 正在运行的程序没有应答").arg(option);
    return 1;
}
} // namespace Control
