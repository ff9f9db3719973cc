// Tencent: "~" fields for quotes, JSON for minutes and daily rows.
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
                        s.Text() + ",day,,," + QByteArray::number(kDailyRowsAsked) + ",qfq",
                    {}};
        }
        return {};
    }

    // Up to 60 codes joined by commas; one line each.
    int BatchSize() const override { return 60; }
    UpstreamRequest BuildBatch(const QByteArray& base, const std::vector<Symbol>& s) const override
    {
        QByteArray list;
        for (const Symbol& one : s)
            list += (list.isEmpty() ? "" : ",") + one.Text();
        return {base + "/q=" + list, {}};
    }
    std::vector<Answer<QuoteFigures>> ParseBatch(const QByteArray& body,
                                                 const std::vector<Symbol>& s) const override
    {
        // An unknown code among them: either its line is missing and
        // v_pv_none_match follows the others, or the whole answer is that
        // one line, which does not say which code it was.
        const qsizetype none = body.indexOf("v_pv_none_match");
        if (none < 0) return Adapter::ParseBatch(body, s);
        QByteArray lines = body;
        lines.remove(none, body.indexOf(';', none) < 0 ? body.size() - none
                                                       : body.indexOf(';', none) + 1 - none);
        std::vector<Answer<QuoteFigures>> out;
        bool any = false;
        for (const Symbol& one : s) {
            if (!lines.contains("v_" + one.Text() + "=\"")) {
                out.push_back(Answer<QuoteFigures>::NotKnown());
                continue;
            }
            any = true;
            out.push_back(ParseQuote(lines, one));
        }
        if (!any && s.size() > 1) return {};
        return out;
    }

    Answer<QuoteFigures> ParseQuote(const QByteArray& body, const Symbol& s) const override
    {
        if (body.contains("v_pv_none_match")) return Answer<QuoteFigures>::NotKnown();
        const Answer<QByteArray> r = QuotedRecord(body, "v_" + s.Text() + "=\"");
        if (r.outcome != Outcome::Ok) return {r.outcome, {}, r.why};
        const QByteArray& record = r.value;
        const Fields f = record.split('~');
        if (f.size() < 50) return Reject<QuoteFigures>("too few fields");
        if (f[2] != s.code) return Fail<QuoteFigures>("record for another code");
        QuoteFigures q;
        q.name = CleanName(Codec::FromGbk(f[1]));
        const auto price = Num(f[3]), prev = Num(f[4]), open = Num(f[5]), vol = Num(f[6]),
                   high = Num(f[33]), low = Num(f[34]), turnover = Num(f[37]);
        // "U": a stock that does not trade (withdrawn), whether its record
        // is all zeros or still carries the last previous close as its
        // price; "D": delisted (bonds after conversion or redemption); "C"
        // on a Beijing code: an old code after the company's move to 92...
        // None trades. "S" (suspended) is a stock that trades again later.
        const QByteArray status = f[40].trimmed();
        if (status == "U" || status == "D" || (status == "C" && s.market == "bj") ||
            Withdrawn({price, prev, open, high, low}))
            return Answer<QuoteFigures>::NotKnown();
        if (q.name.isEmpty() || !price || !prev || !open || !vol || !high || !low || !turnover)
            return Reject<QuoteFigures>("a figure is missing or not a number");
        q.price = *price, q.prevClose = *prev, q.open = *open;
        // Field 6 is in lots, but in shares for the STAR market: a real
        // sh688981 line gives 37179050 there with 373113 (10,000 yuan) in
        // field 37, and only 371790.5 lots make the day's average price.
        // A bond's lot is 10 bonds (sh111024: 3806300 lots for 6,949,265,600
        // yuan between 158.88 and 196.52).
        q.volumeLots = StarMarket(s) ? *vol / 100.0 : *vol;
        q.high = *high, q.low = *low, q.turnoverWan = *turnover;
        // Field 37 is rounded to 10,000 yuan. An index's average share
        // price is no price of the index: nothing to check.
        const double perLot = UnitsPerLot(s);
        if (!s.index &&
            !AverageFits(q.turnoverWan * 10000, q.volumeLots * perLot, q.low, q.high, 5000))
            return UnitFail<QuoteFigures>("field 6 (volume) or field 37 (turnover)");
        if (!SetChange(q, s, Num(f[31]), Num(f[32])))
            return Reject<QuoteFigures>("fields 31 and 32 (change) disagree with the price");
        for (auto [index, into] : {std::pair{38, &q.turnoverRate}, std::pair{39, &q.pe},
                                   std::pair{43, &q.amplitude}, std::pair{49, &q.volumeRatio}}) {
            if (f[index].trimmed().isEmpty()) continue;
            *into = Num(f[index]);
            if (!*into) return Reject<QuoteFigures>("a figure is not a number");
        }
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(f[30]), "yyyyMMddHHmmss");
        if (t.isValid()) q.time = Beijing(t.date(), t.time());
        if (q.prevClose <= 0) return Reject<QuoteFigures>("no previous close");
        if (!Plausible(q)) return Reject<QuoteFigures>("a figure no quote can have");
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
        if (!points.isArray()) return Reject<MinuteSeries>("no minute points");
        MinuteSeries m;
        m.date = QDate::fromString(inner.value("date").toString(), "yyyyMMdd");
        const QJsonArray qt = Child(entry, "qt").value(key).toArray();
        if (qt.size() > 4) m.prevClose = JNum(qt[4]);
        // "0930 8.61 442 380562.00": the time, the price, the volume and the
        // turnover (yuan) so far.
        struct Raw {
            int hhmm;
            double price, volume;
            std::optional<double> amount;
        };
        std::vector<Raw> raw;
        double low = 0, high = 0;
        for (const QJsonValue& v : points.toArray()) {
            const Fields f = v.toString().toLatin1().split(' ');
            if (f.size() < 3) return Reject<MinuteSeries>("bad minute point");
            const int hhmm = HhMm(f[0]);
            const auto price = Num(f[1]), volume = Num(f[2]);
            const auto amount = f.size() > 3 ? Num(f[3]) : std::nullopt;
            if (hhmm < 0 || !price || !volume) return Reject<MinuteSeries>("bad minute point");
            raw.push_back({hhmm, *price, *volume, amount});
            if (*price > 0) {
                low = low > 0 ? std::min(low, *price) : *price;
                high = std::max(high, *price);
            }
        }
        // The volume is in lots for most codes and may be in shares for the
        // STAR market, as the quote's field 6 is; the turnover says which:
        // turnover / volume is the average price only in the volume's own
        // unit (shares or bonds: as given; lots: times 100, or 10 for
        // bonds). Neither fits: a unit changed, and the answer fails.
        // Indexes have no average price.
        const double perLot = UnitsPerLot(s);
        double unitsPer = perLot; // shares (or bonds) in one unit of the volume
        const Raw* last = nullptr;
        for (const Raw& r : raw)
            if (r.amount && *r.amount > 0 && r.volume > 0) last = &r;
        if (last && !s.index) {
            if (AverageFits(*last->amount, last->volume * perLot, low, high))
                unitsPer = perLot;
            else if (AverageFits(*last->amount, last->volume, low, high))
                unitsPer = 1;
            else
                return UnitFail<MinuteSeries>(
                    "the minutes' volume (field 3) or turnover (field 4)");
        }
        double lastLots = 0;
        bool yuan = true;
        for (const Raw& r : raw) {
            const double lots = r.volume * unitsPer / perLot;
            MinutePoint p;
            p.hhmm = r.hhmm;
            p.price = r.price;
            p.volume = std::max(0.0, lots - lastLots);
            lastLots = std::max(lastLots, lots);
            yuan = yuan && r.amount.has_value();
            p.average = r.amount && lots > 0 ? *r.amount / (lots * perLot) : r.price;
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
        // Volumes in lots, for indexes too (a real sh000001 row gives
        // 414560247 on 2026-09-30, the quote's figure and Eastmoney's), but
        // in shares for the STAR market. No turnover here to check them by.
        const double perLot = StarMarket(s) ? 100.0 : 1.0;
        Rows rows;
        for (const QJsonValue& v : list.toArray()) {
            const QJsonArray r = v.toArray();
            if (r.size() < 6) return Reject<Rows>("bad daily row");
            auto d = DailyRowOf(r[0].toString(), JNum(r[1]), JNum(r[2]), JNum(r[3]), JNum(r[4]),
                                JNum(r[5]));
            if (!d) return Reject<Rows>("bad daily row");
            d->volume /= perLot;
            rows.push_back(*d);
        }
        if (!KeepPlausible(rows)) return Answer<Rows>::NotKnown();
        return Answer<Rows>::Of(rows);
    }

private:
    QByteArray quote_, data_, kline_;
};
} // namespace

std::unique_ptr<Adapter> MakeTencent(const SourceSettings& s)
{
    return std::make_unique<Tencent>(s.tencentQuote, s.tencentData, s.tencentKLine);
}
} // namespace Portal::Sources
