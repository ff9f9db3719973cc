#pragma once
// What went wrong with a file, in the program's language: the messages that
// name a file the program could not save, open or read.
#include <QString>

namespace FileError
{
// The reason for a system error number, in Chinese ("磁盘空间不足" ...).
QString Reason(int error);
// "无法保存文件“path”：reason。" and its kin; the path in the system's form.
QString CannotSave(const QString& path, int error);
QString CannotSaveSettings(const QString& path, int error);
QString CannotOpen(const QString& path, int error);
QString CannotRead(const QString& path, int error);
// Not a plain file (a pipe, a device, a socket, a folder): nothing is
// opened, so nothing can block.
QString NotAFile(const QString& path);
// Larger than the program reads: limitMb megabytes.
QString TooBig(const QString& path, int limitMb);
// Another copy held the settings file's lock for too long.
QString SettingsBusy(const QString& path);
} // namespace FileError
