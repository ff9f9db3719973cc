#pragma once
// Reading and writing the text area's files: the code page, CR LF line ends,
// nothing added after the last line, and UTF-8 files kept as UTF-8.
#include <QByteArray>
#include <QString>

namespace TextFile
{
enum class Encoding { CodePage, Utf8, Utf8Bom };

struct Loaded {
    QString text;
    Encoding encoding = Encoding::CodePage;
};

// Every lone CR and lone LF becomes CR LF.
QString ToCrLf(const QString& text);
// Bytes to text: valid UTF-8 with a non-ASCII byte (or a BOM) reads as UTF-8,
// anything else in the code page.
Loaded Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text, Encoding encoding);

// Throws EError with the failure's text when the file cannot be read.
Loaded Read(const QString& path);
// Written atomically; throws EError when the file cannot be written.
void Write(const QString& path, const QString& text, Encoding encoding);
} // namespace TextFile
