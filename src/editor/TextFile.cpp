#include "editor/TextFile.h"

#include "text/AtomicFile.h"
#include "text/Codec.h"
#include "text/Error.h"
#include "text/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <cerrno>

namespace TextFile
{
QString ToCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < n && text[i + 1] == u'\n') ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

namespace
{
// QString::fromUtf8 drops a leading byte-order mark, which would silently
// eat a U+FEFF of the user's text behind the one we already took off.
QString FromUtf8Keeping(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return dec.decode(bytes);
}

bool HasBom(const QByteArray& bytes)
{
    // The rest must be UTF-8 too; the added pair keeps an all-ASCII rest valid.
    return bytes.startsWith("\xEF\xBB\xBF") && Codec::LooksLikeUtf8(bytes.mid(3) + "\xC2\xA0");
}

// A detector's verdict alone is not enough: it calls most short code-page
// texts UTF-8. Code-page text that happens to be valid UTF-8 decodes to
// characters below U+0800 (two-byte forms); real Chinese UTF-8 has three-byte
// forms.
bool SurelyUtf8(const QByteArray& bytes)
{
    bool wide = false;
    for (char c : bytes)
        if ((static_cast<unsigned char>(c) & 0xF0) >= 0xE0) {
            wide = true;
            break;
        }
    if (!wide) return false;
    uchardet_t ud = uchardet_new();
    uchardet_handle_data(ud, bytes.constData(), static_cast<size_t>(bytes.size()));
    uchardet_data_end(ud);
    const bool utf8 = qstrcmp(uchardet_get_charset(ud), "UTF-8") == 0;
    uchardet_delete(ud);
    return utf8;
}

Loaded FromBom(const QByteArray& bytes)
{
    return {ToCrLf(FromUtf8Keeping(bytes.mid(3))), Encoding::Utf8Bom};
}

Loaded FromCodePage(const QByteArray& bytes)
{
    return {ToCrLf(Codec::FromGbkKeeping(bytes)), Encoding::CodePage};
}
} // namespace

Loaded Decode(const QByteArray& bytes)
{
    if (HasBom(bytes)) return FromBom(bytes);
    if (Codec::LooksLikeUtf8(bytes) && (!Codec::IsValidGbk(bytes) || SurelyUtf8(bytes)))
        return {ToCrLf(FromUtf8Keeping(bytes)), Encoding::Utf8};
    return FromCodePage(bytes);
}

Loaded DecodeOwn(const QByteArray& bytes)
{
    return HasBom(bytes) ? FromBom(bytes) : FromCodePage(bytes);
}

QByteArray Encode(const QString& text, Encoding encoding)
{
    const QString crlf = ToCrLf(text);
    switch (encoding) {
    case Encoding::Utf8:
        return crlf.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + crlf.toUtf8();
    case Encoding::CodePage:
        break;
    }
    return Codec::ToGbkKeeping(crlf);
}

Loaded Read(const QString& path, Kind kind)
{
    QFile f(path);
    const QFileInfo info(path); // a link is followed: to /dev/zero is a device
    if (!info.exists()) throw EError(FileError::CannotOpen(path, ENOENT));
    if (!info.isFile()) throw EError(FileError::NotAFile(path));
    const qint64 limit = kind == Kind::Own ? kOwnLimit : kOpenedLimit;
    const int limitMb = static_cast<int>(limit >> 20);
    if (info.size() > limit) throw EError(FileError::TooBig(path, limitMb));
    if (!f.open(QIODevice::ReadOnly)) throw EError(FileError::CannotOpen(path, errno));
    // Read no further than the limit, whatever the file grew to meanwhile.
    const QByteArray bytes = f.read(limit + 1);
    if (f.error() != QFileDevice::NoError) throw EError(FileError::CannotRead(path, errno));
    if (bytes.size() > limit) throw EError(FileError::TooBig(path, limitMb));
    return kind == Kind::Own ? DecodeOwn(bytes) : Decode(bytes);
}

void Write(const QString& path, const QString& text, Encoding encoding)
{
    int number = 0;
    if (!AtomicFile::Replace(path, Encode(text, encoding), nullptr, &number))
        throw EError(FileError::CannotSave(path, number));
}
} // namespace TextFile
