#include "portal/Service.h"

#include "portal/ChartDraw.h"

namespace Portal
{
namespace
{
Response Html(QByteArray body)
{
    return {200, "text/html; charset=gb2312", std::move(body)};
}
Response Png(QByteArray body)
{
    return {200, "image/png", std::move(body)};
}
Response NoChart()
{
    return {502, "text/plain", "no chart: every source failed or none knows the code"};
}
// No source could be reached at all: the network is down, not the code unknown.
Response NoNetwork()
{
    return {503, "text/plain", "no quote source could be reached", true};
}
quint64 Mix(quint64 h, double v)
{
    return (h ^ qHash(v)) * 1099511628211ULL;
}
quint64 KeyOf(const MinuteSeries& s)
{
    quint64 h = Mix(1469598103934665603ULL, s.prevClose.value_or(-1));
    h = Mix(h, s.date.toJulianDay());
    for (const MinutePoint& m : s.points)
        h = Mix(Mix(Mix(Mix(h, m.hhmm), m.price), m.volume), m.average);
    return h;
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

QByteArray Service::Drawn(quint64 key, const std::function<QByteArray()>& draw)
{
    if (auto it = drawn_.constFind(key); it != drawn_.constEnd()) return *it;
    if (drawn_.size() >= 32) drawn_.clear();
    return drawn_.insert(key, draw()).value();
}

void Service::Answer(const QByteArray& path, const QByteArray& host,
                     std::function<void(Response)> done)
{
    const std::optional<Target> t = ParsePath(path);
    if (!t) return done({404, "text/plain", "not found"});
    const std::optional<Symbol> symbol = SymbolFor(t->market, t->code);
    const int day = Today();
    switch (t->resource) {
    case Resource::Page:
        if (t->market == "zs") {
            // The program reads no figures from an index page: no request.
            const QString name = !symbol                  ? QString()
                                 : symbol->market == "sh" ? QStringLiteral("上证指数")
                                                          : QStringLiteral("深证成指");
            return done(Html(WritePage(*t, nullptr, name, host, day)));
        }
        if (!symbol) return done(Html(WritePage(*t, nullptr, QString(), host, day)));
        source_.Quote(*symbol, [t = *t, host, day, done](Portal::Answer<QuoteFigures> a) {
            if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
            // Unknown everywhere, or every source failed: a page without the
            // figures, which the program reports as "code may not exist".
            done(Html(
                WritePage(t, a.outcome == Outcome::Ok ? &a.value : nullptr, QString(), host, day)));
        });
        return;
    case Resource::Intraday:
        if (!symbol) return done(NoChart());
        source_.Minutes(*symbol, [this, done](Portal::Answer<MinuteSeries> a) {
            if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
            if (a.outcome != Outcome::Ok) return done(NoChart());
            done(Png(Drawn(KeyOf(a.value), [&] { return DrawIntraday(a.value); })));
        });
        return;
    case Resource::Daily:
        if (!symbol) return done(NoChart());
        source_.Daily(*symbol, [this, done](Portal::Answer<std::vector<DailyRow>> a) {
            if (a.outcome == Outcome::Unreachable) return done(NoNetwork());
            if (a.outcome != Outcome::Ok || a.value.empty()) return done(NoChart());
            done(Png(
                Drawn(KeyOf(a.value) ^ 0x9e3779b97f4a7c15ULL, [&] { return DrawDaily(a.value); })));
        });
        return;
    }
}
} // namespace Portal
