#include "settings/FilePlaces.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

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

#ifndef Q_OS_WIN
// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
QString BaseDir(const char* variable, const char* fallback)
{
    const QString v = qEnvironmentVariable(variable);
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback));
}
#endif

// Makes dir and any missing parent, each new one with mode 0700 (only the
// user may list or read the settings and the default text).
void MakePrivatePath(const QString& dir)
{
    if (QFileInfo(dir).isDir()) return;
    const QString parent = QFileInfo(dir).path();
    if (parent != dir) MakePrivatePath(parent);
    QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

#ifndef Q_OS_WIN
// The user's private group (user private groups): named as the user, its
// primary group, no other member.
bool PrivateGroup(gid_t gid)
{
    const passwd* me = getpwuid(geteuid());
    const group* g = getgrgid(gid);
    return me && g && me->pw_gid == gid && g->gr_mem && !g->gr_mem[0] &&
           std::strcmp(g->gr_name, me->pw_name) == 0;
}

// A folder (or a file, or nothing at all in its place) of this user's that
// nobody else may write, and no link: another user's planted file or link
// would be read, and written through.
bool OnlyMine(const QString& path, bool folder)
{
    struct stat st{};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return !folder && errno == ENOENT;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != geteuid() || (st.st_mode & S_IWOTH)) return false;
    return !(st.st_mode & S_IWGRP) || PrivateGroup(st.st_gid);
}
#else
// The same rule in Windows' terms: owned by this user (or, for a program
// started as administrator, by the Administrators it writes as), no link
// (reparse point), and an access list that lets nobody but the user, the
// system and the administrators write, add, delete or change its rights.
bool TrustedSid(PSID sid, PSID me)
{
    return EqualSid(sid, me) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

bool OnlyMine(const QString& path, bool folder)
{
    const std::wstring w = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attrs = GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return !folder && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND);
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (folder != bool(attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;

    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_USER) BYTE userBuf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD got = 0;
    const bool haveUser =
        GetTokenInformation(token, TokenUser, userBuf, sizeof(userBuf), &got) != 0;
    CloseHandle(token);
    if (!haveUser) return false;
    PSID me = reinterpret_cast<TOKEN_USER*>(userBuf)->User.Sid;

    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, decltype(&LocalFree)> freeSd(sd, &LocalFree);
    if (!owner || !(EqualSid(owner, me) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)))
        return false;
    if (!dacl) return false; // no list: everybody may do everything
    constexpr ACCESS_MASK kWrites = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                    GENERIC_ALL;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue; // for what is made inside
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false; // not read: not trusted
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        if (!(allowed->Mask & kWrites)) continue;
        if (!TrustedSid(const_cast<DWORD*>(&allowed->SidStart), me)) return false;
    }
    return true;
}
#endif

// Whether the files beside the program are safe to use there.
bool Private(const QString& dir)
{
    if (!OnlyMine(dir, true)) return false;
    for (const char* name : {"System.ini", "Temp.txt", "temp.tab"})
        if (!OnlyMine(QDir(dir).filePath(QLatin1String(name)), false)) return false;
    return true;
}

bool Writable(const QString& dir)
{
    const QFileInfo f(dir);
#ifdef Q_OS_WIN
    // Windows keeps a folder's rights in its access list, which the
    // read-only attribute Qt reads does not show: a file made and removed
    // again is the answer.
    if (!f.isDir()) return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("penwicket-probe-XXXXXX")));
    return probe.open();
#else
    return f.isDir() && f.isWritable();
#endif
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
    // A folder others may write (a shared one, 0777) is not the copy's own:
    // their System.ini would send the user's requests elsewhere, and their
    // link would be written through.
    if (!installed && Writable(here) && Private(here)) return Beside(exeDir);
    FilePlaces p;
#ifdef Q_OS_WIN
    // The user's roaming application data, as Windows programs keep it.
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty() || !QDir::isAbsolutePath(appData))
        appData = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    p.config = p.cache = QDir::cleanPath(appData) + QStringLiteral("/Penwicket");
#else
    p.config = BaseDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/penwicket");
    p.cache = BaseDir("XDG_CACHE_HOME", ".cache") + QStringLiteral("/penwicket");
#endif
    MakePrivatePath(p.config);
    MakePrivatePath(p.cache);
    return p;
}

QStringList FilePlaces::SystemDirs()
{
#ifdef Q_OS_WIN
    return {}; // an installed copy is one whose folder the user may not write
#endif
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin"),
            QStringLiteral(PENWICKET_INSTALL_BINDIR)};
}
