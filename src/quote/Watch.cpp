#include "quote/Watch.h"

#include "board/Board.h"

#include <QRegularExpression>

#include <cmath>

namespace Watch
{
namespace
{
std::optional<double> Number(const QByteArray& text, bool* bad)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}
QByteArray Decimal(double v)
{
    return QByteArray::number(v, 'g', 12);
}
} // namespace

std::optional<Holding> ParseValue(const QByteArray& code, const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(',');
    if (parts.size() > 2) return std::nullopt;
    bool bad = false;
    Holding h{code.trimmed(), Number(parts.value(0), &bad), Number(parts.value(1), &bad)};
    if (bad) return std::nullopt;
    return h;
}

QByteArray FormatValue(const Holding& h)
{
    if (!h.quantity && !h.cost) return QByteArray();
    return (h.quantity ? Decimal(*h.quantity) : QByteArray()) + ',' +
           (h.cost ? Decimal(*h.cost) : QByteArray());
}

std::vector<Holding> FromSection(const QList<std::pair<QByteArray, QByteArray>>& section)
{
    std::vector<Holding> out;
    for (const auto& [key, value] : section) {
        if (!Board::Read(key)) continue;
        if (const auto h = ParseValue(key, value)) out.push_back(*h);
    }
    return out;
}

Imported ParseImport(const QString& text)
{
    Imported out;
    static const QRegularExpression split(QStringLiteral("[\\s,，]+"));
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const QStringList parts = line.split(split, Qt::SkipEmptyParts);
        const QByteArray code = parts.value(0).toLatin1();
        if (parts.isEmpty() || parts[0].toLatin1() != parts[0] || !Board::Read(code)) {
            ++out.skipped; // a header, or a line without a code
            continue;
        }
        bool bad = parts.size() > 3;
        Holding h{code, Number(parts.value(1).toLatin1(), &bad),
                  Number(parts.value(2).toLatin1(), &bad)};
        if (bad) {
            ++out.skipped;
            continue;
        }
        out.holdings.push_back(h);
    }
    return out;
}

QString ExportText(const std::vector<Holding>& holdings)
{
    QString out;
    for (const Holding& h : holdings) {
        QString line = QString::fromLatin1(h.code);
        if (h.quantity || h.cost)
            line += QLatin1Char(' ') +
                    (h.quantity ? QString::fromLatin1(Decimal(*h.quantity)) : QStringLiteral("0"));
        if (h.cost) line += QLatin1Char(' ') + QString::fromLatin1(Decimal(*h.cost));
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

Gains GainsOf(const Holding& h, double price, double change)
{
    Gains g;
    if (!h.quantity) return g;
    const double q = *h.quantity;
    g.value = q * price;
    g.today = q * change;
    if (h.cost) g.total = q * (price - *h.cost);
    return g;
}

int ColumnWidth(const QString& text)
{
    int w = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CJK, their punctuation, Hangul and the full-width forms: two columns.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        w += wide ? 2 : 1;
    }
    return w;
}

QString PadLeft(const QString& text, int width)
{
    return QString(std::max(0, width - ColumnWidth(text)), QLatin1Char(' ')) + text;
}

QString PadRight(const QString& text, int width)
{
    return text + QString(std::max(0, width - ColumnWidth(text)), QLatin1Char(' '));
}

QString Money(double v, bool sign)
{
    QString s = QString::number(v, 'f', 2);
    if (s == QLatin1String("-0.00")) s = QStringLiteral("0.00");
    if (sign && v > 0 && s != QLatin1String("0.00")) s.prepend(QLatin1Char('+'));
    return s;
}
} // namespace Watch
