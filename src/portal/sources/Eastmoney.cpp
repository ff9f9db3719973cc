// Eastmoney: JSON for everything, figures by field number (f43 ...).
#include "portal/sources/Common.h"
#include "text/Codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace Portal::Sources
{
namespace
{
// Turns a symbol and an endpoint into a request, and the JSON that comes back into a quote, a
// minute series or daily rows. Each parser first passes the body through Data, whose result
// separates a broken answer from a code the source does not know. It then checks the code,
// converts the fields, and tests volume against turnover before it hands the figures on. The
// object holds just its two address lists and every method is const, so requests and parses leave
// no state behind and need no order between them.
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
        // Minutes and daily rows share one address list; quotes have their own.
        return SplitBases(e == Endpoint::Quote ? quote_ : data_);
    }
    using Adapter::Build;
    UpstreamRequest Build(Endpoint e, int, const QByteArray& base, const Symbol& s) const override
    {
        // The parsers read trend and kline rows by position, and fields2 sets those positions: f51
        // arrives as f[0], f56 as f[5], f57 as f[6]. Taking a field out of the list shifts the
        // ones after it, so change both together.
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
            return {
                base + "/api/qt/stock/kline/get?secid=" + SecId(s) +
                    "&klt=101&fqt=1&beg=0&end=20500101&lmt=" + QByteArray::number(kDailyRowsAsked) +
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
        // A null "data" is passed on as a value, not as nullopt: the callers read it as a code the
        // source does not know, while nullopt is a failed answer.
        return doc->object().value("data");
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        const auto data = Data(body);
        if (!data) return Fail<QuoteFigures>("not JSON");
        if (data->isNull()) return Answer<QuoteFigures>::NotKnown();
        if (!data->isObject()) return Fail<QuoteFigures>("no quote object");
        const QJsonObject o = data->toObject();
        // toString() gives an empty string for anything but a JSON string, so a missing or numeric
        // f57 also ends here.
        if (o.value("f57").toString().toLatin1() != s.code)
            return Fail<QuoteFigures>("record for another code");
        // "-" is how the source says a figure does not apply.
        auto figure = [&](const char* k) -> std::optional<double> { return JNum(o.value(k)); };
        // Used for figures that may be "-" and then count as 0. The previous close goes through
        // figure() instead, where "-" is no number, so a record without one is rejected below.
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
            return Reject<QuoteFigures>("a figure is missing or not a number");
        q.price = *price, q.prevClose = *prev, q.high = *high, q.low = *low, q.open = *open;
        // Lots (of 10 bonds for a bond: the source's own average f71 is
        // f48 / (f47 x 10)), and yuan.
        q.volumeLots = *vol, q.turnoverWan = *turnover / 10000.0;
        const double perLot = UnitsPerLot(s);
        // With 100 units a lot, 1,000 lots and 1,050,000 yuan average 10.50, which must lie near
        // the day's range. Were the volume already in units, the average would come out as 0.105
        // and fail. An index is left out, since its level is not the average price of its shares.
        if (!s.index && !AverageFits(*turnover, *vol * perLot, q.low, q.high))
            return UnitFail<QuoteFigures>("f47 (volume) or f48 (turnover)");
        const auto change = figure("f169"), pct = figure("f170");
        // Also fills q.change and q.changePct. For a price of 10.50 after 10.00 it sets 0.50 and
        // 5.00; a source's 5.01 per cent passes, 5.02 does not. A field the source leaves out is
        // not compared.
        if (!SetChange(q, s, change, pct))
            return Reject<QuoteFigures>("f169 and f170 (change) disagree with the price");
        // These four are optional: "-" or a missing field leaves them empty and does not fail the
        // quote.
        q.volumeRatio = figure("f50");
        q.pe = figure("f162");
        q.turnoverRate = figure("f168");
        q.amplitude = figure("f171");
        if (const auto t = figure("f86"))
            q.time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*t), QTimeZone(8 * 3600));
        if (q.prevClose <= 0) return Reject<QuoteFigures>("no previous close");
        if (!Plausible(q)) return Reject<QuoteFigures>("a figure no quote can have");
        // Comes last, so that the checks above judge the figures as the source sent them.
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
        // "data" of another kind than an object became an empty object above and is turned away
        // here.
        if (!o.value("trends").isArray()) return Reject<MinuteSeries>("no trends");
        MinuteSeries m;
        m.prevClose = JNum(o.value("preClose"));
        // time, open, close, high, low, volume (lots), amount (yuan), average
        const double perLot = UnitsPerLot(s);
        double yuan = 0, shares = 0, low = 0, high = 0;
        for (const QJsonValue& v : o.value("trends").toArray()) {
            const Fields f = v.toString().toLatin1().split(',');
            if (f.size() < 8) return Reject<MinuteSeries>("bad trend row");
            const Fields when = f[0].split(' ');
            const int hhmm = when.size() == 2 ? HhMm(when[1]) : -1;
            const auto close = Num(f[2]), vol = Num(f[5]), amount = Num(f[6]), avg = Num(f[7]);
            if (hhmm < 0 || !close || !vol || !avg) return Reject<MinuteSeries>("bad trend row");
            // Overwritten by each row, so the series ends up with the date of its last one.
            m.date = QDate::fromString(QString::fromLatin1(when[0]), "yyyy-MM-dd");
            m.points.push_back({hhmm, *close, *vol, *avg});
            // A row without an amount adds to neither sum; counting its volume alone would pull
            // the average down.
            if (amount) yuan += *amount, shares += *vol * perLot;
            if (*close > 0) {
                low = low > 0 ? std::min(low, *close) : *close;
                high = std::max(high, *close);
            }
        }
        if (!s.index && !AverageFits(yuan, shares, low, high))
            return UnitFail<MinuteSeries>("the trends' volume (f56) or amount (f57)");
        // Passing true keeps the source's average where it lies between half and twice the price;
        // elsewhere the running one replaces it.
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
        std::optional<double> last;
        // A missing "klines" gives an empty array, so the answer ends as not known at the bottom.
        for (const QJsonValue& v : o.value("klines").toArray()) {
            const Fields f = v.toString().toLatin1().split(',');
            if (f.size() < 6) return Reject<Rows>("bad kline row");
            const auto d = DailyRowOf(QString::fromLatin1(f[0]), Num(f[1]), Num(f[2]), Num(f[3]),
                                      Num(f[4]), Num(f[5]));
            if (!d) return Reject<Rows>("bad kline row");
            rows.push_back(*d);
            // The last session's amount: the rows before it are adjusted
            // for dividends, their amounts are not.
            last = f.size() > 6 ? Num(f[6]) : std::nullopt;
        }
        const double perLot = UnitsPerLot(s);
        // Must run before KeepPlausible: that may drop the final row, and rows.back() would then
        // no longer be the session whose amount is in last.
        if (!s.index && !rows.empty() && last &&
            !AverageFits(*last, rows.back().volume * perLot, rows.back().low, rows.back().high))
            return UnitFail<Rows>("the last kline's volume or amount");
        if (!KeepPlausible(rows)) return Answer<Rows>::NotKnown();
        return Answer<Rows>::Of(rows);
    }

private:
    QByteArray quote_, data_;
};
} // namespace

// The class is local to this file, so this is how the rest of the program gets one; the caller
// owns it.
std::unique_ptr<Adapter> MakeEastmoney(const SourceSettings& s)
{
    return std::make_unique<Eastmoney>(s.eastmoneyQuote, s.eastmoneyData);
}
} // namespace Portal::Sources
