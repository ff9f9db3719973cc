/*
 * Builds the Chinese sentences that tell the user why a file could not be saved, opened or read.
 * Each public message passes its opening words, the path and a reason to Message(), the one place
 * that sets quotes and punctuation. The reason comes from Reason() when there is a system error
 * number, else from a fixed text.
 */
#include "text/FileError.h"

#include <QDir>

#include <cerrno>

namespace FileError
{
QString Reason(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the guard.
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件或文件夹不存在");
    case EISDIR:
    case ENOTEMPTY:
        return QStringLiteral("同名的文件夹占着这个位置");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        // Also answers 0, the number AtomicFile gives when the cause is unknown.
        return QStringLiteral("系统拒绝了这次操作");
    }
}

namespace
{
QString Message(const char* what, const QString& path, const QString& why)
{
    // Joined with + and not arg(), so a path that itself holds "%1" comes through unchanged.
    return QString::fromUtf8(what) + QStringLiteral("“") + QDir::toNativeSeparators(path) +
           QStringLiteral("”：") + why + QStringLiteral("。");
}
} // namespace

QString CannotSave(const QString& path, int error)
{
    return Message("无法保存文件", path, Reason(error));
}

QString CannotSaveSettings(const QString& path, int error)
{
    return Message("无法保存设置文件", path, Reason(error));
}

QString CannotOpen(const QString& path, int error)
{
    return Message("无法打开文件", path, Reason(error));
}

QString CannotRead(const QString& path, int error)
{
    return Message("无法读取文件", path, Reason(error));
}

QString NotAFile(const QString& path)
{
    return Message("无法打开文件", path, QStringLiteral("它不是普通的文件"));
}

QString TooBig(const QString& path, int limitMb)
{
    return Message("无法打开文件", path, QStringLiteral("文件太大（超过 %1 兆字节）").arg(limitMb));
}

QString SettingsBusy(const QString& path)
{
    return Message("无法保存设置文件", path, QStringLiteral("另一个程序正在写入它"));
}
} // namespace FileError
