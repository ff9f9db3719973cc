/*
 * Turns saved lines or pasted text into holdings, and holdings plus the figures of a list page
 * into the text of the note and the tray tip. Sections pass through ReadGroups to AskedCodes,
 * which gives the codes to ask; ReadList then gives one Listed per asked code, in the same order,
 * and ListSessionDate relies on that order. Rows built from these go through Sorted to NoteText or
 * TrayTip. Nothing here keeps state between calls: pages, sections and display names come in
 * through callbacks. An empty optional means "not given" throughout and is kept apart from zero.
 */
#include "quote/Watch.h"

#include "board/Board.h"
#include "text/Codec.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace Watch
{
namespace
{
// Returns nullopt both for an empty text and for a bad one; *bad alone tells them apart. It is set
// here but never cleared, so a caller can pass one flag through several calls and test it once at
// the end.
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
    // Twelve significant digits without trailing zeros: 1450.50 becomes "1450.5" and 100 stays
    // "100". From 1e12 on the form is "1e+12", which Number reads back.
    return QByteArray::number(v, 'g', 12);
}
} // namespace

// One bad part rejects the whole line, so a holding is not taken over with half its numbers.
std::optional<Holding> ParseValue(const QByteArray& code, const QByteArray& value)
{
    // An empty value splits into one empty part, and value(1) gives an empty array when there is
    // no comma. So "", "100" and "100," all read, while "1,000,5" has three parts and is refused.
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
    // Tests whether the numbers are present, not whether they are zero: a quantity of 0 without a
    // cost is written "0,", and an empty text stands for neither.
    if (!h.quantity && !h.cost) return QByteArray();
    return (h.quantity ? Decimal(*h.quantity) : QByteArray()) + ',' +
           (h.cost ? Decimal(*h.cost) : QByteArray());
}

std::vector<Holding> FromSection(const QList<std::pair<QByteArray, QByteArray>>& section)
{
    std::vector<Holding> out;
    for (const auto& [key, value] : section) {
        // This also passes over lines that are no holdings, such as a group's Name= line, which
        // ReadGroups looks for itself. A code given twice yields two holdings.
        if (!Board::Read(key)) continue;
        if (const auto h = ParseValue(key, value)) out.push_back(*h);
    }
    return out;
}

Imported ParseImport(const QString& text)
{
    Imported out;
    // The unnamed first group is there from the start, so groups.back() is valid before a "[name]"
    // line has been met.
    out.groups.push_back({QString(), {}});
    // Tabs, commas, blanks and their full-width forms.
    static const QRegularExpression split(QStringLiteral("[\\s,，、；;\u3000]+"));
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // Full-width digits and separators as their plain forms.
        const QString line = raw.normalized(QString::NormalizationForm_KC).trimmed();
        if (line.isEmpty()) continue;
        // The length test keeps a bare "[]" from opening a group; it goes on as an ordinary line.
        if (line.size() > 2 && line.startsWith(QLatin1Char('[')) &&
            line.endsWith(QLatin1Char(']'))) {
            out.groups.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        // SkipEmptyParts makes a run of mixed separators count as one. A line of separators alone
        // gives an empty list, which is why value(0) is used below before the list has been
        // tested.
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
        // The name must go before the parts are read by position. "510300 ABC 1000 3.6" becomes
        // code, quantity, cost; "510300 ABC" becomes the code alone. "510300 ABC 1000" matches
        // neither form, keeps its name, and is skipped when "ABC" fails as a quantity.
        if ((parts.size() == 2 || (parts.size() == 4 && number(parts[2]) && number(parts[3]))) &&
            !number(parts[1]))
            parts.removeAt(1);
        // Every skipped line is counted, but the texts of the first three alone are kept, cut to
        // 24 characters.
        auto skip = [&] {
            ++out.skipped;
            if (out.skippedLines.size() < 3) out.skippedLines << line.simplified().left(24);
        };
        // toLatin1 puts a substitute for characters it cannot hold, so the comparison with the
        // original turns away a first part that was not plain ASCII before its altered form can
        // pass for a code.
        if (parts.isEmpty() || parts[0].toLatin1() != parts[0] || !Board::Read(code)) {
            skip(); // a header, or a line without a code
            continue;
        }
        // Starts out true when there are too many parts; the Number calls can add to that but not
        // undo it.
        bool bad = parts.size() > 3;
        Holding h{code, Number(parts.value(1).toLatin1(), &bad, kMostQuantity),
                  Number(parts.value(2).toLatin1(), &bad, kHighestCost)};
        if (bad) {
            skip();
            continue;
        }
        // The holding goes into both the flat list and the current group, so the two views hold
        // the same entries in the same order.
        out.holdings.push_back(h);
        out.groups.back().second.push_back(h);
    }
    // Text that opens with a heading leaves the unnamed group empty, and dropping it makes the
    // first named group the first entry. Without headings it stays even when empty, so groups has
    // at least one entry.
    if (out.groups.size() > 1 && out.groups.front().second.empty())
        out.groups.erase(out.groups.begin());
    return out;
}

QString ExportText(const std::vector<Holding>& holdings)
{
    QString out;
    for (const Holding& h : holdings) {
        QString line = QString::fromLatin1(h.code);
        // Import reads by position, so a cost without a quantity needs a "0" in between: "600519 0
        // 1450.5". It reads back as a quantity of zero, whereas FormatValue keeps the gap as
        // ",1450.5".
        if (h.quantity || h.cost)
            line += QLatin1Char(' ') +
                    (h.quantity ? QString::fromLatin1(Decimal(*h.quantity)) : QStringLiteral("0"));
        if (h.cost) line += QLatin1Char(' ') + QString::fromLatin1(Decimal(*h.cost));
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

// value and today are set together, and total only when quantity and cost are both there; NoteText
// dereferences on the strength of this. With 100 held at cost 1450.5, price 1500 and change 10,
// value is 150000, today 1000 and total 4950.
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
    // Counts UTF-16 units. A character outside the basic plane is two surrogates, neither in the
    // ranges below, so it comes to two columns as well.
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
    // A text wider than the column is returned whole, not cut, so widths have to be measured
    // beforehand if columns are to line up.
    return QString(std::max(0, width - ColumnWidth(text)), QLatin1Char(' ')) + text;
}

QString PadRight(const QString& text, int width)
{
    return text + QString(std::max(0, width - ColumnWidth(text)), QLatin1Char(' '));
}

QString Money(double v, bool sign)
{
    QString s = QString::number(v, 'f', 2);
    // Signs are settled on the rounded text, not on v: -0.004 prints as "-0.00" and loses its
    // minus, and 0.004 prints as "0.00" and gets no plus.
    if (s == QLatin1String("-0.00")) s = QStringLiteral("0.00");
    if (sign && v > 0 && s != QLatin1String("0.00")) s.prepend(QLatin1Char('+'));
    return s;
}
} // namespace Watch

namespace Watch
{
// A code with neither number still gets its line, with an empty value, so it stays on the list.
QList<std::pair<QByteArray, QByteArray>> ToSection(const std::vector<Holding>& holdings)
{
    QList<std::pair<QByteArray, QByteArray>> out;
    for (const Holding& h : holdings)
        out.append({h.code, FormatValue(h)});
    return out;
}

QByteArray GroupSection(int index)
{
    // The index counts from 0 and the section names from 1: index 1 is "Watch2", and there is no
    // "Watch1".
    return index == 0 ? QByteArray("Watch") : "Watch" + QByteArray::number(index + 1);
}

QString DefaultGroupName(int index)
{
    return index == 0 ? QStringLiteral("自选") : QStringLiteral("分组%1").arg(index + 1);
}

std::vector<Group> ReadGroups(
    const std::function<QList<std::pair<QByteArray, QByteArray>>(const QByteArray&)>& section)
{
    std::vector<Group> out;
    for (int i = 0; i < kMostGroups; ++i) {
        const auto lines = section(GroupSection(i));
        // A gap in the numbering is passed over, so a group's place in the result need not match
        // its section: with [Watch2] empty and [Watch3] filled, the second group is the one from
        // [Watch3], and its default name is "分组3". A section holding just a Name= line counts as
        // filled.
        if (i > 0 && lines.isEmpty()) continue;
        Group g{DefaultGroupName(i), FromSection(lines)};
        for (const auto& [key, value] : lines)
            if (key.compare("Name", Qt::CaseInsensitive) == 0) {
                // The first Name= line decides; if it is blank the default name stays, and later
                // ones are not looked at.
                const QString name = Codec::FromGbk(value).trimmed();
                if (!name.isEmpty()) g.name = name.left(16);
                break;
            }
        out.push_back(std::move(g));
    }
    return out;
}

QList<QByteArray> AskedCodes(const std::vector<Group>& groups)
{
    QList<QByteArray> out;
    for (const Group& g : groups)
        for (const Holding& h : g.holdings) {
            const QByteArray c = h.code.trimmed().toLower();
            // Duplicates are passed over before the limit is tested, so repeats do not use up
            // places. The comparison is of text: "600519" and "sh600519" count as two codes.
            if (out.contains(c)) continue;
            if (out.size() >= kMostCodes) return out;
            out << c;
        }
    return out;
}

QString ExportGroups(const std::vector<Group>& groups)
{
    QString out;
    for (size_t i = 0; i < groups.size(); ++i) {
        // The first group's name is not written, so its lines come back from ParseImport in the
        // unnamed group.
        if (i > 0) out += QLatin1Char('[') + groups[i].name + QStringLiteral("]\r\n");
        out += ExportText(groups[i].holdings);
    }
    return out;
}

QString Stamp(const QDate& date, const QTime& time, const QDateTime& askedBeijing)
{
    const QString asked = askedBeijing.time().toString(QStringLiteral("HH:mm:ss"));
    if (!date.isValid()) return asked;
    // An earlier day's figures count as closed whatever their time, and today's do from 15:00 on.
    if (date != askedBeijing.date() || (time.isValid() && time >= QTime(15, 0)))
        return date.toString(QStringLiteral("MM-dd")) + QStringLiteral(" 收盘");
    if (!time.isValid()) return asked;
    const QString quoted = time.toString(QStringLiteral("HH:mm:ss"));
    // Asked at 10:31:50, a quote of 10:31:05 is shown by its own time; asked at 10:33:00, the time
    // of asking is added. A quote clock running ahead gives a negative difference and also shows
    // the quote's time alone.
    if (time.secsTo(askedBeijing.time()) < 60) return quoted;
    return quoted + QStringLiteral("（%1 查询）").arg(asked);
}

std::optional<std::vector<Listed>>
ReadList(const QList<QByteArray>& codes,
         const std::function<QByteArray(const QByteArray&)>& getText)
{
    std::vector<Listed> out;
    bool any = false;
    for (const QByteArray& code : codes) {
        // Starts as Failed, and a missing element throws out of the block below, leaving it so.
        // The figures may then be partly filled in, so state has to be tested before they are
        // used.
        Listed l;
        try {
            const QByteArray state = getText(code + "_state").trimmed();
            // Set once a state element has been found, whatever it says. A page whose rows are all
            // unusable thus still counts as a list page.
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
                // A date that does not parse leaves an invalid QDate without failing the row;
                // ListSessionDate passes such rows over and Stamp falls back on the time of
                // asking.
                f.date = QDate::fromString(text("date"), Qt::ISODate);
                try {
                    f.time = QTime::fromString(text("time"), QStringLiteral("HH:mm:ss"));
                } catch (const std::exception&) {
                    // An older portal's list gives the date only.
                }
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
                // bounded comes first because it guarantees prev > 0 for the divisions. Price
                // 10.12 and change 0.12 give prev 10.00 and 1.20 %, with a tolerance of 0.011 +
                // 0.05 = 0.061: a stated 1.25 passes, 1.30 does not. The allowance widens for low
                // prices, where rounding weighs more.
                if (bounded &&
                    std::abs(f.changeValue / prev * 100 - f.percentValue) <=
                        0.011 + 0.005 / prev * 100)
                    l.state = Listed::State::Ok;
            }
        } catch (const std::exception&) {
            // No row for this code, or a row without all its figures.
        }
        // Added for failed codes too, so that row i still belongs to code i.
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
    // One dated index row outweighs any number of stocks; the counts matter when there is none.
    if (newestIndex.isValid()) return newestIndex;
    qint64 best = 0;
    int most = 0;
    // The tie rule, the later day of two equally frequent ones, also makes the result independent
    // of the hash's unspecified order.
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
    // The user's order is the order in which the rows came in.
    if (sort == Sort::Order) return rows;
    auto key = [sort](const Row& r) -> std::optional<double> {
        if (!r.figures) return std::nullopt;
        // The ordering below needs keys that are not NaN; ReadList accepts finite figures only.
        if (sort == Sort::Change) return r.figures->percentValue;
        // A row with figures but no quantity counts as a gain of 0, so it stands between the
        // winners and the losers.
        return GainsOf(r.holding, r.figures->priceValue, r.figures->changeValue)
            .today.value_or(0.0);
    };
    // The stable sort keeps rows with equal keys, and those without figures, in the user's order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const auto ka = key(a), kb = key(b);
        if (ka && kb) return *ka > *kb;
        return ka.has_value() && !kb.has_value();
    });
    return rows;
}

namespace
{
// The values index Cells, and their order is the layout: Code and Name are left-aligned, and Qty
// is where the second line begins in the narrow form. A new column needs a header cell at the same
// place in both word lists of NoteText.
enum Column { Code, Name, Price, Change, Pct, Qty, Cost, Value, Today, Gain, Columns };
using Cells = std::array<QString, Columns>;

struct Totals {
    double value = 0, today = 0, total = 0, basis = 0; // basis: what the held cost
    // These tell "nothing to add up" from a sum that happens to be zero, which is still shown.
    bool anyValue = false, anyTotal = false;
    void Add(const Totals& o)
    {
        value += o.value;
        today += o.today;
        total += o.total;
        basis += o.basis;
        anyValue = anyValue || o.anyValue;
        anyTotal = anyTotal || o.anyTotal;
    }
};
// Yuan, and the B shares' US dollars (Shanghai) and Hong Kong dollars
// (Shenzhen): money of one currency is only ever added to its own.
constexpr int kCurrencies = 3;
using Sums = std::array<Totals, kCurrencies>;
int CurrencyOf(const std::optional<Board::Security>& s)
{
    // Codes that cannot be read count as yuan. The numbers returned index Sums and the currency
    // names in TotalsLines, so the three must agree.
    if (!s || s->kind != Board::Kind::BShare) return 0;
    return s->market == "sh" ? 1 : 2;
}

QString SignedPercent(double v)
{
    QString s = QString::number(v, 'f', 2);
    if (s == QLatin1String("-0.00")) s = QStringLiteral("0.00");
    if (v > 0 && s != QLatin1String("0.00")) s.prepend(QLatin1Char('+'));
    return s + QLatin1Char('%');
}

// "合计  市值 …  今日 …  累计 … (+1.72%)", then a line for each other
// currency that has money.
QStringList TotalsLines(const QString& head, const Sums& sums, bool office, const QString& stamp)
{
    auto money = [&](const Totals& t) {
        QString out;
        if (t.anyValue)
            out += (office ? QStringLiteral("  金额 ") : QStringLiteral("  市值 ")) +
                   Money(t.value, false) +
                   (office ? QStringLiteral("  本日 ") : QStringLiteral("  今日 ")) +
                   Money(t.today);
        if (t.anyTotal) {
            out += QStringLiteral("  累计 ") + Money(t.total);
            // basis covers just the holdings that have a cost, the same ones as total: a gain of
            // 1720 on 100000 gives +1.72%. The test avoids dividing by zero when those costs are
            // 0.
            if (t.basis > 0) out += QStringLiteral(" (%1)").arg(SignedPercent(t.total / t.basis * 100));
        }
        return out;
    };
    // The yuan line is written even when it has no money, since it carries the heading and the
    // stamp.
    QString first = head + money(sums[0]);
    if (!stamp.isEmpty()) first += QStringLiteral("  ") + stamp;
    QStringList out{first};
    static const char* const names[kCurrencies] = {"", "美元", "港元"};
    for (int c = 1; c < kCurrencies; ++c)
        if (sums[c].anyValue || sums[c].anyTotal)
            out << QStringLiteral("  ") + QString::fromUtf8(names[c]) + money(sums[c]);
    return out;
}
} // namespace

QString NoteText(const std::vector<NoteGroup>& groups,
                 const std::function<QString(const QByteArray&, const QString&)>& nameOf,
                 const NoteStyle& style)
{
    const bool office = style.office;
    const Cells header =
        office ? Cells{QStringLiteral("编号"), QStringLiteral("项目"), QStringLiteral("单价"),
                       QStringLiteral("变动"), QStringLiteral("幅度"), QStringLiteral("数量"),
                       QStringLiteral("原价"), QStringLiteral("金额"), QStringLiteral("本日"),
                       QStringLiteral("差额")}
               : Cells{QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("现价"),
                       QStringLiteral("涨跌"), QStringLiteral("涨跌幅"), QStringLiteral("持仓"),
                       QStringLiteral("成本"), QStringLiteral("市值"), QStringLiteral("今日"),
                       QStringLiteral("盈亏")};
    // Each group's cells and sums; the widths are the whole note's, so that
    // the columns of every group line up.
    std::vector<std::vector<Cells>> cells(groups.size());
    std::vector<Sums> sums(groups.size());
    // Rows are gathered in full before anything is rendered: a column's width is known only after
    // the last row of the last group.
    std::array<int, Columns> width{};
    for (int i = 0; i < Columns; ++i)
        width[i] = ColumnWidth(header[i]);
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        for (const Row& r : groups[gi].rows) {
            Cells c;
            const Holding& h = r.holding;
            c[Code] = (r.marked ? QStringLiteral("*") : QString()) + QString::fromLatin1(h.code);
            const auto security = Board::Read(h.code);
            // The cost is shown with the code's own decimals, so that it compares with the price
            // beside it.
            const int dp = security ? Board::Decimals(*security) : 2;
            if (h.quantity) c[Qty] = QString::fromLatin1(Decimal(*h.quantity));
            if (h.cost) c[Cost] = QString::number(*h.cost, 'f', dp);
            if (r.figures) {
                const Figures& f = *r.figures;
                c[Name] = nameOf(h.code, f.name);
                c[Price] = f.price;
                c[Change] = f.change;
                c[Pct] = f.percent;
                const Gains g = GainsOf(h, f.priceValue, f.changeValue);
                Totals& t = sums[gi][CurrencyOf(security)];
                if (g.value) {
                    c[Value] = Money(*g.value, false);
                    c[Today] = Money(*g.today);
                    t.value += *g.value;
                    t.today += *g.today;
                    t.anyValue = true;
                } else if (h.quantity && security && security->kind == Board::Kind::Index) {
                    c[Value] = office ? QStringLiteral("不计") : QStringLiteral("指数不计");
                }
                if (g.total) {
                    c[Gain] = Money(*g.total);
                    t.total += *g.total;
                    // g.total is set only when quantity and cost both are, so both can be
                    // dereferenced here.
                    t.basis += *h.quantity * *h.cost;
                    t.anyTotal = true;
                }
            } else {
                c[Name] = !r.unknown ? QString()
                          : office   ? QStringLiteral("未知编号")
                                     : QStringLiteral("未知代码");
                // Quantity and cost were filled in above, so a row without figures still shows
                // what is held.
                c[Price] = QStringLiteral("—");
            }
            for (int i = 0; i < Columns; ++i)
                width[i] = std::max(width[i], ColumnWidth(c[i]));
            cells[gi].push_back(c);
        }
    }
    const bool two = style.layout == Layout::TwoLines;
    // always forces the second line for the header; a row gets one when at least one of its five
    // holding cells has text.
    auto render = [&](const Cells& c, bool always) {
        QString line = PadRight(c[Code], width[Code]) + QStringLiteral("  ") +
                       PadRight(c[Name], width[Name]);
        const int firstEnd = two ? Qty : Columns;
        for (int i = Price; i < firstEnd; ++i)
            line += QStringLiteral("  ") + PadLeft(c[i], width[i]);
        // An empty last column would otherwise leave its padding at the end of the line.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        QString out = line + QLatin1Char('\n');
        if (two) {
            bool any = always;
            QString second(width[Code], QLatin1Char(' '));
            for (int i = Qty; i < Columns; ++i) {
                any = any || !c[i].isEmpty();
                second += QStringLiteral("  ") + PadLeft(c[i], width[i]);
            }
            while (second.endsWith(QLatin1Char(' ')))
                second.chop(1);
            if (any) out += second + QLatin1Char('\n');
        }
        return out;
    };
    QString out = render(header, true);
    const bool several = groups.size() > 1;
    Sums all{};
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        if (several) out += QStringLiteral("【%1】\n").arg(groups[gi].name);
        for (const Cells& c : cells[gi])
            out += render(c, false);
        // Sums are merged currency by currency, and with a single group too, as the closing totals
        // are taken from all.
        for (int c = 0; c < kCurrencies; ++c)
            all[c].Add(sums[gi][c]);
        if (several)
            out += TotalsLines(QStringLiteral("小计"), sums[gi], office, QString())
                       .join(QLatin1Char('\n')) +
                   QLatin1Char('\n');
    }
    return out +
           TotalsLines(QStringLiteral("合计"), all, office, style.stamp).join(QLatin1Char('\n')) +
           QLatin1Char('\n');
}

QString TrayTip(const std::vector<Row>& rows,
                const std::function<QString(const QByteArray&, const QString&)>& shortName,
                int most)
{
    QString tip;
    QSet<QByteArray> seen;
    // Marked rows go first over all the groups. seen is shared by both passes, so a code marked in
    // one row and unmarked in another appears once, with its star.
    for (const bool marked : {true, false})
        for (const Row& r : rows) {
            if (!r.figures || r.marked != marked) continue;
            const QByteArray code = r.holding.code.trimmed().toLower();
            if (seen.contains(code)) continue;
            seen << code;
            const QString item = (marked ? QStringLiteral("*") : QString()) +
                                 shortName(r.holding.code, r.figures->name) + QLatin1Char(' ') +
                                 r.figures->percent;
            const QString next = tip.isEmpty() ? item : tip + QStringLiteral(" · ") + item;
            // Stops at the first item that does not fit instead of trying shorter ones after it,
            // so the tip is an unbroken start of the order. If the very first is too long, the tip
            // is empty.
            if (next.size() > most) return tip;
            tip = next;
        }
    return tip;
}
} // namespace Watch
