#include "Service.h"

#include "ChartDraw.h"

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
} // namespace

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
            // Unknown everywhere, or no source answered: a page without the
            // figures, which the program reports as "code may not exist".
            done(Html(
                WritePage(t, a.outcome == Outcome::Ok ? &a.value : nullptr, QString(), host, day)));
        });
        return;
    case Resource::Intraday:
        if (!symbol) return done(NoChart());
        source_.Minutes(*symbol, [done](Portal::Answer<MinuteSeries> a) {
            done(a.outcome == Outcome::Ok ? Png(DrawIntraday(a.value)) : NoChart());
        });
        return;
    case Resource::Daily:
        if (!symbol) return done(NoChart());
        source_.Daily(*symbol, [done](Portal::Answer<std::vector<DailyRow>> a) {
            done(a.outcome == Outcome::Ok && !a.value.empty() ? Png(DrawDaily(a.value))
                                                              : NoChart());
        });
        return;
    }
}
} // namespace Portal
