#pragma once
// Where the portal's figures come from: the demo's made-up ones or the live
// public sources. Answers may come at once or later, on the caller's thread.
#include "portal/Figures.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace Portal
{
class Source
{
public:
    virtual ~Source() = default;
    virtual void Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done) = 0;
    virtual void Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done) = 0;
    virtual void Daily(const Symbol& s,
                       std::function<void(Answer<std::vector<DailyRow>>)> done) = 0;
    // Several codes' quotes, one answer each in their order; done is called
    // once. Here one code after the other; a source that can ask several at
    // once does.
    virtual void Quotes(const std::vector<Symbol>& s,
                        std::function<void(std::vector<Answer<QuoteFigures>>)> done)
    {
        if (s.empty()) return done({});
        auto answers = std::make_shared<std::vector<Answer<QuoteFigures>>>(s.size());
        auto left = std::make_shared<size_t>(s.size());
        for (size_t i = 0; i < s.size(); ++i)
            Quote(s[i], [answers, left, i, done](Answer<QuoteFigures> a) {
                (*answers)[i] = std::move(a);
                if (--*left == 0) done(std::move(*answers));
            });
    }
    // Whether every source has said today that it does not know the code:
    // a list then asks for what it stands for instead at once.
    virtual bool KnownUnknown(const Symbol&) const { return false; }
    // While every source rests after failures, how long until the first may
    // be asked again for a list (0: one may be asked now).
    virtual qint64 ListRetryInMs() const { return 0; }
    // Until when, on ClockMs()'s clock, the quotes of these codes stay what
    // they are now (their answers kept, or made-up figures fixed for the
    // day); nullopt when one of them would be asked anew. What is made of
    // them alone may be kept that long.
    virtual std::optional<qint64> QuotesKeptUntil(const std::vector<Symbol>&) const
    {
        return std::nullopt;
    }
    virtual qint64 ClockMs() const { return QDateTime::currentMSecsSinceEpoch(); }
};

// What the demo's names begin with, so that nobody takes them for real ones.
inline constexpr char kDemoMark[] = "(演示)";

// Today's made-up quotes, the same for the same code and day; the name says
// kDemoMark so that nobody takes them for real ones. Code 000000 is unknown;
// 600519 rises and 000002 falls every day, so both colours can always be seen.
class DemoSource : public Source
{
public:
    // now: the moment whose Beijing date is the demo's day; the machine's
    // clock when empty.
    explicit DemoSource(std::function<QDateTime()> now = {}) : now_(std::move(now)) {}
    void Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done) override;
    void Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done) override;
    void Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done) override;
    void Quotes(const std::vector<Symbol>& s,
                std::function<void(std::vector<Answer<QuoteFigures>>)> done) override;
    std::optional<qint64> QuotesKeptUntil(const std::vector<Symbol>&) const override;
    qint64 ClockMs() const override;

private:
    int Day() const;
    Answer<QuoteFigures> QuoteOn(const Symbol& s, int day) const;
    std::function<QDateTime()> now_;
    std::map<std::tuple<QByteArray, int, bool>, MinuteSeries> minutes_;
    std::map<std::tuple<QByteArray, int, bool>, std::vector<DailyRow>> daily_;
};

// The demo's figures for a code (an index's with index set) in the session
// of a day (a Julian day number): that day's, or on Saturday and Sunday
// Friday's. They agree with each other: the minutes start at the open and
// end at the price within the high and the low, and the daily rows are
// trading days whose last is the quote and whose one before it closes at
// the previous close.
QuoteFigures DemoQuote(const QByteArray& code, int day, bool index = false);
MinuteSeries DemoMinutes(const QByteArray& code, int day, bool index = false);
std::vector<DailyRow> DemoDaily(const QByteArray& code, int day, bool index = false);
// The demo chart for a chart key ("sh601939", "zs000001"), cached; thread-safe.
QByteArray DemoChart(const QByteArray& key, bool daily, int day, int width, int height);
// The Beijing date (a Julian day number) of a moment, and of now.
int DayOf(const QDateTime& moment);
int Today();
// The day's session: the day itself, or the Friday before a Saturday or Sunday.
int SessionDay(int day);
} // namespace Portal
