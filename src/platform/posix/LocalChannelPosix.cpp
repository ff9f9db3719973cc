#include "platform/LocalChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalChannel
{
namespace
{
// A folder that is ours alone: owned by us, not a link, mode 0700 (or, for
// the settings folder, writable by nobody else).
bool OwnPrivateFolder(const QString& path, bool exactly0700)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != geteuid()) return false;
    return exactly0700 ? (st.st_mode & 0777) == 0700 : (st.st_mode & 022) == 0;
}

QString PrivateRuntime()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    return !runtime.isEmpty() && OwnPrivateFolder(runtime, true) ? runtime : QString();
}
} // namespace

bool SameUser(QLocalSocket* socket)
{
#ifdef SO_PEERCRED
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                   &len) != 0)
        return false;
    return cred.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true; // the socket's own access rights (UserAccessOption) decide
#endif
}

QStringList Places(const QString& configDir, const QString& name)
{
    // A folder where another user could put a socket of their own is no
    // place for ours: the runtime folder only when it is ours alone, then
    // the settings folder when nobody else may write to it.
    QStringList places;
    if (const QString runtime = PrivateRuntime(); !runtime.isEmpty())
        places << QDir(runtime).filePath(name);
    if (OwnPrivateFolder(configDir, false))
        places << QDir(configDir).filePath(QStringLiteral("penwicket-control"));
    return places;
}

QStringList OwnSockets(const QString& prefix)
{
    QStringList found;
    const QString runtime = PrivateRuntime();
    if (runtime.isEmpty()) return found;
    const QDir dir(runtime);
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*')}, QDir::System | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        struct stat st {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == geteuid())
            found << path;
    }
    return found;
}

bool OtherThanSocket(const QString& path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode);
}

void MakePrivate(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}
} // namespace LocalChannel
