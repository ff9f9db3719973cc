#include "quote/Watch.h"

#include "board/Board.h"
#include "text/Codec.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace Watch
{
namespace
{
std::optional<double> Number(const QByteArray& text, bool* bad, double most)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > most) {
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
    Holding h{code.trimmed(), Number(parts.value(0), &bad, kMostQuantity),
              Number(parts.value(1), &bad, kHighestCost)};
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
        QStringList parts = line.split(split, Qt::SkipEmptyParts);
        const QByteArray code = parts.value(0).toLatin1();
        // Brokers export the name after the code ("510300 沪深300ETF 1000
        // 3.600", or the code and name alone): a second part that is no
        // number, followed by a quantity and a cost or by nothing, is it.
        auto number = [](const QString& t) {
            bool ok = false;
            t.toDouble(&ok);
            return ok;
        };
        if ((parts.size() == 2 || (parts.size() == 4 && number(parts[2]) && number(parts[3]))) &&
            !number(parts[1]))
            parts.removeAt(1);
        auto skip = [&] {
            ++out.skipped;
            if (out.skippedLines.size() < 3) out.skippedLines << line.simplified().left(24);
        };
        if (parts.isEmpty() || parts[0].toLatin1() != parts[0] || !Board::Read(code)) {
            skip(); // a header, or a line without a code
            continue;
        }
        bool bad = parts.size() > 3;
        Holding h{code, Number(parts.value(1).toLatin1(), &bad, kMostQuantity),
                  Number(parts.value(2).toLatin1(), &bad, kHighestCost)};
        if (bad) {
            skip();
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
    // An index is no holding: a quantity given it counts no money.
    const auto security = Board::Read(h.code);
    if (!h.quantity || (security && security->kind == Board::Kind::Index)) return g;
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

namespace Watch
{
QList<std::pair<QByteArray, QByteArray>> ToSection(const std::vector<Holding>& holdings)
{
    QList<std::pair<QByteArray, QByteArray>> out;
    for (const Holding& h : holdings)
        out.append({h.code, FormatValue(h)});
    return out;
}

std::optional<std::vector<Listed>>
ReadList(const QList<QByteArray>& codes,
         const std::function<QByteArray(const QByteArray&)>& getText)
{
    std::vector<Listed> out;
    bool any = false;
    for (const QByteArray& code : codes) {
        Listed l;
        try {
            const QByteArray state = getText(code + "_state").trimmed();
            any = true;
            if (state == "unknown") l.state = Listed::State::Unknown;
            if (state == "ok") {
                Figures& f = l.figures;
                auto text = [&](const char* what) {
                    return Codec::FromGbk(getText(code + '_' + what)).trimmed();
                };
                f.name = text("name");
                f.price = text("itaa");
                f.change = text("itab");
                f.percent = text("itac");
                f.date = QDate::fromString(text("date"), Qt::ISODate);
                bool p = false, c = false, r = false;
                f.priceValue = f.price.toDouble(&p);
                f.changeValue = f.change.toDouble(&c);
                QString pct = f.percent;
                pct.remove(QLatin1Char('%'));
                f.percentValue = pct.toDouble(&r);
                // Figures that no quote has (inf, nan, a price out of
                // bounds) or that do not agree with each other (a change %
                // that is not the change over the previous close, to the
                // rounding of both) are no figures.
                const double prev = f.priceValue - f.changeValue;
                const bool bounded = p && c && r && std::isfinite(f.priceValue) &&
                                     std::isfinite(f.changeValue) &&
                                     std::isfinite(f.percentValue) && f.priceValue > 0 &&
                                     f.priceValue < kHighestPrice && prev > 0 &&
                                     std::abs(f.percentValue) <= kMostPercent;
                if (bounded &&
                    std::abs(f.changeValue / prev * 100 - f.percentValue) <=
                        0.011 + 0.005 / prev * 100)
                    l.state = Listed::State::Ok;
            }
        } catch (const std::exception&) {
            // No row for this code, or a row without all its figures.
        }
        out.push_back(l);
    }
    if (!any) return std::nullopt;
    return out;
}

QDate ListSessionDate(const QList<QByteArray>& lower, const std::vector<Listed>& rows)
{
    QDate newestIndex;
    QHash<qint64, int> counts;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(lower.size()); ++i) {
        const Listed& l = rows[i];
        if (l.state != Listed::State::Ok || !l.figures.date.isValid()) continue;
        const QByteArray& code = lower[static_cast<qsizetype>(i)];
        const auto s = Board::Read(code);
        const bool index = s && s->kind == Board::Kind::Index;
        if (index && (!newestIndex.isValid() || l.figures.date > newestIndex))
            newestIndex = l.figures.date;
        ++counts[l.figures.date.toJulianDay()];
    }
    if (newestIndex.isValid()) return newestIndex;
    qint64 best = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most || (it.value() == most && it.key() > best)) {
            best = it.key();
            most = it.value();
        }
    return most > 0 ? QDate::fromJulianDay(best) : QDate();
}

Sort SortOf(const QByteArray& text)
{
    const QByteArray t = text.trimmed().toLower();
    if (t == "change") return Sort::Change;
    if (t == "today") return Sort::Today;
    return Sort::Order;
}

QByteArray SortText(Sort sort)
{
    switch (sort) {
    case Sort::Change:
        return "change";
    case Sort::Today:
        return "today";
    case Sort::Order:
        break;
    }
    return "order";
}

std::vector<Row> Sorted(std::vector<Row> rows, Sort sort)
{
    if (sort == Sort::Order) return rows;
    auto key = [sort](const Row& r) -> std::optional<double> {
        if (!r.figures) return std::nullopt;
        if (sort == Sort::Change) return r.figures->percentValue;
        return GainsOf(r.holding, r.figures->priceValue, r.figures->changeValue)
            .today.value_or(0.0);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const auto ka = key(a), kb = key(b);
        if (ka && kb) return *ka > *kb;
        return ka.has_value() && !kb.has_value();
    });
    return rows;
}

QString NoteText(const std::vector<Row>& rows,
                 const std::function<QString(const QByteArray&, const QString&)>& nameOf,
                 const QString& stamp, bool office)
{
    enum { Code, Name, Price, Pct, Qty, Cost, Gain, Columns };
    std::vector<std::array<QString, Columns>> cells;
    if (office)
        cells.push_back({QStringLiteral("编号"), QStringLiteral("项目"), QStringLiteral("单价"),
                         QStringLiteral("变动"), QStringLiteral("数量"), QStringLiteral("原价"),
                         QStringLiteral("差额")});
    else
        cells.push_back({QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("现价"),
                         QStringLiteral("涨跌幅"), QStringLiteral("持仓"), QStringLiteral("成本"),
                         QStringLiteral("盈亏")});
    double value = 0, today = 0, total = 0;
    bool anyValue = false, anyTotal = false;
    for (const Row& r : rows) {
        std::array<QString, Columns> c;
        const Holding& h = r.holding;
        c[Code] = QString::fromLatin1(h.code);
        const auto security = Board::Read(h.code);
        const int dp = security ? Board::Decimals(*security) : 2;
        if (h.quantity) c[Qty] = QString::fromLatin1(Decimal(*h.quantity));
        if (h.cost) c[Cost] = QString::number(*h.cost, 'f', dp);
        if (r.figures) {
            const Figures& f = *r.figures;
            c[Name] = nameOf(h.code, f.name);
            c[Price] = f.price;
            c[Pct] = f.percent;
            const Gains g = GainsOf(h, f.priceValue, f.changeValue);
            // B shares trade in US or Hong Kong dollars: their row shows
            // its gain, and the yuan totals leave them out.
            const bool yuan = !security || security->kind != Board::Kind::BShare;
            if (g.value && yuan) {
                value += *g.value;
                today += *g.today;
                anyValue = true;
            }
            if (g.total) {
                if (yuan) {
                    total += *g.total;
                    anyTotal = true;
                }
                c[Gain] = Money(*g.total);
            }
        } else {
            c[Name] = !r.unknown ? QString()
                      : office   ? QStringLiteral("未知编号")
                                 : QStringLiteral("未知代码");
            c[Price] = QStringLiteral("—");
        }
        cells.push_back(c);
    }
    std::array<int, Columns> width{};
    for (const auto& row : cells)
        for (int i = 0; i < Columns; ++i)
            width[i] = std::max(width[i], ColumnWidth(row[i]));
    QString out;
    for (const auto& row : cells) {
        QString line = PadRight(row[Code], width[Code]) + QStringLiteral("  ") +
                       PadRight(row[Name], width[Name]);
        for (int i = Price; i < Columns; ++i)
            line += QStringLiteral("  ") + PadLeft(row[i], width[i]);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    QString sum = QStringLiteral("合计");
    if (anyValue)
        sum += (office ? QStringLiteral("  金额 ") : QStringLiteral("  市值 ")) +
               Money(value, false) + (office ? QStringLiteral("  本日 ") : QStringLiteral("  今日 ")) +
               Money(today);
    if (anyTotal) sum += QStringLiteral("  累计 ") + Money(total);
    if (!stamp.isEmpty()) sum += QStringLiteral("  ") + stamp;
    return out + sum + QLatin1Char('\n');
}

QString TrayTip(const std::vector<Row>& rows,
                const std::function<QString(const QByteArray&, const QString&)>& shortName,
                int most)
{
    QString tip;
    for (const Row& r : rows) {
        if (!r.figures) continue;
        const QString item =
            shortName(r.holding.code, r.figures->name) + QLatin1Char(' ') + r.figures->percent;
        const QString next = tip.isEmpty() ? item : tip + QStringLiteral(" · ") + item;
        if (next.size() > most) break;
        tip = next;
    }
    return tip;
}
} // namespace Watch
