#pragma once
// Where the portal's figures come from: the demo's made-up ones or the live
// public sources. Answers may come at once or later, on the caller's thread.
#include "portal/Figures.h"

#include <functional>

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
};

// Today's made-up quotes, the same for the same code and day; the name says
// "(演示)" so that nobody takes them for real ones. Code 000000 is unknown;
// 600519 rises and 000002 falls every day, so both colours can always be seen.
class DemoSource : public Source
{
public:
    void Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done) override;
    void Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done) override;
    void Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done) override;
};

// The demo's figures for code on a day (a Julian day number).
QuoteFigures DemoQuote(const QByteArray& code, int day);
MinuteSeries DemoMinutes(const QByteArray& code, int day);
std::vector<DailyRow> DemoDaily(const QByteArray& code, int day);
// The demo chart for a chart key ("sh601939"), cached; thread-safe.
QByteArray DemoChart(const QByteArray& key, bool daily, int day, int width, int height);
int Today();
} // namespace Portal
