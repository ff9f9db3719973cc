#include "TextFile.h"

#include "text/Codec.h"
#include "text/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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
} // namespace

Loaded Decode(const QByteArray& bytes)
{
    Loaded l;
    if (bytes.startsWith("\xEF\xBB\xBF") && Codec::LooksLikeUtf8(bytes.mid(3) + "\xC2\xA0")) {
        l.encoding = Encoding::Utf8Bom;
        l.text = FromUtf8Keeping(bytes.mid(3));
    } else if (Codec::LooksLikeUtf8(bytes)) {
        l.encoding = Encoding::Utf8;
        l.text = FromUtf8Keeping(bytes);
    } else {
        l.text = Codec::FromGbk(bytes);
    }
    l.text = ToCrLf(l.text);
    return l;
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
    return Codec::ToGbk(crlf);
}

Loaded Read(const QString& path)
{
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        throw EError(QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EError(QStringLiteral("Cannot read file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString()));
    return Decode(bytes);
}

void Write(const QString& path, const QString& text, Encoding encoding)
{
    const QByteArray bytes = Encode(text, encoding);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EError(QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString()));
}
} // namespace TextFile
