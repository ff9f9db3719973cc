/*
 * Turns request paths into symbols to ask the sources for, and the figures that come back into GBK
 * HTML. A page or chart path goes through ParsePath to a Target, whose code is still unchecked
 * text; PageSymbolsFor (pages) or SymbolFor (charts) then settles the market or gives nullopt, and
 * WritePage writes a page. Lists go from ParseListPath through TargetOf and PageSymbolsFor, code
 * by code, to WriteList. The functions share no state, so the order matters only because each
 * takes what the one before it gave.
 */
#include "portal/PageForm.h"

#include <QSet>

#include "board/Board.h"
#include "text/Codec.h"

#include <QTimeZone>

namespace Portal
{
namespace
{
Symbol Of(const Board::Security& s)
{
    return Symbol{s.market, s.code, s.kind == Board::Kind::Index};
}
} // namespace

// Under "zs" the first three digits give the exchange, as the path does not name it: zs399001 is
// sz399001, while zs600000 is no index and gives nullopt. Under a real market the result is never
// an index, so sh000300 read here is a stock symbol. The one market corrected is Shenzhen: sz with
// 430047 becomes bj430047.
std::optional<Symbol> SymbolFor(const QByteArray& market, const QByteArray& code)
{
    if (!Board::SixDigits(code)) return std::nullopt;
    if (market == "zs") {
        if (code.startsWith("000")) return Symbol{"sh", code, true};
        if (code.startsWith("399")) return Symbol{"sz", code, true};
        if (code.startsWith("899")) return Symbol{"bj", code, true};
        return std::nullopt;
    }
    if (market != "sh" && market != "sz" && market != "bj") return std::nullopt;
    // Codes of the Beijing Stock Exchange (4, 8 or 92) came on Shenzhen paths.
    if (market == "sz" && (code.startsWith('4') || code.startsWith('8') || code.startsWith("92")))
        return Symbol{"bj", code, false};
    return Symbol{market, code, false};
}

std::optional<PageSymbols> PageSymbolsFor(const Target& page)
{
    // An index path is settled by its number alone; StockCode is not looked at and there is no
    // second symbol to try.
    if (page.market == "zs") {
        const auto s = SymbolFor(page.market, page.code);
        if (!s) return std::nullopt;
        return PageSymbols{*s, std::nullopt};
    }
    std::optional<Board::Security> sec;
    if (!page.typed.isEmpty()) sec = Board::Read(page.typed);
    // The typed form counts only if it reads as the same code as the path; otherwise the plain
    // code is read and its board decides the market.
    if (!sec || sec->code != page.code) sec = Board::Read(page.code);
    if (!sec) return std::nullopt;
    PageSymbols out{Of(*sec), std::nullopt};
    if (const auto index = Board::IndexInstead(*sec)) out.instead = Of(*index);
    return out;
}

// The exchange of an index is dropped here, and SymbolFor finds it again from the first digits:
// sh000300 as an index gives zs000300, which reads back as sh. That round trip holds only for
// index codes starting with 000, 399 or 899, so a new index family needs a line in SymbolFor too.
QByteArray ChartKey(const Symbol& s)
{
    return (s.index ? QByteArray("zs") : s.market) + s.code;
}

// The index flag takes part in finding the kind, as one number can be both a stock and an index; a
// symbol with the wrong flag may get the wrong decimals.
int DecimalsOf(const Symbol& s)
{
    return Board::Decimals(s.market, Board::KindOf(s.market, s.code, s.index));
}

// Changes q in place when it has no positive price. With a price of 0 and a previous close of
// 10.00 the page then shows 10.00 and 0.00%, not a fall of 100%. Open, high, low and volume stay
// as they came.
void SettleUntraded(QuoteFigures& q)
{
    if (q.price > 0) return;
    q.price = q.prevClose;
    q.change = 0;
    q.changePct = 0;
}

std::optional<Target> ParsePath(const QByteArray& rawPath)
{
    QByteArray path =
        rawPath.left(rawPath.indexOf('?') < 0 ? rawPath.size() : rawPath.indexOf('?'));
    Target t;
    if (path.startsWith("/r/") || path.startsWith("/k/")) {
        // The character after the first slash is r or k here, as the condition above let nothing
        // else in.
        t.resource = path[1] == 'r' ? Resource::Intraday : Resource::Daily;
        path = path.mid(3);
        if (!path.endsWith(".png")) return std::nullopt;
        path.chop(4);
    } else {
        if (!path.startsWith('/') || !path.endsWith(".html")) return std::nullopt;
        path = path.mid(1);
        path.chop(5);
    }
    // Two characters of market and at least one of code. Whether the code is six digits is left to
    // SymbolFor and Board::Read, so a Target may still name no symbol.
    if (path.size() < 3 || path.contains('/')) return std::nullopt;
    t.market = path.left(2);
    t.code = path.mid(2);
    if (t.market != "sh" && t.market != "sz" && t.market != "bj" && t.market != "zs")
        return std::nullopt;
    if (const qsizetype q = rawPath.indexOf('?'); q >= 0 && t.resource == Resource::Page) {
        for (const QByteArray& pair : rawPath.mid(q + 1).split('&')) {
            if (!pair.startsWith("StockCode=")) continue;
            const QByteArray value = pair.mid(10).toLower();
            // Kept only when it is two characters and then the path's own code:
            // /sz000300.html?StockCode=SH000300 gives typed "sh000300", while a plain 000300
            // leaves it empty. The two characters are not checked here; PageSymbolsFor falls back
            // to the plain code if Board::Read refuses them. Should StockCode come twice, the last
            // fitting one wins.
            if (value.size() == 8 && value.mid(2) == t.code) t.typed = value;
        }
    }
    return t;
}

std::optional<QList<QByteArray>> ParseListPath(const QByteArray& path)
{
    const qsizetype q = path.indexOf('?');
    if (q < 0 || path.left(q) != "/list.html") return std::nullopt;
    for (const QByteArray& pair : path.mid(q + 1).split('&')) {
        if (!pair.startsWith("codes=")) continue;
        QList<QByteArray> codes;
        QSet<QByteArray> seen;
        // One bad entry refuses the whole list, and an empty one counts as bad, so a trailing
        // comma gives nullopt. A repeated code keeps its first place and is dropped after that,
        // which keeps the element ids WriteList makes from the codes unique; kListMost is counted
        // after this.
        for (const QByteArray& c : pair.mid(6).split(',')) {
            const QByteArray code = c.trimmed().toLower();
            if (code.isEmpty() || code.size() > 8) return std::nullopt;
            // Nothing is percent-decoded before this test, so an entry with "%" in it is refused.
            for (char ch : code)
                if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'))) return std::nullopt;
            if (seen.contains(code)) continue;
            seen << code;
            codes << code;
        }
        if (codes.isEmpty() || codes.size() > kListMost) return std::nullopt;
        return codes;
    }
    return std::nullopt;
}

// Letters and digits pass the encoding unchanged and the commas are added raw, so a list
// ParseListPath accepted is read back the same. No codes at all give a path that it refuses.
QByteArray ListPath(const QList<QByteArray>& codes)
{
    QByteArray list;
    for (const QByteArray& c : codes)
        list += (list.isEmpty() ? "" : ",") + c.toPercentEncoding();
    return "/list.html?codes=" + list;
}

std::optional<Target> TargetOf(const QByteArray& typed)
{
    const auto s = Board::Read(typed);
    if (!s) return std::nullopt;
    // A Beijing code goes out on an sz path too; PageSymbolsFor reads the board from the code
    // again, so the market is not lost. The typed form is filled only when the user wrote a
    // market, since it would otherwise override nothing.
    return Target{Resource::Page, s->market == "sh" ? "sh" : "sz", s->code,
                  s->prefixed ? s->Text() : QByteArray()};
}

// Quotes are replaced as well, so the result also fits inside a quoted attribute. Escape a text
// once only: a second pass turns "&lt;" into "&amp;lt;".
QString EscapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace
{
QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}
// A change with its sign: "+0.006", "-0.002", and "0.000" for one that
// rounds to nothing (never "-0.00").
QString Signed(double v, int decimals)
{
    QString s = Fixed(v, decimals);
    // Judged on the rounded text, not on v: -0.004 at two decimals is "-0.00", of which nothing is
    // left once the signs, zeros and points are gone. The test works on a copy because remove
    // changes the string it is called on.
    const bool zero = QString(s).remove(u'-').remove(u'0').remove(u'.').isEmpty();
    if (zero) return s.remove(u'-');
    return v > 0 ? QStringLiteral("+") + s : s;
}
// Volumes as A-share terminals write them, short enough for the column's
// label ("成交:" and "(手)" around them in 81 pixels): whole lots below a
// million, then in 万 (ten thousands) with one decimal, whole 万 from ten
// million, and 亿 with two decimals from a hundred million. The turnover
// (in 万, "总额:" and "(万)" around it) the same way: an index's day of
// 45,234,221 万 is "4523万".
QString Volume(double lots)
{
    if (lots < 1e6) return Fixed(lots, 0);
    // The limits sit where rounding would add a digit, a little below the round number. 9,999,500
    // lots would be "1000.0万" with a decimal, so they are written "1000万".
    if (lots < 9999.5e3) return Fixed(lots / 1e4, 1) + QStringLiteral("万");
    if (lots < 9999.5e4) return Fixed(lots / 1e4, 0) + QStringLiteral("万");
    // From 99,995,000 lots on, where whole 万 would round to "10000万"; here they give "1.00亿".
    return Fixed(lots / 1e8, 2) + QStringLiteral("亿");
}
// A missing figure is a bare "-" without its suffix, while a real zero is still written as "0.00".
QString Maybe(const std::optional<double>& v, const char* suffix = "")
{
    return v ? Fixed(*v, 2) + QLatin1String(suffix) : QStringLiteral("-");
}
} // namespace

// Three cases: a stock with q gets the table, a stock without it gets the "not found" line, and an
// index path gets neither, even if q is given. The charts are written in all three.
QByteArray WritePage(const Target& target, const QuoteFigures* q, const QString& indexName,
                     const QByteArray& chartHost, int day, const Symbol* shown)
{
    // This tells what the path is, indexFigures what the figures are of, and they can differ:
    // /sz000300.html answered with the Shanghai index is no index path, yet its turnover rate, P/E
    // and volume ratio must be "-".
    const bool index = target.market == "zs";
    const std::optional<Symbol> own = SymbolFor(target.market, target.code);
    // shown may point into own, which therefore has to live as long as the function. It stays null
    // when the code is no symbol; prices then have two decimals and the chart key is the path's
    // market and code.
    if (!shown && own) shown = &*own;
    const int dp = shown ? DecimalsOf(*shown) : 2;
    // An index has no turnover rate, P/E or volume ratio of its own.
    const bool indexFigures = shown && shown->index;
    const QString code = QString::fromLatin1(target.code);
    // Escaped here, once, and put into the page as it is below. An empty name leaves out the title
    // line.
    const QString name = EscapeHtml(index ? indexName : q ? q->name : QString());
    QString h;
    h += QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n");
    h += QStringLiteral("<title>%1(%2) 行情中心</title>\n").arg(name, EscapeHtml(code));
    h += QStringLiteral(
        "<style>body{font:12px sans-serif} td{padding:2px 6px}</style>\n</head>\n<body>\n"
        "<div class=\"nav\"><a href=\"/\">首页</a> | <a href=\"/market\">行情</a> | "
        "<a href=\"/news\">资讯</a></div>\n");
    if (!name.isEmpty())
        h += QStringLiteral("<div class=\"title\"><a href=\"/vote/%1\">%2网友调查</a></div>\n")
                 .arg(EscapeHtml(code), name);
    if (q && !index) {
        const struct {
            const char* id;
            QString text;
        } cells[] = {
            {"itaa", Fixed(q->price, dp)},
            {"itab", Signed(q->change, dp)},
            {"itac", Signed(q->changePct, 2) + QStringLiteral("%")},
            {"itad", Volume(q->volumeLots)},
            {"itae", Volume(q->turnoverWan)},
            {"itaf", EscapeHtml(code) + QStringLiteral("-") + name},
            {"itba", Fixed(q->open, dp)},
            {"itbb", Fixed(q->prevClose, dp)},
            {"itbc", Fixed(q->high, dp)},
            {"itbd", Fixed(q->low, dp)},
            {"itbe", indexFigures ? QStringLiteral("-") : Maybe(q->turnoverRate, "%")},
            {"itbf", indexFigures ? QStringLiteral("-") : Maybe(q->pe)},
            {"itbg", indexFigures ? QStringLiteral("-") : Maybe(q->volumeRatio)},
            {"itbh", Maybe(q->amplitude, "%")},
        };
        h += QStringLiteral("<table class=\"quote\">\n");
        for (const auto& c : cells)
            h += QStringLiteral("<tr><th>%1</th><td id=\"%1\">\n  %2\n</td></tr>\n")
                     .arg(QString::fromLatin1(c.id), c.text);
        h += QStringLiteral("</table>\n");
        // The day the figures belong to, for the program's refresh.
        if (q->time.isValid())
            h += QStringLiteral("<p>行情日期 <span id=\"sessiondate\">%1</span></p>\n")
                     .arg(q->time.toTimeZone(QTimeZone(8 * 3600)).date().toString(Qt::ISODate));
    } else if (!index) {
        h += QStringLiteral("<p class=\"err\">没有找到代码 %1 的行情</p>\n").arg(EscapeHtml(code));
    }
    const QString host = QString::fromLatin1(chartHost);
    // The charts of what the figures are of: a typed index's are an index's.
    const QString key =
        QString::fromLatin1(shown && !index ? ChartKey(*shown) : target.market + target.code);
    // The day number changes the chart addresses daily, so a picture cached under yesterday's
    // address is not shown today. ParsePath does not look at it.
    h += QStringLiteral("<div class=\"charts\">\n"
                        "<img src=\"http://%1/r/%2.png?d=%3\" alt=\"分时图\">\n"
                        "<img src=\"http://%1/k/%2.png?d=%3\" alt=\"日K线\">\n</div>\n")
             .arg(host, EscapeHtml(key))
             .arg(day);
    h += QStringLiteral("<div class=\"foot\"><a href=\"/notice\">点击查看更多</a> 最新公告</div>\n"
                        "</body>\n</html>\n");
    // The encoding has to match the charset named in the page's head.
    return Codec::ToGbk(h);
}
QByteArray WriteList(const std::vector<ListRow>& rows)
{
    QString h =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
                       "<title>自选 行情中心</title>\n</head>\n<body>\n<table class=\"list\">\n");
    for (const ListRow& r : rows) {
        const QString id = EscapeHtml(QString::fromLatin1(r.typed));
        // Escapes the text itself, so callers pass raw names and must not escape them first.
        auto cell = [&](const char* what, const QString& text) {
            return QStringLiteral("<td id=\"%1_%2\">%3</td>")
                .arg(id, QLatin1String(what), EscapeHtml(text));
        };
        const bool ok = r.answer.outcome == Outcome::Ok && r.shown;
        // A row whose code gave no symbol is "unknown" whatever its answer says; "failed" is left
        // for a real symbol that the sources could not answer for. Such rows have the state cell
        // alone.
        QString row = QStringLiteral("<tr id=\"%1\">").arg(id) +
                      cell("state", ok ? QStringLiteral("ok")
                                    : r.answer.outcome == Outcome::Unknown || !r.shown
                                        ? QStringLiteral("unknown")
                                        : QStringLiteral("failed"));
        if (ok) {
            const QuoteFigures& q = r.answer.value;
            const int dp = DecimalsOf(*r.shown);
            // Date and time are taken at UTC+8, so a quote at 17:00 UTC shows 01:00 of the next
            // day. Without a valid time both cells are still written, but empty.
            row += cell("name", q.name) + cell("itaa", Fixed(q.price, dp)) +
                   cell("itab", Signed(q.change, dp)) +
                   cell("itac", Signed(q.changePct, 2) + QStringLiteral("%")) +
                   cell("itbb", Fixed(q.prevClose, dp)) +
                   cell("date",
                        q.time.isValid()
                            ? q.time.toTimeZone(QTimeZone(8 * 3600)).date().toString(Qt::ISODate)
                            : QString()) +
                   cell("time", q.time.isValid() ? q.time.toTimeZone(QTimeZone(8 * 3600))
                                                       .time()
                                                       .toString(QStringLiteral("HH:mm:ss"))
                                                 : QString());
        }
        h += row + QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body>\n</html>\n");
    return Codec::ToGbk(h);
}
} // namespace Portal
