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
// A file the user opens or drops. It reads as UTF-8 with a BOM, when it is
// UTF-8 and could not be the code page, or when it is both and the detector
// is sure it is UTF-8; anything else reads in the code page. Bytes that are
// no character survive reading and writing back.
Loaded Decode(const QByteArray& bytes);
// Our own default text: the code page, or UTF-8 after a BOM.
Loaded DecodeOwn(const QByteArray& bytes);
QByteArray Encode(const QString& text, Encoding encoding);

// The largest files read: the default text (a note: 4 MB is a thousand
// pages), and a file the user opens or drops.
inline constexpr qint64 kOwnLimit = 4LL << 20;
inline constexpr qint64 kOpenedLimit = 16LL << 20;

// Only a plain file is read: a pipe, a device, a socket or a folder in its
// place is refused before anything is opened, so that nothing can block,
// and a file past its kind's limit is refused whole. Throws EError with the
// failure's text when the file cannot be read.
enum class Kind { Opened, Own };
Loaded Read(const QString& path, Kind kind = Kind::Opened);
// Written atomically; throws EError when the file cannot be written.
void Write(const QString& path, const QString& text, Encoding encoding);
} // namespace TextFile
