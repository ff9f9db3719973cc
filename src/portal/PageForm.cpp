#include "portal/PageForm.h"

#include "text/Codec.h"

#include <QTimeZone>

namespace Portal
{
std::optional<Symbol> SymbolFor(const QByteArray& market, const QByteArray& code)
{
    if (code.size() != 6) return std::nullopt;
    for (char c : code)
        if (c < '0' || c > '9') return std::nullopt;
    if (market == "zs") {
        if (code == "000001") return Symbol{"sh", code, true};
        if (code == "399001") return Symbol{"sz", code, true};
        return std::nullopt;
    }
    if (market != "sh" && market != "sz") return std::nullopt;
    // A Shanghai code starts with 6; the page path already says so. Codes of
    // the Beijing Stock Exchange (4, 8 or 92) come on a Shenzhen path.
    if (market == "sz" && (code.startsWith('4') || code.startsWith('8') || code.startsWith("92")))
        return Symbol{"bj", code, false};
    return Symbol{market, code, false};
}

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
        t.resource = path[1] == 'r' ? Resource::Intraday : Resource::Daily;
        path = path.mid(3);
        if (!path.endsWith(".png")) return std::nullopt;
        path.chop(4);
    } else {
        if (!path.startsWith('/') || !path.endsWith(".html")) return std::nullopt;
        path = path.mid(1);
        path.chop(5);
    }
    if (path.size() < 3 || path.contains('/')) return std::nullopt;
    t.market = path.left(2);
    t.code = path.mid(2);
    if (t.market != "sh" && t.market != "sz" && t.market != "zs") return std::nullopt;
    return t;
}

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
QString Signed(double v)
{
    const QString s = Fixed(v, 2);
    return v > 0 && s != QLatin1String("0.00") ? QStringLiteral("+") + s : s;
}
// Volumes as A-share terminals write them, short enough for the column's
// label ("成交:" and "(手)" around them in 81 pixels): whole lots below a
// million, then in 万 (ten thousands) with one decimal, whole 万 from ten
// million, and 亿 with two decimals from a hundred million.
QString Volume(double lots)
{
    if (lots < 1e6) return Fixed(lots, 0);
    if (lots < 9999.5e3) return Fixed(lots / 1e4, 1) + QStringLiteral("万");
    if (lots < 9999.5e4) return Fixed(lots / 1e4, 0) + QStringLiteral("万");
    return Fixed(lots / 1e8, 2) + QStringLiteral("亿");
}
QString Maybe(const std::optional<double>& v, const char* suffix = "")
{
    return v ? Fixed(*v, 2) + QLatin1String(suffix) : QStringLiteral("-");
}
} // namespace

QByteArray WritePage(const Target& target, const QuoteFigures* q, const QString& indexName,
                     const QByteArray& chartHost, int day)
{
    const bool index = target.market == "zs";
    const QString code = QString::fromLatin1(target.code);
    const QString name = EscapeHtml(index ? indexName : q ? q->name : QString());
    const QString key = QString::fromLatin1(target.market + target.code);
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
            {"itaa", Fixed(q->price, 2)},
            {"itab", Signed(q->change)},
            {"itac", Signed(q->changePct) + QStringLiteral("%")},
            {"itad", Volume(q->volumeLots)},
            {"itae", Fixed(q->turnoverWan, 0)},
            {"itaf", EscapeHtml(code) + QStringLiteral("-") + name},
            {"itba", Fixed(q->open, 2)},
            {"itbb", Fixed(q->prevClose, 2)},
            {"itbc", Fixed(q->high, 2)},
            {"itbd", Fixed(q->low, 2)},
            {"itbe", Maybe(q->turnoverRate, "%")},
            {"itbf", Maybe(q->pe)},
            {"itbg", Maybe(q->volumeRatio)},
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
    h += QStringLiteral("<div class=\"charts\">\n"
                        "<img src=\"http://%1/r/%2.png?d=%3\" alt=\"分时图\">\n"
                        "<img src=\"http://%1/k/%2.png?d=%3\" alt=\"日K线\">\n</div>\n")
             .arg(host, EscapeHtml(key))
             .arg(day);
    h += QStringLiteral("<div class=\"foot\"><a href=\"/notice\">点击查看更多</a> 最新公告</div>\n"
                        "</body>\n</html>\n");
    return Codec::ToGbk(h);
}
} // namespace Portal
