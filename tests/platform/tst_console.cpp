// The command line's text: on a Windows console as wide characters (a
// console of code page 936 shows the Chinese, not the UTF-8 bytes read as
// GBK), into a file or pipe as UTF-8.
#include "platform/Console.h"

#include <QTemporaryFile>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{
const QString kText = QStringLiteral("用法: penwicket --quit  结束正在运行的程序（同 F3）\n");

// Standard output sent to a file for the length of one call.
QByteArray WrittenToAFile(Console::Stream stream)
{
    QTemporaryFile file;
    if (!file.open()) return "no temporary file";
#ifdef Q_OS_WIN
    const DWORD which = stream == Console::Stream::Err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(file.fileName().utf16()),
                                 GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    const HANDLE saved = GetStdHandle(which);
    SetStdHandle(which, h);
    Console::Write(stream, kText);
    SetStdHandle(which, saved);
    CloseHandle(h);
#else
    const int fd = stream == Console::Stream::Err ? 2 : 1;
    const int saved = dup(fd);
    dup2(file.handle(), fd);
    Console::Write(stream, kText);
    dup2(saved, fd);
    close(saved);
#endif
    QFile back(file.fileName());
    back.open(QIODevice::ReadOnly);
    return back.readAll();
}
} // namespace

class TstConsole : public QObject
{
    Q_OBJECT

private slots:
    void utf8IntoAFile()
    {
        const QByteArray expected =
            "\xe7\x94\xa8\xe6\xb3\x95: penwicket --quit  "
            "\xe7\xbb\x93\xe6\x9d\x9f\xe6\xad\xa3\xe5\x9c\xa8\xe8\xbf\x90\xe8\xa1\x8c\xe7\x9a\x84"
            "\xe7\xa8\x8b\xe5\xba\x8f\xef\xbc\x88\xe5\x90\x8c F3\xef\xbc\x89\n";
        QCOMPARE(WrittenToAFile(Console::Stream::Out), expected);
        QCOMPARE(WrittenToAFile(Console::Stream::Err), expected);
    }

#ifdef Q_OS_WIN
    void wideOnAChineseConsole()
    {
        FreeConsole();
        QVERIFY(AllocConsole());
        SetConsoleOutputCP(936);
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(console != INVALID_HANDLE_VALUE);
        const COORD origin{0, 0};
        DWORD n = 0;
        FillConsoleOutputCharacterW(console, L' ', 80 * 3, origin, &n);
        SetConsoleCursorPosition(console, origin);
        const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, console);
        Console::Write(Console::Stream::Out, kText);
        SetStdHandle(STD_OUTPUT_HANDLE, saved);
        wchar_t cells[80] = {};
        DWORD read = 0;
        QVERIFY(ReadConsoleOutputCharacterW(console, cells, 80, origin, &read));
        // A wide character may fill two cells; what the user reads is the same.
        QString shown;
        for (DWORD i = 0; i < read; ++i)
            if (shown.isEmpty() || cells[i] != shown.back() || cells[i] < 0x80)
                shown += QChar(cells[i]);
        QVERIFY2(shown.startsWith(QStringLiteral("用法: penwicket --quit  结束正在运行的程序（同 F3）")),
                 qPrintable(shown));
        CloseHandle(console);
        FreeConsole();
    }
#endif
};

QTEST_GUILESS_MAIN(TstConsole)
#include "tst_console.moc"
