/*
 * String and number helpers for 8-bit text, with rules of their own where Qt and C differ:
 * positions count from 1, and number texts are checked before the library converts them. The Try
 * functions answer nullopt for bad text; StrToFloat() builds on one of them and throws EError
 * instead. FloatToStr() goes the other way and writes exponents in the platform's form.
 */
#include "text/Text8.h"

#include "text/Codec.h"
#include "text/Error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Text8
{
qsizetype Pos(const QByteArray& needle, const QByteArray& hay)
{
    // indexOf() would find an empty needle at 0 and so report 1; here it counts as not found.
    if (needle.isEmpty()) return 0;
    // A miss is -1 in Qt and becomes 0; a hit at the first character becomes 1.
    return hay.indexOf(needle) + 1;
}

qsizetype Pos(const QString& needle, const QString& hay)
{
    if (needle.isEmpty()) return 0;
    return hay.indexOf(needle) + 1;
}

template <typename S> static S CopyImpl(const S& s, qsizetype index, qsizetype count)
{
    // A low index is raised without shortening count: Copy("abc", 0, 2) is "ab".
    if (index < 1) index = 1;
    if (count <= 0 || index > s.size()) return S();
    return s.mid(index - 1, count);
}

QByteArray Copy(const QByteArray& s, qsizetype index, qsizetype count)
{
    return CopyImpl(s, index, count);
}
QString Copy(const QString& s, qsizetype index, qsizetype count)
{
    return CopyImpl(s, index, count);
}

QByteArray Trim(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and Chinese
    // text would be trimmed away as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.mid(b, e - b);
}

QByteArray LowerAscii(const QByteArray& s)
{
    QByteArray r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::optional<double> TryStrToFloat(const QByteArray& s)
{
    const char* p = s.constData();
    const char* end = p + s.size();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (p < end && *p == ' ')
        ++p;
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    bool any = false, dot = false;
    while (p < end && (isDigit(*p) || (*p == '.' && !dot))) {
        // The dot alone satisfies the any test below, which lets "." through to its special case.
        if (*p == '.') dot = true;
        any = true;
        ++p;
    }
    if (!any) return std::nullopt;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused, not read as 1.
        if (p >= end || !isDigit(*p)) return std::nullopt;
        while (p < end && isDigit(*p))
            ++p;
    }
    const char* numEnd = p;
    while (p < end && *p == ' ')
        ++p;
    if (p != end) return std::nullopt;
    // A lone "." or "-." converts to zero, as the platform's converter does.
    std::string num(start, numEnd);
    if (num == "." || num == "+." || num == "-.") return num[0] == '-' ? -0.0 : 0.0;
    // The scan above has admitted only sign, digits, dot and exponent, so strtod's other forms,
    // such as "inf", "nan" and hex, never get here.
    return std::strtod(num.c_str(), nullptr);
}

double StrToFloat(const QByteArray& s)
{
    if (auto v = TryStrToFloat(s)) return *v;
    throw EError(QStringLiteral("'%1' is not a valid floating point value").arg(Codec::FromGbk(s)));
}

std::optional<qint64> TryStrToInt(const QByteArray& s)
{
    QByteArray t = Trim(s);
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix, as in "-", "$" or "0x".
    if (i >= t.size()) return std::nullopt;
    bool ok = false;
    qint64 v = t.mid(i).toLongLong(&ok, base);
    // toLongLong accepts leading blanks and a sign of its own; we do not.
    if (!ok || t[i] == '+' || t[i] == '-' || t[i] == ' ') return std::nullopt;
    // The sign was taken off before the conversion, so "-$10" gives -16. The lowest qint64 is
    // refused, as its magnitude does not fit.
    return neg ? -v : v;
}

QByteArray FloatToStr(double v)
{
    char buf[64];
    // 15 digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    QByteArray r(buf);
    // The platform writes exponents as "E-5", not C's "e-05".
    const qsizetype e = r.indexOf('e');
    if (e >= 0) {
        QByteArray mant = r.left(e);
        QByteArray exp = r.mid(e + 1);
        QByteArray sign;
        if (exp.startsWith('-') || exp.startsWith('+')) {
            if (exp[0] == '-') sign = "-";
            exp = exp.mid(1);
        }
        // Leading zeros go but one digit stays: "1e-05" becomes "1E-5", and "1e+20" becomes
        // "1E20".
        while (exp.size() > 1 && exp[0] == '0')
            exp = exp.mid(1);
        r = mant + "E" + sign + exp;
    }
    return r;
}
} // namespace Text8
