#include "Adapters.h"

#include "frame/IniFile.h"
#include "text/Codec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace Portal
{
namespace
{
using Fields = QList<QByteArray>;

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
    QString out = name;
    out.remove(u' ');
    out.remove(QChar(0x3000));
    return out.trimmed();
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

template <class T> Answer<T> Fail(const char* why)
{
    return Answer<T>::Fail(QString::fromLatin1(why));
}

// A delisted or withdrawn stock: every figure 0, the previous close too.
// The source is fine; it just has nothing for the code.
bool Withdrawn(std::initializer_list<std::optional<double>> figures)
{
    for (const auto& f : figures)
        if (!f || *f != 0) return false;
    return true;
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

// ---------------------------------------------------------------- Tencent
class Tencent : public Adapter
{
public:
    Tencent(QByteArray quote, QByteArray data, QByteArray kline)
        : quote_(std::move(quote)), data_(std::move(data)), kline_(std::move(kline))
    {
    }
    QByteArray Name() const override { return "tencent"; }
    int Forms(Endpoint e) const override { return e == Endpoint::Daily ? 2 : 1; }
    QList<QByteArray> Bases(Endpoint e, int form) const override
    {
        if (e == Endpoint::Quote) return SplitBases(quote_);
        return SplitBases(e == Endpoint::Daily && form == 1 ? kline_ : data_);
    }
    using Adapter::Build;
    UpstreamRequest Build(Endpoint e, int form, const QByteArray& base,
                          const Symbol& s) const override
    {
        switch (e) {
        case Endpoint::Quote:
            return {base + "/q=" + s.Text(), {}};
        case Endpoint::Minutes:
            return {base + "/appstock/app/minute/query?code=" + s.Text(), {}};
        case Endpoint::Daily:
            return {base +
                        (form == 0 ? "/appstock/app/fqkline/get?param="
                                   : "/appstock/app/newfqkline/get?param=") +
                        s.Text() + ",day,,,120,qfq",
                    {}};
        }
        return {};
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        if (body.contains("v_pv_none_match")) return Answer<QuoteFigures>::NotKnown();
        const QByteArray head = "v_" + s.Text() + "=\"";
        const qsizetype a = body.indexOf(head);
        if (a < 0) return Fail<QuoteFigures>("no record for the code");
        const qsizetype b = body.indexOf("\";", a);
        if (b < 0) return Fail<QuoteFigures>("truncated record");
        const QByteArray record = body.mid(a + head.size(), b - a - head.size());
        if (!Codec::IsValidGbk(record)) return Fail<QuoteFigures>("bad GBK");
        const Fields f = record.split('~');
        if (f.size() < 50) return Fail<QuoteFigures>("too few fields");
        if (f[2] != s.code) return Fail<QuoteFigures>("record for another code");
        QuoteFigures q;
        q.name = CleanName(Codec::FromGbk(f[1]));
        const auto price = Num(f[3]), prev = Num(f[4]), open = Num(f[5]), vol = Num(f[6]),
                   high = Num(f[33]), low = Num(f[34]), turnover = Num(f[37]);
        if (Withdrawn({price, prev, open, high, low})) return Answer<QuoteFigures>::NotKnown();
        if (q.name.isEmpty() || !price || !prev || !open || !vol || !high || !low || !turnover)
            return Fail<QuoteFigures>("a figure is missing or not a number");
        q.price = *price, q.prevClose = *prev, q.open = *open, q.volumeLots = *vol;
        q.high = *high, q.low = *low, q.turnoverWan = *turnover;
        const auto change = Num(f[31]), pct = Num(f[32]);
        q.change = change ? *change : q.price - q.prevClose;
        q.changePct = pct ? *pct : (q.prevClose > 0 ? q.change / q.prevClose * 100 : 0);
        for (auto [index, into] : {std::pair{38, &q.turnoverRate}, std::pair{39, &q.pe},
                                   std::pair{43, &q.amplitude}, std::pair{49, &q.volumeRatio}}) {
            if (f[index].trimmed().isEmpty()) continue;
            *into = Num(f[index]);
            if (!*into) return Fail<QuoteFigures>("a figure is not a number");
        }
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(f[30]), "yyyyMMddHHmmss");
        if (t.isValid()) q.time = Beijing(t.date(), t.time());
        if (q.prevClose <= 0) return Fail<QuoteFigures>("no previous close");
        SettleUntraded(q);
        return Answer<QuoteFigures>::Of(q);
    }

    Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const override
    {
        const auto doc = Json(body);
        if (!doc || !doc->isObject()) return Fail<MinuteSeries>("not JSON");
        const QJsonObject data = doc->object().value("data").toObject();
        const QString key = QString::fromLatin1(s.Text());
        if (!data.contains(key)) return Answer<MinuteSeries>::NotKnown();
        const QJsonObject entry = Child(data, key);
        const QJsonObject inner = Child(entry, "data");
        const QJsonValue points = inner.value("data");
        if (!points.isArray()) return Fail<MinuteSeries>("no minute points");
        MinuteSeries m;
        m.date = QDate::fromString(inner.value("date").toString(), "yyyyMMdd");
        const QJsonArray qt = Child(entry, "qt").value(key).toArray();
        if (qt.size() > 4) m.prevClose = JNum(qt[4]);
        double lastLots = 0;
        bool yuan = true;
        for (const QJsonValue& v : points.toArray()) {
            const Fields f = v.toString().toLatin1().split(' ');
            if (f.size() < 3) return Fail<MinuteSeries>("bad minute point");
            const int hhmm = HhMm(f[0]);
            const auto price = Num(f[1]), lots = Num(f[2]);
            const auto amount = f.size() > 3 ? Num(f[3]) : std::nullopt;
            if (hhmm < 0 || !price || !lots) return Fail<MinuteSeries>("bad minute point");
            MinutePoint p;
            p.hhmm = hhmm;
            p.price = *price;
            p.volume = std::max(0.0, *lots - lastLots);
            lastLots = std::max(lastLots, *lots);
            yuan = yuan && amount.has_value();
            p.average = amount && *lots > 0 ? *amount / (*lots * 100) : *price;
            m.points.push_back(p);
        }
        Finish(m, yuan);
        return Answer<MinuteSeries>::Of(m);
    }

    Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body, const Symbol& s) const override
    {
        using Rows = std::vector<DailyRow>;
        const auto doc = Json(Unwrap(body, '{', '}'));
        if (!doc || !doc->isObject()) return Fail<Rows>("not JSON");
        const QJsonObject data = doc->object().value("data").toObject();
        const QString key = QString::fromLatin1(s.Text());
        if (!data.contains(key)) return Answer<Rows>::NotKnown();
        const QJsonObject entry = Child(data, key);
        const QJsonValue list =
            entry.contains("qfqday") ? entry.value("qfqday") : entry.value("day");
        if (!list.isArray()) return Answer<Rows>::NotKnown();
        // Volumes in shares for the STAR market and for indexes, else in lots.
        const double perLot = s.index || s.code.startsWith("688") ? 100.0 : 1.0;
        Rows rows;
        for (const QJsonValue& v : list.toArray()) {
            const QJsonArray r = v.toArray();
            if (r.size() < 6) return Fail<Rows>("bad daily row");
            auto d = DailyRowOf(r[0].toString(), JNum(r[1]), JNum(r[2]), JNum(r[3]), JNum(r[4]),
                                JNum(r[5]));
            if (!d) return Fail<Rows>("bad daily row");
            d->volume /= perLot;
            rows.push_back(*d);
        }
        if (rows.empty()) return Answer<Rows>::NotKnown();
        return Answer<Rows>::Of(rows);
    }

private:
    QByteArray quote_, data_, kline_;
};

// ---------------------------------------------------------------- Eastmoney
class Eastmoney : public Adapter
{
public:
    Eastmoney(QByteArray quote, QByteArray data) : quote_(std::move(quote)), data_(std::move(data))
    {
    }
    QByteArray Name() const override { return "eastmoney"; }
    static constexpr const char* kReferer = "https://quote.eastmoney.com/";
    // Shanghai is market 1; Shenzhen and Beijing are 0.
    static QByteArray SecId(const Symbol& s) { return (s.market == "sh" ? "1." : "0.") + s.code; }
    int Forms(Endpoint) const override { return 1; }
    QList<QByteArray> Bases(Endpoint e, int) const override
    {
        return SplitBases(e == Endpoint::Quote ? quote_ : data_);
    }
    using Adapter::Build;
    UpstreamRequest Build(Endpoint e, int, const QByteArray& base, const Symbol& s) const override
    {
        switch (e) {
        case Endpoint::Quote:
            return {base + "/api/qt/stock/get?secid=" + SecId(s) +
                        "&fltt=2&invt=2&fields=f43,f44,f45,f46,f47,f48,f50,f57,f58,f60,f86,f162,"
                        "f168,f169,f170,f171",
                    kReferer};
        case Endpoint::Minutes:
            return {base + "/api/qt/stock/trends2/get?secid=" + SecId(s) +
                        "&fields1=f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13"
                        "&fields2=f51,f52,f53,f54,f55,f56,f57,f58&ndays=1&iscr=0",
                    kReferer};
        case Endpoint::Daily:
            return {base + "/api/qt/stock/kline/get?secid=" + SecId(s) +
                        "&klt=101&fqt=1&beg=0&end=20500101&lmt=120"
                        "&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57",
                    kReferer};
        }
        return {};
    }

    // The "data" object; nullopt when the answer is no JSON object at all.
    static std::optional<QJsonValue> Data(const QByteArray& body)
    {
        const auto doc = Json(body);
        if (!doc || !doc->isObject() || !doc->object().contains("data")) return std::nullopt;
        return doc->object().value("data");
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        const auto data = Data(body);
        if (!data) return Fail<QuoteFigures>("not JSON");
        if (data->isNull()) return Answer<QuoteFigures>::NotKnown();
        if (!data->isObject()) return Fail<QuoteFigures>("no quote object");
        const QJsonObject o = data->toObject();
        if (o.value("f57").toString().toLatin1() != s.code)
            return Fail<QuoteFigures>("record for another code");
        // "-" is how the source says a figure does not apply.
        auto figure = [&](const char* k) -> std::optional<double> { return JNum(o.value(k)); };
        auto zeroIfDash = [&](const char* k) -> std::optional<double> {
            if (o.value(k).toString() == QLatin1String("-")) return 0.0;
            return figure(k);
        };
        QuoteFigures q;
        q.name = CleanName(o.value("f58").toString());
        const auto price = zeroIfDash("f43"), prev = figure("f60"), high = zeroIfDash("f44"),
                   low = zeroIfDash("f45"), open = zeroIfDash("f46"), vol = zeroIfDash("f47"),
                   turnover = zeroIfDash("f48");
        if (q.name.isEmpty() || !price || !prev || !high || !low || !open || !vol || !turnover)
            return Fail<QuoteFigures>("a figure is missing or not a number");
        q.price = *price, q.prevClose = *prev, q.high = *high, q.low = *low, q.open = *open;
        q.volumeLots = *vol, q.turnoverWan = *turnover / 10000.0;
        const auto change = figure("f169"), pct = figure("f170");
        q.change = change ? *change : q.price - q.prevClose;
        q.changePct = pct ? *pct : (q.prevClose > 0 ? q.change / q.prevClose * 100 : 0);
        q.volumeRatio = figure("f50");
        q.pe = figure("f162");
        q.turnoverRate = figure("f168");
        q.amplitude = figure("f171");
        if (const auto t = figure("f86"))
            q.time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*t), QTimeZone(8 * 3600));
        if (q.prevClose <= 0) return Fail<QuoteFigures>("no previous close");
        SettleUntraded(q);
        return Answer<QuoteFigures>::Of(q);
    }

    Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const override
    {
        const auto data = Data(body);
        if (!data) return Fail<MinuteSeries>("not JSON");
        if (data->isNull()) return Answer<MinuteSeries>::NotKnown();
        const QJsonObject o = data->toObject();
        if (o.contains("code") && o.value("code").toString().toLatin1() != s.code)
            return Fail<MinuteSeries>("record for another code");
        if (!o.value("trends").isArray()) return Fail<MinuteSeries>("no trends");
        MinuteSeries m;
        m.prevClose = JNum(o.value("preClose"));
        for (const QJsonValue& v : o.value("trends").toArray()) {
            const Fields f = v.toString().toLatin1().split(',');
            if (f.size() < 8) return Fail<MinuteSeries>("bad trend row");
            const Fields when = f[0].split(' ');
            const int hhmm = when.size() == 2 ? HhMm(when[1]) : -1;
            const auto close = Num(f[2]), vol = Num(f[5]), avg = Num(f[7]);
            if (hhmm < 0 || !close || !vol || !avg) return Fail<MinuteSeries>("bad trend row");
            m.date = QDate::fromString(QString::fromLatin1(when[0]), "yyyy-MM-dd");
            m.points.push_back({hhmm, *close, *vol, *avg});
        }
        Finish(m, true);
        return Answer<MinuteSeries>::Of(m);
    }

    Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body, const Symbol& s) const override
    {
        using Rows = std::vector<DailyRow>;
        const auto data = Data(body);
        if (!data) return Fail<Rows>("not JSON");
        if (data->isNull()) return Answer<Rows>::NotKnown();
        const QJsonObject o = data->toObject();
        if (o.contains("code") && o.value("code").toString().toLatin1() != s.code)
            return Fail<Rows>("record for another code");
        Rows rows;
        for (const QJsonValue& v : o.value("klines").toArray()) {
            const Fields f = v.toString().toLatin1().split(',');
            if (f.size() < 6) return Fail<Rows>("bad kline row");
            const auto d = DailyRowOf(QString::fromLatin1(f[0]), Num(f[1]), Num(f[2]), Num(f[3]),
                                      Num(f[4]), Num(f[5]));
            if (!d) return Fail<Rows>("bad kline row");
            rows.push_back(*d);
        }
        if (rows.empty()) return Answer<Rows>::NotKnown();
        return Answer<Rows>::Of(rows);
    }

private:
    QByteArray quote_, data_;
};

// ---------------------------------------------------------------- Sina
class Sina : public Adapter
{
public:
    Sina(QByteArray quote, QByteArray data) : quote_(std::move(quote)), data_(std::move(data)) {}
    QByteArray Name() const override { return "sina"; }
    static constexpr const char* kReferer = "https://finance.sina.com.cn/";
    // The K rows come JSONP-wrapped, or as plain JSON from the second form.
    int Forms(Endpoint e) const override { return e == Endpoint::Quote ? 1 : 2; }
    QList<QByteArray> Bases(Endpoint e, int) const override
    {
        return SplitBases(e == Endpoint::Quote ? quote_ : data_);
    }
    using Adapter::Build;
    UpstreamRequest Build(Endpoint e, int form, const QByteArray& base,
                          const Symbol& s) const override
    {
        const QByteArray k =
            base +
            (form == 0 ? "/cn/api/jsonp_v2.php/=/CN_MarketDataService.getKLineData?symbol="
                       : "/cn/api/json_v2.php/CN_MarketData.getKLineData?symbol=") +
            s.Text();
        switch (e) {
        case Endpoint::Quote:
            return {base + "/list=" + s.Text(), kReferer};
        case Endpoint::Minutes: // one-minute rows: a whole session is 241
            return {k + "&scale=1&ma=no&datalen=241", kReferer};
        case Endpoint::Daily:
            return {k + "&scale=240&ma=no&datalen=120", kReferer};
        }
        return {};
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        if (body.contains("hq_str_sys_auth=\"FAILED\"")) return Fail<QuoteFigures>("refused");
        const QByteArray head = "hq_str_" + s.Text() + "=\"";
        const qsizetype a = body.indexOf(head);
        if (a < 0) return Fail<QuoteFigures>("no record for the code");
        const qsizetype b = body.indexOf("\";", a);
        if (b < 0) return Fail<QuoteFigures>("truncated record");
        const QByteArray record = body.mid(a + head.size(), b - a - head.size());
        if (record.isEmpty()) return Answer<QuoteFigures>::NotKnown();
        if (!Codec::IsValidGbk(record)) return Fail<QuoteFigures>("bad GBK");
        const Fields f = record.split(',');
        // 32, 33 or 34 fields over the years; the date and time stay at 30, 31.
        if (f.size() < 32) return Fail<QuoteFigures>("too few fields");
        QuoteFigures q;
        q.name = CleanName(Codec::FromGbk(f[0]));
        const auto open = Num(f[1]), prev = Num(f[2]), price = Num(f[3]), high = Num(f[4]),
                   low = Num(f[5]), vol = Num(f[8]), turnover = Num(f[9]);
        // -2 and -3: delisted or withdrawn, all zeros.
        if ((f.size() > 32 && (f[32] == "-2" || f[32] == "-3")) ||
            Withdrawn({price, prev, open, high, low}))
            return Answer<QuoteFigures>::NotKnown();
        if (q.name.isEmpty() || !open || !prev || !price || !high || !low || !vol || !turnover)
            return Fail<QuoteFigures>("a figure is missing or not a number");
        const QDate date = QDate::fromString(QString::fromLatin1(f[30]), "yyyy-MM-dd");
        const QTime time = QTime::fromString(QString::fromLatin1(f[31]), "HH:mm:ss");
        if (!date.isValid()) return Fail<QuoteFigures>("no session date");
        q.time = Beijing(date, time);
        q.open = *open, q.prevClose = *prev, q.price = *price, q.high = *high, q.low = *low;
        q.volumeLots = s.index ? *vol : *vol / 100.0; // shares for stocks, lots for indexes
        q.turnoverWan = *turnover / 10000.0;
        if (q.prevClose <= 0) return Fail<QuoteFigures>("no previous close");
        const bool suspended = f.size() > 32 && (f[32] == "02" || f[32] == "03");
        if (suspended) q.price = 0;
        q.change = q.price > 0 ? q.price - q.prevClose : 0;
        q.changePct = q.change / q.prevClose * 100;
        q.amplitude = q.price > 0 ? (q.high - q.low) / q.prevClose * 100 : 0;
        SettleUntraded(q);
        return Answer<QuoteFigures>::Of(q);
    }

    // The K-line rows, JSONP-wrapped: {"day", "open", "high", "low", "close", "volume"}.
    static Answer<std::vector<DailyRow>> Rows(const QByteArray& body, const Symbol& s,
                                              std::vector<QByteArray>* days)
    {
        using R = std::vector<DailyRow>;
        const QByteArray plain = body.trimmed();
        const QByteArray inner =
            plain.startsWith('[') || plain == "null" ? plain : Unwrap(body, '(', ')').trimmed();
        if (inner == "null") return Answer<R>::NotKnown();
        if (inner.isEmpty()) return Fail<R>("not JSONP");
        const auto doc = Json(inner);
        if (!doc || !doc->isArray()) return Fail<R>("not a JSON array");
        R rows;
        for (const QJsonValue& v : doc->array()) {
            const QJsonObject o = v.toObject();
            const QByteArray day = o.value("day").toString().toLatin1();
            auto d = DailyRowOf(QString::fromLatin1(day.left(10)), JNum(o.value("open")),
                                JNum(o.value("close")), JNum(o.value("high")), JNum(o.value("low")),
                                JNum(o.value("volume")));
            if (!d) return Fail<R>("bad row");
            if (!s.index) d->volume /= 100.0; // shares to lots
            rows.push_back(*d);
            if (days) days->push_back(day);
        }
        if (rows.empty()) return Answer<R>::NotKnown();
        return Answer<R>::Of(rows);
    }

    Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const override
    {
        std::vector<QByteArray> days;
        const auto rows = Rows(body, s, &days);
        if (rows.outcome != Outcome::Ok) return {rows.outcome, {}, rows.why};
        // One-minute bars (or five-minute ones): the last session's.
        MinuteSeries m;
        m.date = rows.value.back().date;
        for (size_t i = 0; i < rows.value.size(); ++i) {
            if (rows.value[i].date != m.date) continue;
            const Fields when = days[i].split(' ');
            const int hhmm = when.size() == 2 ? HhMm(when[1]) : -1;
            if (hhmm < 0) return Answer<MinuteSeries>::Fail(QStringLiteral("bad bar time"));
            m.points.push_back({hhmm, rows.value[i].close, rows.value[i].volume, 0});
        }
        Finish(m, false);
        return Answer<MinuteSeries>::Of(m);
    }

    Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body, const Symbol& s) const override
    {
        return Rows(body, s, nullptr);
    }

private:
    QByteArray quote_, data_;
};
} // namespace

QList<QByteArray> SplitBases(const QByteArray& key)
{
    QList<QByteArray> out;
    for (QByteArray b : key.split(',')) {
        b = b.trimmed();
        while (b.endsWith('/'))
            b.chop(1);
        if (!b.isEmpty() && !out.contains(b)) out << b;
    }
    return out;
}

SourceSettings ReadSources(const IniFile::Index& ini)
{
    SourceSettings s;
    auto take = [&](const char* key, QByteArray& into) {
        if (auto v = ini.Find("Sources", key); v && !SplitBases(*v).isEmpty())
            into = SplitBases(*v).join(',');
    };
    take("TencentQuote", s.tencentQuote);
    take("TencentData", s.tencentData);
    take("TencentKLine", s.tencentKLine);
    take("EastmoneyQuote", s.eastmoneyQuote);
    take("EastmoneyData", s.eastmoneyData);
    take("SinaQuote", s.sinaQuote);
    take("SinaData", s.sinaData);
    if (auto v = ini.Find("Sources", "Order"); v && !v->trimmed().isEmpty()) {
        s.order.clear();
        for (const QByteArray& name : v->split(','))
            if (!name.trimmed().isEmpty()) s.order << name.trimmed().toLower();
    }
    return s;
}

std::unique_ptr<Adapter> MakeAdapter(const QByteArray& name, const SourceSettings& s)
{
    if (name == "tencent")
        return std::make_unique<Tencent>(s.tencentQuote, s.tencentData, s.tencentKLine);
    if (name == "eastmoney") return std::make_unique<Eastmoney>(s.eastmoneyQuote, s.eastmoneyData);
    if (name == "sina") return std::make_unique<Sina>(s.sinaQuote, s.sinaData);
    return nullptr;
}
} // namespace Portal
