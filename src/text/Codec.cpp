/*
 * Converts between the program's code-page bytes and QString, and tests bytes for being valid code
 * page or UTF-8. The keeping pair loses no stray byte: SequenceLength() cuts the input by shape,
 * DecodeRun() proves each piece by encoding it back, and what fails travels as a lone low
 * surrogate. ToGbkKeeping() finds those surrogates through IsEscape() and turns them into bytes
 * again. Every conversion makes its own codec object, so no state passes from one text to the
 * next.
 */
#include "text/Codec.h"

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

namespace
{
inline bool Lead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}
inline bool Digit(unsigned char c)
{
    return c >= 0x30 && c <= 0x39;
}
// Length of the code-page sequence at p[i], by its shape alone; 0 when no
// character can start there.
int SequenceLength(const unsigned char* p, qsizetype i, qsizetype n)
{
    const unsigned char c = p[i];
    if (c < 0x80) return 1;
    // 0x80 and 0xFF lead nothing, and a lead byte at the very end has no partner, so all of these
    // give 0.
    if (!Lead(c) || i + 1 >= n) return 0;
    const unsigned char t = p[i + 1];
    // 0x7F is left out of the second-byte range: B0 A1 has length 2, B0 7F has length 0.
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) return 2;
    // A digit in second place can only mean the four-byte form, lead-digit-lead-digit, as in 81 30
    // 81 30.
    if (Digit(t) && i + 3 < n && Lead(p[i + 2]) && Digit(p[i + 3])) return 4;
    return 0;
}

QChar Escaped(unsigned char c)
{
    return QChar(static_cast<char16_t>(0xDC00 + c));
}

bool IsEscape(const QString& s, qsizetype i)
{
    const char16_t u = s[i].unicode();
    if (u < 0xDC80 || u > 0xDCFF) return false;
    // A low surrogate after a high one is half of a real character: U+1F4A9 is D83D DCA9, and its
    // DCA9 must not be written as the byte A9.
    return i == 0 || !s[i - 1].isHighSurrogate();
}

// Decodes bytes whose sequences all have a valid shape, escaping any that
// the code page does not map.
void DecodeRun(const QByteArray& run, QString& out)
{
    const QString text = FromGbk(run);
    // The usual case in one step: if the run encodes back to the same bytes, nothing was lost.
    // Otherwise the loop below looks for the unmapped sequences one at a time.
    if (ToGbk(text) == run) {
        out += text;
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(run.constData());
    const qsizetype n = run.size();
    for (qsizetype i = 0; i < n;) {
        const int len = SequenceLength(p, i, n);
        const QByteArray one = run.mid(i, len);
        const QString ch = FromGbk(one);
        // After an escaped byte the next one may start nothing. Then len is 0 and the empty piece
        // would compare equal, so without the len test the loop would never advance.
        if (len > 0 && ToGbk(ch) == one) {
            out += ch;
            i += len;
        } else {
            out += Escaped(p[i]);
            // Only one byte is given up; the bytes after it are measured afresh and may still form
            // characters.
            ++i;
        }
    }
}
} // namespace

QString FromGbkKeeping(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        const int len = SequenceLength(p, i, n);
        if (len > 0) {
            i += len;
            continue;
        }
        // For 41 FF B0 A1 this decodes the run 41, FF becomes U+DCFF, and the next run starts at
        // B0.
        DecodeRun(bytes.mid(runStart, i - runStart), out);
        out += Escaped(p[i]);
        runStart = ++i;
    }
    DecodeRun(bytes.mid(runStart), out);
    return out;
}

bool IsValidGbk(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int len = SequenceLength(p, i, n);
        if (len == 0) return false;
        i += len;
    }
    // A good shape may still be unmapped, which only the round trip shows. Empty input passes.
    return ToGbk(FromGbk(bytes)) == bytes;
}

QByteArray ToGbkKeeping(const QString& text)
{
    QByteArray out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsEscape(text, i)) continue;
        out += ToGbk(text.mid(runStart, i - runStart));
        out += static_cast<char>(text[i].unicode() - 0xDC00);
        runStart = i + 1;
    }
    out += ToGbk(text.mid(runStart));
    return out;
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
        // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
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
            // Each following byte adds six bits: E4 B8 AD goes 4, 0x138, 0x4E2D.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, values past U+10FFFF and surrogates: E0 80 80 yields 0, and ED
        // A0 80 yields U+D800.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return nonAscii;
}
} // namespace Codec
