#include "settings/FilePlaces.h"

#include <QDir>
#include <QFileInfo>

#ifndef PENWICKET_INSTALL_BINDIR
#define PENWICKET_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace
{
QString Canonical(const QString& dir)
{
    const QString c = QFileInfo(dir).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir(dir).absolutePath()) : c;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
QString BaseDir(const char* variable, const char* fallback)
{
    const QString v = qEnvironmentVariable(variable);
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback));
}

// Makes dir and any missing parent, each new one with mode 0700 (only the
// user may list or read the settings and the default text).
void MakePrivatePath(const QString& dir)
{
    if (QFileInfo(dir).isDir()) return;
    const QString parent = QFileInfo(dir).path();
    if (parent != dir) MakePrivatePath(parent);
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool Writable(const QString& dir)
{
    const QFileInfo f(dir);
    return f.isDir() && f.isWritable();
}
} // namespace

QString FilePlaces::Ini() const
{
    return QDir(config).filePath(QStringLiteral("System.ini"));
}

QString FilePlaces::DefaultText() const
{
    return QDir(config).filePath(QStringLiteral("Temp.txt"));
}

QString FilePlaces::Chart() const
{
    return QDir(cache).filePath(QStringLiteral("temp.tab"));
}

FilePlaces FilePlaces::Beside(const QString& dir)
{
    return {dir, dir};
}

FilePlaces FilePlaces::Choose(const QString& exeDir, const QStringList& systemDirs)
{
    const QString here = Canonical(exeDir);
    bool installed = false;
    for (const QString& d : systemDirs)
        installed = installed || Canonical(d) == here;
    if (!installed && Writable(here)) return Beside(exeDir);
    FilePlaces p;
    p.config = BaseDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/penwicket");
    p.cache = BaseDir("XDG_CACHE_HOME", ".cache") + QStringLiteral("/penwicket");
    MakePrivatePath(p.config);
    MakePrivatePath(p.cache);
    return p;
}

QStringList FilePlaces::SystemDirs()
{
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin"),
            QStringLiteral(PENWICKET_INSTALL_BINDIR)};
}
