#include "portal/sources/Common.h"

#include "portal/PageForm.h"

#include "text/Codec.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace Portal::Sources
{
// A finite decimal number and nothing else.
std::optional<double> Num(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Three-character names come padded with blanks between the characters.
QString CleanName(const QString& name)
{
    // What real names carry: letters (CJK among them), digits, "*", "-",
    // "(", ")", "." and full-width forms. Blanks, control characters and
    // markup go, so that the page and the history hold what the label shows.
    QString out;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (c.isLetter() || c.isDigit() || u == u'*' || u == u'-' || u == u'(' || u == u')' ||
            u == u'.' || (u >= 0xFF01 && u <= 0xFFEF))
            out += c;
    }
    return out;
}

namespace
{
constexpr double kHighestPrice = 100000;
bool Price(double v)
{
    return v >= 0 && v < kHighestPrice;
}
} // namespace

bool Plausible(const QuoteFigures& q)
{
    return Price(q.price) && Price(q.open) && Price(q.high) && Price(q.low) && q.prevClose > 0 &&
           q.prevClose < kHighestPrice && q.volumeLots >= 0 && q.turnoverWan >= 0;
}

bool Plausible(const DailyRow& r)
{
    return r.low > 0 && r.high < kHighestPrice && r.open > 0 && r.close > 0 &&
           r.high >= std::max(r.open, r.close) && r.low <= std::min(r.open, r.close) &&
           r.volume >= 0;
}

bool KeepPlausible(std::vector<DailyRow>& rows)
{
    std::erase_if(rows, [](const DailyRow& r) { return !Plausible(r); });
    return rows.size() >= 2;
}

QDateTime Beijing(const QDate& d, const QTime& t)
{
    return QDateTime(d, t, QTimeZone(8 * 3600));
}

// hhmm of "09:31", "0931" or "09:31:00"; -1 when it is none.
int HhMm(QByteArray t)
{
    t.replace(":", "");
    if (t.size() == 6) t.chop(2);
    if (t.size() != 4) return -1;
    int n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return -1; // digits only: "1e10" is a number, not a time
        n = n * 10 + (c - '0');
    }
    return n % 100 < 60 && n / 100 < 24 ? n : -1;
}

// Keeps the session's points and fills the running average where the source
// gives none or one in other units.
void Finish(MinuteSeries& s, bool haveAverage)
{
    std::vector<MinutePoint> kept;
    double volume = 0, amount = 0;
    for (MinutePoint m : s.points) {
        if (m.hhmm < 900 || m.hhmm > 1500) continue; // stocks may carry points after 15:00
        if (!(m.price > 0 && m.price < kHighestPrice && m.volume >= 0)) continue;
        volume += m.volume;
        amount += m.volume * m.price;
        const double vwap = volume > 0 ? amount / volume : m.price;
        if (!haveAverage || !(m.average > m.price * 0.5 && m.average < m.price * 2))
            m.average = vwap;
        kept.push_back(m);
    }
    s.points = std::move(kept);
}

QJsonObject Child(const QJsonObject& o, const QString& key)
{
    return o.value(key).toObject();
}

// "name=" or "(...)" around a JSON document, as some sources send it.
QByteArray Unwrap(const QByteArray& body, char open, char close)
{
    const qsizetype a = body.indexOf(open);
    const qsizetype b = body.lastIndexOf(close);
    if (a < 0 || b < a) return QByteArray();
    return open == '(' ? body.mid(a + 1, b - a - 1) : body.mid(a, b - a + 1);
}

std::optional<QJsonDocument> Json(const QByteArray& body)
{
    QJsonParseError err{};
    QJsonDocument d = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) return std::nullopt;
    return d;
}

// A JSON value as a number: a number, or a decimal in a string.
std::optional<double> JNum(const QJsonValue& v)
{
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble();
    if (v.isString()) return Num(v.toString().toLatin1());
    return std::nullopt;
}

// A delisted or withdrawn stock: every figure 0, the previous close too.
// The source is fine; it just has nothing for the code.
bool Withdrawn(std::initializer_list<std::optional<double>> figures)
{
    for (const auto& f : figures)
        if (!f || *f != 0) return false;
    return true;
}

bool SetChange(QuoteFigures& q, const Symbol& s, std::optional<double> givenChange,
               std::optional<double> givenPct)
{
    const double scale = std::pow(10.0, DecimalsOf(s));
    const double change = std::round((q.price - q.prevClose) * scale) / scale;
    const double pct = q.prevClose > 0 ? std::round(change / q.prevClose * 10000) / 100 : 0;
    // A record of no trade yet shows price 0: nothing to compare.
    if (q.price > 0) {
        if (givenChange && std::abs(*givenChange - (q.price - q.prevClose)) > 0.005 + 1e-9)
            return false;
        if (givenPct && std::abs(*givenPct - pct) > 0.015) return false;
    }
    q.change = change;
    q.changePct = pct;
    return true;
}

bool AverageFits(double yuan, double shares, double low, double high, double rounding)
{
    if (!(yuan > 0 && shares > 0 && low > 0 && high >= low)) return true;
    const double least = std::max(0.0, yuan - rounding) / shares, most = (yuan + rounding) / shares;
    return most >= low * 0.97 && least <= high * 1.03;
}

// One session of a daily series from its fields; nothing when the date
// ("yyyy-MM-dd") or a figure is not one.
std::optional<DailyRow> DailyRowOf(const QString& date, std::optional<double> open,
                                   std::optional<double> close, std::optional<double> high,
                                   std::optional<double> low, std::optional<double> volume)
{
    DailyRow d;
    d.date = QDate::fromString(date, "yyyy-MM-dd");
    if (!d.date.isValid() || !open || !close || !high || !low || !volume) return std::nullopt;
    d.open = *open, d.close = *close, d.high = *high, d.low = *low, d.volume = *volume;
    return d;
}
Answer<QByteArray> QuotedRecord(const QByteArray& body, const QByteArray& head)
{
    const qsizetype a = body.indexOf(head);
    if (a < 0) return Fail<QByteArray>("no record for the code");
    const qsizetype b = body.indexOf("\";", a);
    if (b < 0) return Fail<QByteArray>("truncated record");
    const QByteArray record = body.mid(a + head.size(), b - a - head.size());
    // The same code twice: which figures hold, the answer does not say.
    for (qsizetype at = body.indexOf(head, b); at >= 0; at = body.indexOf(head, at + 1)) {
        const qsizetype end = body.indexOf("\";", at);
        if (end < 0 || body.mid(at + head.size(), end - at - head.size()) != record)
            return Reject<QByteArray>("the code answered twice with different figures");
    }
    if (record.isEmpty()) return Answer<QByteArray>::NotKnown();
    if (!Codec::IsValidGbk(record)) return Reject<QByteArray>("bad GBK");
    return Answer<QByteArray>::Of(record);
}
} // namespace Portal::Sources
