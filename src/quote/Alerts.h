#pragma once
// Quiet price alerts: an upper and a lower level per code ([Alerts],
// "600519=1400,1250"), and when a price seen crosses one.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace Alerts
{
struct Levels {
    std::optional<double> upper, lower;
    bool operator==(const Levels&) const = default;
};
// "1400,1250", "1400," or ",1250"; nullopt when neither is a number above 0.
std::optional<Levels> Parse(const QByteArray& value);
// The value Parse reads back: "1400,1250", "1400," or ",1250".
QByteArray Format(const Levels& levels);

// A level as the dialog shows it: at the code's own decimals ("4.200" for
// an ETF, "1450.00" for a stock), or as written where it has more.
QString LevelText(const QByteArray& code, double level);

// The codes asked quietly once a minute, at most: more would be a scan of
// the market, which the sources answer by refusing the address for hours.
// Lines past this stay in the file, unasked.
inline constexpr int kMostAsked = 60;

// Back past a level by this much before it can fire again.
inline constexpr double kRearm = 0.005;

// One code's alert across the prices seen.
class Watch
{
public:
    explicit Watch(const Levels& levels = {}) : levels_(levels) {}
    const Levels& levels() const { return levels_; }
    // A price seen at a Beijing time. True when it crosses a level: at or
    // above the upper one, at or below the lower one, once per crossing; the
    // level fires again only after a price 0.5 % back on the other side. A
    // price of 0 (no trade yet) or one seen before 09:30 changes nothing.
    bool See(double price, const QDateTime& beijing);

private:
    Levels levels_;
    bool upperArmed_ = true, lowerArmed_ = true;
};
} // namespace Alerts
