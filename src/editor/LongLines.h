#pragma once
// A text area that stays quick with very long lines. Wrapping at word
// boundaries lays out a line that has none in time that grows with the
// square of its length (a 400,000-character line took 5 s, 1 MB over a
// minute); wrapping anywhere takes time in proportion. While the text holds
// a line longer than kLongLine characters, its lines wrap anywhere, as
// Notepad breaks a line it cannot break at a blank; otherwise at word
// boundaries, as before.
class QPlainTextEdit;
class QString;

namespace LongLines
{
inline constexpr int kLongLine = 10000;
// Watches the edit's document (and any document set later) from now on.
void KeepLinear(QPlainTextEdit* edit);
// The edit's text replaced, the way of wrapping chosen before it is laid
// out: setPlainText lays the text out once before the document says it
// changed.
void SetText(QPlainTextEdit* edit, const QString& text);
// Whether the edit wraps anywhere now.
bool WrapsAnywhere(const QPlainTextEdit* edit);
} // namespace LongLines
