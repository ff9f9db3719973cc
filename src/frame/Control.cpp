#include "frame/Control.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The caller runs as our user: anyone else is refused, root included.
bool SameUser(QLocalSocket* s)
{
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                   &len) != 0)
        return false;
    return cred.uid == geteuid();
#else
    Q_UNUSED(s);
    return true; // the socket's own access rights (UserAccessOption) decide
#endif
}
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

QString SocketPath(const QString& configDir)
{
#ifdef Q_OS_UNIX
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("penwicket-control"));
    return QDir(configDir).filePath(QStringLiteral("penwicket-control"));
#else
    Q_UNUSED(configDir);
    return QStringLiteral("penwicket-control-") + QString::fromLocal8Bit(qgetenv("USERNAME"));
#endif
}

Server::Server(const QString& path, std::function<void(Command)> act, QObject* parent)
    : QObject(parent), path_(path), act_(std::move(act)), server_(new QLocalServer(this))
{
    // Made in a private folder with the user's rights only, then moved into
    // place: a socket already there would be replaced. So a copy that
    // answers on it keeps the channel; one left by a copy that ended goes.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &Server::Accept);
    {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(500)) return;
    }
    QLocalServer::removeServer(path_);
    listening_ = server_->listen(path_);
#ifdef Q_OS_UNIX
    if (listening_) ::chmod(QFile::encodeName(path_).constData(), 0600);
#endif
}

Server::~Server()
{
    Stop();
}

void Server::Stop()
{
    if (listening_) server_->close(); // removes the socket file
    listening_ = false;
}

void Server::Accept()
{
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!SameUser(s)) {
            qWarning("penwicket: refused a command from another user");
            // Said at once, and the connection left to the caller to close
            // for a moment: closed under it, its own write could lose it.
            s->write("refused\n");
            s->flush();
            QTimer::singleShot(1000, s, [s] { s->abort(); });
            continue;
        }
        connect(s, &QLocalSocket::readyRead, this, [this, s] { Read(s); });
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

int Send(const QString& path, Command c, QString* error, int timeoutMs)
{
    const QString option = OptionOf(c);
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(timeoutMs)) {
        const bool denied = s.error() == QLocalSocket::SocketAccessError;
        *error = denied ? QStringLiteral("penwicket %1: the running copy belongs to another user")
                              .arg(option)
                        : QStringLiteral("penwicket %1: no running copy of Penwicket").arg(option);
        return 1;
    }
    for (const Name& n : kNames)
        if (n.command == c) s.write(QByteArray(n.word) + '\n');
    s.waitForBytesWritten(timeoutMs);
    QByteArray reply;
    while (!reply.contains('\n') && s.waitForReadyRead(timeoutMs))
        reply += s.readAll();
    if (s.bytesAvailable() > 0) reply += s.readAll();
    if (reply.startsWith("ok\n")) return 0;
    *error = reply.startsWith("refused")
                 ? QStringLiteral("penwicket %1: refused by the running copy (another user's)")
                       .arg(option)
                 : QStringLiteral("penwicket %1: the running copy did not answer").arg(option);
    return 1;
}
} // namespace Control
