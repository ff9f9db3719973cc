#include "platform/Console.h"

#include <windows.h>

namespace Console
{
namespace
{
bool Usable(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

void WriteWide(HANDLE console, const QString& text)
{
    // WriteConsoleW takes at most a few tens of kilobytes at a time.
    const auto* p = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        const DWORD n = DWORD(qMin<qsizetype>(left, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, p, n, &written, nullptr) || written == 0) return;
        p += written;
        left -= written;
    }
}

void WriteBytes(HANDLE h, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, DWORD(left), &written, nullptr) || written == 0) return;
        p += written;
        left -= written;
    }
}

// The console of the process that started this one, opened once.
HANDLE StartingConsole()
{
    static HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE; // started from Explorer: no console anywhere
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}
} // namespace

void Write(Stream stream, const QString& text)
{
    const HANDLE own = GetStdHandle(stream == Stream::Err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (Usable(own) && GetConsoleMode(own, &mode)) {
        WriteWide(own, text);
    } else if (Usable(own) && GetFileType(own) != FILE_TYPE_UNKNOWN) {
        // Redirected to a file or a pipe: bytes, in UTF-8.
        WriteBytes(own, text.toUtf8());
    } else if (const HANDLE console = StartingConsole(); Usable(console)) {
        WriteWide(console, text);
    }
}
} // namespace Console
