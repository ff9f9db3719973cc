/*
 * Writes the text as UTF-8 to stdout or stderr and flushes it at once.
 */
#include "platform/Console.h"

#include <cstdio>

namespace Console
{
void Write(Stream stream, const QString& text)
{
    FILE* f = stream == Stream::Err ? stderr : stdout;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
    std::fflush(f);
}
} // namespace Console
