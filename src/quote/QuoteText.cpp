/*
 * Builds the page address for a quote request and cuts the stock name and chart address out of the
 * page that comes back, by searching for fixed markers instead of parsing. It also holds the table
 * of figures and the small rules for showing them. The functions share no state. Text8's positions
 * count from 1 and 0 means not found, while Qt's own calls count from 0, so mixed arithmetic needs
 * care.
 */
#include "quote/QuoteText.h"

#include "board/Board.h"
#include "text/Codec.h"
#include "text/Text8.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

namespace Quote
{
constexpr auto kFigure = FieldRole::Figure;
// Label 2 takes the figure whose sign colours labels 1 to 3. The top line has no caption or suffix
// because its text is shown alone.
const Field kFields[14] = {
    {"itaa", 1, kFigure, "现价:", ""},     {"itab", 2, FieldRole::ColourSource, "增量:", ""},
    {"itac", 3, kFigure, "增幅:", ""},     {"itad", 4, kFigure, "成交:", "(手)"},
    {"itae", 5, kFigure, "总额:", "(万)"}, {"itaf", 0, FieldRole::TopLine, "", ""},
    {"itba", 6, kFigure, "今开:", ""},     {"itbb", 7, kFigure, "昨收:", ""},
    {"itbc", 8, kFigure, "最高:", ""},     {"itbd", 9, kFigure, "最低:", ""},
    {"itbe", 10, kFigure, "换手:", ""},    {"itbf", 11, kFigure, "市盈:", ""},
    {"itbg", 12, kFigure, "量比:", ""},    {"itbh", 13, kFigure, "振幅:", ""},
};

QByteArray PageAddress(const QByteArray& host, const QByteArray& code, QueryKind kind)
{
    QByteArray path;
    if (kind == QueryKind::ShanghaiIndex) {
        path = "/zs000001.html?StockCode=000001";
    } else if (kind == QueryKind::ShenzhenIndex) {
        path = "/zs399001.html";
    } else {
        QByteArray e;
        for (unsigned char c : code) {
            // These characters stand as they are; other bytes become % and two upper-case hex
            // digits, padded with a zero. A slash gives %2F and a line feed %0A.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~')
                e += static_cast<char>(c);
            else
                e += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        }
        // The market from the code's board (510300 and 113042 are
        // Shanghai's), on the path forms every portal knows: Beijing's
        // codes on a Shenzhen path, as ever. A market the user typed
        // ("sh000300") decides, and StockCode says it to the portal.
        QByteArray market = code.startsWith('6') ? "/sh" : "/sz";
        // The first digit is only a guess for codes the board does not know. When Read succeeds,
        // its market and bare code replace both the guess and the encoded text.
        if (const auto s = Board::Read(code)) {
            market = s->market == "sh" ? "/sh" : "/sz";
            e = s->code;
            path = market + e + ".html?StockCode=" + (s->prefixed ? s->Text() : s->code);
        } else {
            path = market + e + ".html?StockCode=" + e;
        }
    }
    return "http://" + host + path;
}

QByteArray CurCodeFor(const QByteArray& code, QueryKind kind)
{
    if (kind == QueryKind::ShanghaiIndex) return "1";
    if (kind == QueryKind::ShenzhenIndex) return "2";
    return code;
}

QByteArray ExtractStockName(const QByteArray& html)
{
    const QString w = Codec::FromGbk(html);
    QString name;
    if (const qsizetype p = Text8::Pos(QStringLiteral("网友调查"), w); p > 0) {
        // A start below 1 still takes 50 characters from the first one.
        QString s = p - 50 < 1 ? w.left(50) : Text8::Copy(w, p - 50, 50);
        // Cuts through the last ">", leaving the text that follows the nearest tag.
        for (qsizetype g; (g = s.indexOf(u'>')) >= 0;)
            s = s.mid(g + 1);
        name = s;
    } else if (const qsizetype p2 = Text8::Pos(QStringLiteral("最新公告"), w); p2 > 0) {
        const QString s = p2 - 100 < 1 ? w.left(100) : Text8::Copy(w, p2 - 100, 100);
        const qsizetype q = Text8::Pos(QStringLiteral("点击查看更多"), s);
        // The marker is six characters long, so q + 12 starts six characters beyond its end.
        name = Text8::Copy(s, q + 12, s.size());
    }
    return Codec::ToGbk(name);
}

QByteArray ExtractChartUrl(const QByteArray& html, bool isKLine, const QByteArray& intradayHost,
                           const QByteArray& klineHost, float r)
{
    // The search runs on a lower-case copy, and the address returned is cut from that copy, so it
    // is lower case too.
    QByteArray t = Text8::LowerAscii(html);
    const QByteArray marker =
        isKLine ? "src=\"http://" + klineHost + "/k/" : "src=\"http://" + intradayHost + "/r/";
    const qsizetype p = Text8::Pos(marker, t);
    t = Text8::Copy(t, p, 100);
    const qsizetype q = Text8::Pos(QByteArray("?"), t);
    t = Text8::Copy(t, 1, q - 1);
    t = t + "?" + Text8::FloatToStr(static_cast<double>(r));
    const qsizetype h = Text8::Pos(QByteArray("http"), t);
    return Text8::Copy(t, h, t.size());
}

float RandomFraction()
{
    // The seed is the clock in milliseconds, so two calls within the same millisecond return the
    // same fraction.
    QRandomGenerator gen(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
    float r = static_cast<float>(gen.generateDouble());
    if (r >= 1.0f) // rounding to single precision can reach 1
        r = std::nextafter(1.0f, 0.0f);
    return r;
}

QByteArray CodeFromBox(const QByteArray& boxText)
{
    const QByteArray s = Text8::Trim(boxText);
    const qsizetype p = Text8::Pos(QByteArray("|"), s);
    // Counts on one blank before the bar: in "600519 | x" the bar is at 8, so the first 6
    // characters are taken.
    if (p > 0) return Text8::Copy(s, 1, p - 2);
    return s;
}

QByteArray TopLineText(const QByteArray& itaf)
{
    const qsizetype p = Text8::Pos(QByteArray("-"), itaf);
    if (p == 0) return itaf;
    // p counts from 1 and mid() from 0, so this starts just after the dash: "ab-cd" has p = 3 and
    // gives "cd".
    return itaf.mid(p);
}

bool ChangeIsNegative(const QByteArray& itab)
{
    // A change of exactly zero is not negative, so it takes the red side.
    return Text8::StrToFloat(itab) < 0.0;
}
} // namespace Quote
