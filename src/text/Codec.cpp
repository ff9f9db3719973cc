#include "Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <stdexcept>

namespace
{
// encodingForName() knows nothing of GB18030; only the const char* constructor
// reaches ICU.
QStringEncoder MakeEncoder()
{
    QStringEncoder enc("GB18030");
    if (!enc.isValid())
        throw std::runtime_error("GB18030 codec not available (Qt built without ICU?)");
    return enc;
}
QStringDecoder MakeDecoder()
{
    QStringDecoder dec("GB18030");
    if (!dec.isValid())
        throw std::runtime_error("GB18030 codec not available (Qt built without ICU?)");
    return dec;
}
} // namespace

namespace Codec
{
QByteArray ToGbk(const QString& text)
{
    auto enc = MakeEncoder();
    return enc.encode(text);
}

QString FromGbk(const QByteArray& bytes)
{
    auto dec = MakeDecoder();
    return dec.decode(bytes);
}

bool LooksLikeUtf8(const QByteArray& bytes)
{
    bool nonAscii = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int len;
        unsigned int cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return nonAscii;
}
} // namespace Codec
