#pragma once
// 8-bit text rules shared by every folder: positions count from 1, a search
// that finds nothing gives 0, takes are clamped the forgiving way.
#include <QByteArray>
#include <QString>

#include <optional>

namespace Text8
{
// First position (from 1) of needle in hay, 0 when absent.
qsizetype Pos(const QByteArray& needle, const QByteArray& hay);
qsizetype Pos(const QString& needle, const QString& hay);
// count characters from position index (from 1). index below 1 starts at the first
// character; past the end or a negative count gives nothing.
QByteArray Copy(const QByteArray& s, qsizetype index, qsizetype count);
QString Copy(const QString& s, qsizetype index, qsizetype count);
// Removes leading and trailing characters of code 32 and below.
QByteArray Trim(const QByteArray& s);
QByteArray LowerAscii(const QByteArray& s);

// Decimal text to number: blanks, sign, digits with at most one '.', optional
// exponent, blanks. Nothing else.
std::optional<double> TryStrToFloat(const QByteArray& s);
// As TryStrToFloat; throws EError "'%s' is not a valid floating point value".
double StrToFloat(const QByteArray& s);
// Integer text: blanks, sign, decimal digits or "0x"/"0X"/"$" hexadecimal.
std::optional<qint64> TryStrToInt(const QByteArray& s);
// General format with at most 15 significant digits, '.' as separator.
QByteArray FloatToStr(double v);
} // namespace Text8
