#include "portal/Service.h"

#include "portal/ChartDraw.h"

#include <QCryptographicHash>

#include <cmath>

namespace Portal
{
namespace
{
// The body must already be encoded; this only labels it.
Response Html(QByteArray body)
{
    return {200, "text/html; charset=gb2312", std::move(body)};
}
Response Png(QByteArray body)
{
    return {200, "image/png", std::move(body)};
}
// Leaves upstreamDown false, which sets this 502 apart from NoNetwork's 503.
Response NoChart()
{
    return {502, "text/plain", "no chart: every source failed or none knows the code"};
}
// No source could be reached at all: the network is down, not the code unknown.
Response NoNetwork()
{
    return {503, "text/plain", "no quote source could be reached", true};
}
// One chaining step: xor, then multiply, with the quint64 wrapping on overflow. The multiply makes
// the order of values count, so an open of 5 and a close of 6 hash unlike 6 and 5. Integers passed
// in are converted to double first.
quint64 Mix(quint64 h, double v)
{
    return (h ^ qHash(v)) * 1099511628211ULL;
}
quint64 KeyOf(const MinuteSeries& s)
{
    // A missing previous close goes in as -1, so it hashes unlike a previous close of 0.
    quint64 h = Mix(1469598103934665603ULL, s.prevClose.value_or(-1));
    h = Mix(h, s.date.toJulianDay());
    for (const MinutePoint& m : s.points)
        h = Mix(Mix(Mix(Mix(h, m.hhmm), m.price), m.volume), m.average);
    return h;
}
// What a page shows: where it was asked, and every figure.
quint64 KeyOf(const QByteArray& path, const QByteArray& host, int day, const QuoteFigures* q)
{
    quint64 h = Mix(Mix(1469598103934665603ULL, qHash(path)), qHash(host));
    h = Mix(h, day);
    // Without figures the key rests on path, host and day alone; AnswerPage still adds the symbol.
    if (!q) return h;
    h = Mix(h, qHash(q->name));
    for (double v : {q->price, q->change, q->changePct, q->open, q->prevClose, q->high, q->low,
                     q->volumeLots, q->turnoverWan})
        h = Mix(h, v);
    // The presence flag goes in before the value, so a missing P/E (0, then 0) gets another key
    // than a P/E of 0 (1, then 0).
    for (const auto& v : {q->turnoverRate, q->pe, q->volumeRatio, q->amplitude})
        h = Mix(Mix(h, v.has_value()), v.value_or(0));
    return Mix(h, static_cast<double>(q->time.toMSecsSinceEpoch()));
}

// What a list page shows: each row's code, the symbol shown and what the
// sources said, with the figures the list writes.
quint64 KeyOf(const std::vector<ListRow>& rows)
{
    quint64 h = Mix(0x4c495354ULL, static_cast<double>(rows.size()));
    for (const ListRow& r : rows) {
        h = Mix(Mix(h, qHash(r.typed)), static_cast<double>(r.answer.outcome));
        h = Mix(h, r.shown ? static_cast<double>(qHash(r.shown->Text())) : -1.0);
        if (r.answer.outcome != Outcome::Ok) continue;
        const QuoteFigures& q = r.answer.value;
        h = Mix(h, qHash(q.name));
        for (double v : {q.price, q.change, q.changePct, q.prevClose})
            h = Mix(h, v);
        h = Mix(h, static_cast<double>(q.time.toMSecsSinceEpoch()));
    }
    return h;
}

// The standard size adds nothing, so that its pictures keep their keys.
quint64 KeyOf(const ChartSize& size)
{
    if (size == ChartSize{}) return 0;
    const quint64 ratio = static_cast<quint64>(std::llround(size.ratio * 1000));
    return ((static_cast<quint64>(size.width) << 40) ^ (static_cast<quint64>(size.height) << 20) ^
            ratio) *
           0xff51afd7ed558ccdULL;
}

quint64 KeyOf(const std::vector<DailyRow>& rows)
{
    quint64 h = 7;
    for (const DailyRow& r : rows)
        h = Mix(Mix(Mix(Mix(Mix(Mix(h, r.date.toJulianDay()), r.open), r.close), r.high), r.low),
                r.volume);
    return h;
}
} // namespace

QByteArray ETagOf(const QByteArray& body)
{
    // 16 of the hash's 32 bytes become 32 hex digits, 34 characters with the quotes.
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).left(16).toHex() + '"';
}

// draw runs only on a miss and before this returns, so callers may capture locals by reference.
// The result is a copy, which a later clear of the cache cannot touch.
Service::Made Service::Drawn(quint64 key, const std::function<QByteArray()>& draw)
{
    if (auto it = drawn_.constFind(key); it != drawn_.constEnd()) return *it;
    // The whole cache goes at once when full, so it holds at most 32 charts and needs no record of
    // age.
    if (drawn_.size() >= 32) drawn_.clear();
    QByteArray body = draw();
    return drawn_.insert(key, {body, ETagOf(body)}).value();
}

Service::Made Service::Written(quint64 key, const std::function<QByteArray()>& write)
{
    if (auto it = written_.constFind(key); it != written_.constEnd()) return *it;
    if (written_.size() >= 256) written_.clear();
    QByteArray body = write();
    return written_.insert(key, {body, ETagOf(body)}).value();
}

void Service::Answer(const QByteArray& path, const QByteArray& host,
                     std::function<void(Response)> done)
{
    // The same list while its figures are kept: not even its path read again.
    if (const auto it = lists_.constFind(path);
        it != lists_.constEnd() && source_.ClockMs() < it->until)
        return done(it->answer);
    if (const auto codes = ParseListPath(path)) return AnswerList(*codes, path, std::move(done));
    const std::optional<Target> t = ParsePath(path);
    if (!t) return done({404, "text/plain", "not found"});
    const int day = now_ ? DayOf(now_()) : Today();
    if (t->resource == Resource::Page) {
        const std::optional<PageSymbols> asked = PageSymbolsFor(*t);
        if (t->market == "zs") {
            // The program reads no figures from an index page: no request.
            const QString name = !asked                          ? QString()
                                 : asked->first.code == "000001" ? QStringLiteral("上证指数")
                                 : asked->first.code == "399001" ? QStringLiteral("深证成指")
                                                                 : QString();
            return done(Html(WritePage(*t, nullptr, name, host, day)));
        }
        if (!asked) return done(Html(WritePage(*t, nullptr, QString(), host, day)));
        return AnswerPage(*t, asked->first, asked->instead, path, host, day, std::move(done));
    }
    const std::optional<Symbol> symbol = SymbolFor(t->market, t->code);
    const int dp = symbol ? DecimalsOf(*symbol) : 2;
    const qsizetype q = path.indexOf('?');
    const ChartSize size = sizedCharts_ && q >= 0 ? ChartSizeOf(path.mid(q + 1)) : ChartSize{};
    switch (t->resource) {
    case Resource::Page:
        return;
    case Resource::Intraday:
        if (!symbol) return done(NoChart());
        source_.Minutes(*symbol, [this, done, dp, size](Portal::Answer<MinuteSeries> a) {
            if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
            if (a.outcome != Outcome::Ok) return done(NoChart());
            const Made chart = Drawn(KeyOf(a.value) + static_cast<quint64>(dp) + KeyOf(size), [&] {
                return DrawIntraday(a.value, size.width, size.height, dp, size.ratio);
            });
            Response r = Png(chart.body);
            r.etag = chart.etag;
            done(std::move(r));
        });
        return;
    case Resource::Daily:
        if (!symbol) return done(NoChart());
        source_.Daily(*symbol, [this, done, dp, size](Portal::Answer<std::vector<DailyRow>> a) {
            if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
            if (a.outcome != Outcome::Ok || a.value.empty()) return done(NoChart());
            const Made chart = Drawn(
                (KeyOf(a.value) ^ 0x9e3779b97f4a7c15ULL) + static_cast<quint64>(dp) + KeyOf(size),
                [&] { return DrawDaily(a.value, size.width, size.height, dp, size.ratio); });
            Response r = Png(chart.body);
            r.etag = chart.etag;
            done(std::move(r));
        });
        return;
    }
}
void Service::AnswerList(const QList<QByteArray>& codes, const QByteArray& listKey,
                         std::function<void(Response)> done)
{
    // Each code's symbol as its own page would ask it; one request for all
    // of them, then one for the Shanghai indexes of numbers no Shenzhen
    // stock has (000300).
    auto rows = std::make_shared<std::vector<ListRow>>();
    std::vector<Symbol> asked;
    std::vector<std::optional<Symbol>> second; // by row: the index instead of an unknown stock
    for (const QByteArray& c : codes) {
        ListRow r{c, std::nullopt, Portal::Answer<QuoteFigures>::NotKnown()};
        std::optional<Symbol> instead;
        if (const auto t = TargetOf(c))
            if (const auto s = PageSymbolsFor(*t)) {
                r.shown = s->first;
                instead = s->instead;
                // No source knows the stock today: its index at once.
                if (instead && source_.KnownUnknown(s->first)) {
                    r.shown = *instead;
                    instead.reset();
                }
                asked.push_back(*r.shown);
            }
        rows->push_back(r);
        second.push_back(instead);
    }
    auto write = [this, rows, done, listKey] {
        bool anyReached = false, anyOk = false;
        for (const ListRow& r : *rows) {
            anyReached = anyReached || r.answer.outcome != Outcome::Unreachable;
            anyOk = anyOk || r.answer.outcome == Outcome::Ok;
        }
        // Every source rests after failures: nothing was asked, and the list
        // says when to ask again.
        if (const qint64 wait = anyOk ? 0 : source_.ListRetryInMs(); wait > 0) {
            Response r = anyReached ? Response{503, "text/plain", "every quote source rests or is busy"}
                                    : NoNetwork();
            r.retryAfterS = static_cast<int>((wait + 999) / 1000);
            return done(std::move(r));
        }
        if (!anyReached) return done(NoNetwork());
        // Kept as pages are: written, encoded and given its validator once
        // for each change of what it shows, not for every client's ask.
        const Made list = Written(KeyOf(*rows), [&] { return WriteList(*rows); });
        Response r = Html(list.body);
        r.etag = list.etag;
        // Every row's figures from the source's keeping: the list is kept as
        // long as they all are.
        std::vector<Symbol> shown;
        bool allOk = true;
        for (const ListRow& row : *rows) {
            allOk = allOk && row.shown && row.answer.outcome == Outcome::Ok;
            if (row.shown) shown.push_back(*row.shown);
        }
        if (allOk)
            if (const auto until = source_.QuotesKeptUntil(shown)) {
                if (lists_.size() >= 256) lists_.clear();
                lists_.insert(listKey, {r, *until});
            }
        done(std::move(r));
    };
    source_.Quotes(asked,
                   [this, rows, second, write](std::vector<Portal::Answer<QuoteFigures>> got) {
                       std::vector<Symbol> instead;
                       std::vector<size_t> where;
                       size_t k = 0;
                       for (size_t i = 0; i < rows->size(); ++i) {
                           ListRow& r = (*rows)[i];
                           if (!r.shown) continue;
                           r.answer = k < got.size() ? got[k] : Portal::Answer<QuoteFigures>{};
                           ++k;
                           if (r.answer.outcome != Outcome::Unknown || !second[i]) continue;
                           instead.push_back(*second[i]);
                           where.push_back(i);
                       }
                       if (instead.empty()) return write();
                       source_.Quotes(instead, [rows, where, instead, write](
                                                   std::vector<Portal::Answer<QuoteFigures>> more) {
                           for (size_t j = 0; j < where.size() && j < more.size(); ++j)
                               if (more[j].outcome == Outcome::Ok) {
                                   (*rows)[where[j]].shown = instead[j];
                                   (*rows)[where[j]].answer = more[j];
                               }
                           write();
                       });
                   });
}

// Calls itself at most once more, since the second call passes no further symbol to try.
void Service::AnswerPage(const Target& t, const Symbol& asked, const std::optional<Symbol>& instead,
                         const QByteArray& path, const QByteArray& host, int day,
                         std::function<void(Response)> done)
{
    source_.Quote(asked, [this, t, asked, instead, path, host, day,
                          done](Portal::Answer<QuoteFigures> a) {
        if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
        // No source knows a Shenzhen stock of this number: the Shanghai
        // index of it (000300 is the CSI 300).
        if (a.outcome == Outcome::Unknown && instead)
            return AnswerPage(t, *instead, std::nullopt, path, host, day, done);
        // Unknown everywhere, or every source failed: a page without the
        // figures, which the program reports as "code may not exist".
        const QuoteFigures* q = a.outcome == Outcome::Ok ? &a.value : nullptr;
        // The symbol joins the key because it decides decimals and which figures are shown, and
        // after the fallback the path is still the same. q points into a, which is alive while
        // Written runs.
        const Made page = Written(KeyOf(path, host, day, q) ^ qHash(ChartKey(asked)),
                                  [&] { return WritePage(t, q, QString(), host, day, &asked); });
        Response r = Html(page.body);
        r.etag = page.etag;
        done(std::move(r));
    });
}
} // namespace Portal
