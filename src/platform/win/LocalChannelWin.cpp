#include "platform/LocalChannel.h"

#include <QLocalSocket>

#include <windows.h>

#include <memory>

namespace LocalChannel
{
bool SameUser(QLocalSocket* socket)
{
    // The pipe's access rule lets only our user open it; the process at the
    // other end (the copy answering, or the caller) is checked all the
    // same, so that a pipe another user made first under our name is
    // never believed.
    const auto pipe = reinterpret_cast<HANDLE>(socket->socketDescriptor());
    DWORD flags = 0;
    ULONG pid = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) return false;
    const BOOL got = (flags & PIPE_SERVER_END) ? GetNamedPipeClientProcessId(pipe, &pid)
                                               : GetNamedPipeServerProcessId(pipe, &pid);
    if (!got || pid == 0) return false;
    const auto userOf = [](HANDLE process) -> std::unique_ptr<char[]> {
        HANDLE token = nullptr;
        if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return nullptr;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::unique_ptr<char[]> user(size > 0 ? new char[size] : nullptr);
        if (!user || !GetTokenInformation(token, TokenUser, user.get(), size, &size)) user.reset();
        CloseHandle(token);
        return user;
    };
    HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!peer) return false;
    const auto theirs = userOf(peer);
    CloseHandle(peer);
    const auto ours = userOf(GetCurrentProcess());
    return theirs && ours &&
           EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.get())->User.Sid,
                    reinterpret_cast<TOKEN_USER*>(ours.get())->User.Sid);
}

QStringList Places(const QString& configDir, const QString& name)
{
    // One pipe per user and settings folder; Qt gives it the user's rights.
    Q_UNUSED(configDir);
    return {name + QLatin1Char('-') + QString::fromLocal8Bit(qgetenv("USERNAME"))};
}

QStringList OwnSockets(const QString& prefix)
{
    // Pipes end with the process that made them: none is ever left over,
    // and another copy's is found by its name alone.
    Q_UNUSED(prefix);
    return {};
}

bool OtherThanSocket(const QString& path)
{
    Q_UNUSED(path);
    return false;
}

void MakePrivate(const QString& path)
{
    Q_UNUSED(path);
}
} // namespace LocalChannel
