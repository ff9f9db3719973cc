#pragma once
// The command line's messages. A Windows program with a window of its own
// has no console: it writes to the console it was started from, as wide
// characters so that every code page shows the Chinese right, or to the
// file or pipe its output goes to, in UTF-8. Elsewhere the text goes out
// in UTF-8.
#include <QString>

namespace Console
{
enum class Stream { Out, Err };

void Write(Stream stream, const QString& text);
} // namespace Console
