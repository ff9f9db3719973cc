// Sina: comma fields for quotes, JSONP or JSON rows for the K data.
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
            return {k + "&scale=240&ma=no&datalen=" + QByteArray::number(kDailyRowsAsked),
                    kReferer};
        }
        return {};
    }

    // list= takes several codes, one line each; an unknown one is an empty
    // line of its own.
    int BatchSize() const override { return 60; }
    UpstreamRequest BuildBatch(const QByteArray& base, const std::vector<Symbol>& s) const override
    {
        QByteArray list;
        for (const Symbol& one : s)
            list += (list.isEmpty() ? "" : ",") + one.Text();
        return {base + "/list=" + list, kReferer};
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        if (body.contains("hq_str_sys_auth=\"FAILED\"")) return Fail<QuoteFigures>("refused");
        const Answer<QByteArray> r = QuotedRecord(body, "hq_str_" + s.Text() + "=\"");
        if (r.outcome != Outcome::Ok) return {r.outcome, {}, r.why};
        const QByteArray& record = r.value;
        const Fields f = record.split(',');
        // 32, 33 or 34 fields over the years; the date and time stay at 30, 31.
        if (f.size() < 32) return Reject<QuoteFigures>("too few fields");
        QuoteFigures q;
        q.name = CleanName(Codec::FromGbk(f[0]));
        const auto open = Num(f[1]), prev = Num(f[2]), price = Num(f[3]), high = Num(f[4]),
                   low = Num(f[5]), vol = Num(f[8]), turnover = Num(f[9]);
        // -2 and -3: delisted or withdrawn, all zeros.
        if ((f.size() > 32 && (f[32] == "-2" || f[32] == "-3")) ||
            Withdrawn({price, prev, open, high, low}))
            return Answer<QuoteFigures>::NotKnown();
        if (q.name.isEmpty() || !open || !prev || !price || !high || !low || !vol || !turnover)
            return Reject<QuoteFigures>("a figure is missing or not a number");
        const QDate date = QDate::fromString(QString::fromLatin1(f[30]), "yyyy-MM-dd");
        const QTime time = QTime::fromString(QString::fromLatin1(f[31]), "HH:mm:ss");
        if (!date.isValid()) return Reject<QuoteFigures>("no session date");
        q.time = Beijing(date, time);
        q.open = *open, q.prevClose = *prev, q.price = *price, q.high = *high, q.low = *low;
        // Field 8 counts shares, of Shenzhen indexes too (sz399001: turnover
        // / volume = 10.97 yuan, the average price of its shares), and bonds
        // of a bond (sh113042: 2738850 = 273,885 lots of 10); but lots of a
        // Shanghai index (sh000001: 510163189 on a close where Tencent's
        // field 6 gives the same; turnover / volume 989-1,900, a lot's price).
        q.volumeLots = s.index && s.market == "sh" ? *vol : *vol / UnitsPerLot(s);
        q.turnoverWan = *turnover / 10000.0;
        if (!s.index && !AverageFits(*turnover, *vol, q.low, q.high))
            return UnitFail<QuoteFigures>("field 8 (volume) or field 9 (turnover)");
        if (q.prevClose <= 0) return Reject<QuoteFigures>("no previous close");
        const bool suspended = f.size() > 32 && (f[32] == "02" || f[32] == "03");
        if (suspended) q.price = 0;
        SetChange(q, s, std::nullopt, std::nullopt);
        q.amplitude = q.price > 0 ? (q.high - q.low) / q.prevClose * 100 : 0;
        if (!Plausible(q)) return Reject<QuoteFigures>("a figure no quote can have");
        SettleUntraded(q);
        return Answer<QuoteFigures>::Of(q);
    }

    // The K-line rows, JSONP-wrapped: {"day", "open", "high", "low", "close",
    // "volume"}, and "amount" (yuan) where the source gives it. Volumes are
    // in shares for stocks and in lots for indexes; the rows come out in lots.
    struct Row {
        DailyRow row;
        QByteArray day; // as given, with the time for minute bars
        std::optional<double> amount;
    };
    static Answer<std::vector<Row>> Rows(const QByteArray& body, const Symbol& s)
    {
        using R = std::vector<Row>;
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
            if (!d) return Reject<R>("bad row");
            const std::optional<double> amount =
                o.contains("amount") ? JNum(o.value("amount")) : std::nullopt;
            if (o.contains("amount") && !amount) return Reject<R>("bad row");
            if (!s.index) d->volume /= UnitsPerLot(s); // shares (or bonds) to lots
            if (!Plausible(*d)) continue;              // a session no market has: left out
            rows.push_back({*d, day, amount});
        }
        if (rows.size() < 2) return Answer<R>::NotKnown();
        return Answer<R>::Of(rows);
    }

    Answer<MinuteSeries> ParseMinutes(const QByteArray& body, const Symbol& s) const override
    {
        const auto rows = Rows(body, s);
        if (rows.outcome != Outcome::Ok) return {rows.outcome, {}, rows.why};
        // One-minute bars (or five-minute ones): the last session's. The
        // average is the turnover so far over the volume so far, from the
        // rows' amounts; rows without one count at their close.
        MinuteSeries m;
        m.date = rows.value.back().row.date;
        bool amounts = true;
        const double perLot = UnitsPerLot(s);
        double yuan = 0, shares = 0, low = 0, high = 0;
        for (const Row& r : rows.value) {
            if (r.row.date != m.date) continue;
            const Fields when = r.day.split(' ');
            const int hhmm = when.size() == 2 ? HhMm(when[1]) : -1;
            if (hhmm < 0) return Reject<MinuteSeries>("bad bar time");
            amounts = amounts && r.amount.has_value();
            yuan += r.amount.value_or(r.row.close * r.row.volume * perLot);
            shares += r.row.volume * perLot;
            low = low > 0 ? std::min(low, r.row.low) : r.row.low;
            high = std::max(high, r.row.high);
            m.points.push_back(
                {hhmm, r.row.close, r.row.volume, shares > 0 ? yuan / shares : r.row.close});
        }
        if (amounts && !s.index && !AverageFits(yuan, shares, low, high))
            return UnitFail<MinuteSeries>("the rows' volume or amount");
        Finish(m, amounts && !s.index);
        return Answer<MinuteSeries>::Of(m);
    }

    Answer<std::vector<DailyRow>> ParseDaily(const QByteArray& body, const Symbol& s) const override
    {
        const auto rows = Rows(body, s);
        if (rows.outcome != Outcome::Ok) return {rows.outcome, {}, rows.why};
        // Only the last session's amount is checked: older rows may be
        // adjusted for dividends, their amounts never are.
        const Row& last = rows.value.back();
        const double perLot = UnitsPerLot(s);
        if (!s.index && last.amount &&
            !AverageFits(*last.amount, last.row.volume * perLot, last.row.low, last.row.high))
            return UnitFail<std::vector<DailyRow>>("the last row's volume or amount");
        std::vector<DailyRow> days;
        for (const Row& r : rows.value)
            days.push_back(r.row);
        return Answer<std::vector<DailyRow>>::Of(days);
    }

private:
    QByteArray quote_, data_;
};
} // namespace

std::unique_ptr<Adapter> MakeSina(const SourceSettings& s)
{
    return std::make_unique<Sina>(s.sinaQuote, s.sinaData);
}
} // namespace Portal::Sources
