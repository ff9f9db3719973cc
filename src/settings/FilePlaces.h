#pragma once
// Where System.ini, Temp.txt and temp.tab live. A copy in a folder of its own
// that it may write keeps them beside itself (a portable copy): on Linux a
// folder of the user's that nobody else may write, whose three files, where
// there, are the user's own plain files (no links) that nobody else may
// write. An installed
// copy, or one whose folder it may not write, keeps the settings and the
// default text in $XDG_CONFIG_HOME/penwicket and the chart in
// $XDG_CACHE_HOME/penwicket; on Windows all three in %APPDATA%\Penwicket.
// Chosen once at start.
#include <QString>
#include <QStringList>

struct FilePlaces {
    QString config; // System.ini, Temp.txt
    QString cache;  // temp.tab

    QString Ini() const;
    QString DefaultText() const;
    QString Chart() const;

    // Both in one folder.
    static FilePlaces Beside(const QString& dir);
    // The rule above for an executable in exeDir. systemDirs are the folders
    // that hold installed programs, which are never written to even when the
    // user could (root can write /usr/bin). The XDG folders are created as
    // needed with mode 0700; a folder that cannot be made is left for the
    // first write to report.
    static FilePlaces Choose(const QString& exeDir, const QStringList& systemDirs);
    // The folders installed programs live in: /usr/bin, /usr/local/bin, /bin,
    // and the one this build installs to.
    static QStringList SystemDirs();
};
