#pragma once
// What the portal knows about a stock or an index, whichever source it came
// from: the quote, a session's minutes and the daily rows.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace Portal
{
// A security as the sources name it: "sh", "sz" or "bj" and six digits.
struct Symbol {
    QByteArray market; // "sh", "sz" or "bj" (the Beijing Stock Exchange)
    QByteArray code;
    bool index = false;
    QByteArray Text() const { return market + code; }
    bool operator==(const Symbol&) const = default;
};

// The symbol of a chart key's market ("sh", "sz", "bj", "zs" for an index)
// and code; nullopt for anything no source can know (not six digits, an
// index of no exchange). A Beijing code on "sz" is Beijing's.
std::optional<Symbol> SymbolFor(const QByteArray& market, const QByteArray& code);

struct QuoteFigures {
    QString name;
    double price = 0, change = 0, changePct = 0; // always numbers
    double open = 0, prevClose = 0, high = 0, low = 0;
    double volumeLots = 0, turnoverWan = 0;
    // Figures a source may not give; the page then shows "-".
    std::optional<double> turnoverRate, pe, volumeRatio, amplitude;
    QDateTime time; // when the figures were taken, Beijing time; may be invalid
};

struct MinutePoint {
    int hhmm = 0;
    double price = 0;
    double volume = 0;  // in this minute (or bar)
    double average = 0; // the session's average price so far
};
struct MinuteSeries {
    QDate date;
    std::optional<double> prevClose;
    std::vector<MinutePoint> points;
};

// Daily rows asked of a source: the chart's 120 sessions and the 20 before
// them, so that MA20 starts with the first candle shown.
inline constexpr int kDailyRowsAsked = 140;

struct DailyRow {
    QDate date;
    double open = 0, close = 0, high = 0, low = 0, volume = 0;
};

// The outcome of asking one source, as its answer says; Unreachable only
// ever sums up a whole request: no source could be reached at all.
enum class Outcome {
    Ok,
    Unknown, // the source is fine but does not know the code
    Failed,  // the source failed: bad status, no record at all, another code
    // The source gave a record for the code that cannot be used (a figure
    // that does not read, units that do not fit): this code fails at this
    // source, and the source stays in use for every other code.
    Rejected,
    Unreachable // nothing answered: no name, refused, dropped or timed out everywhere
};
template <class T> struct Answer {
    Outcome outcome = Outcome::Failed;
    T value{};
    QString why;
    static Answer Fail(const QString& why) { return {Outcome::Failed, T{}, why}; }
    static Answer Reject(const QString& why) { return {Outcome::Rejected, T{}, why}; }
    static Answer NotKnown() { return {Outcome::Unknown, T{}, QStringLiteral("unknown code")}; }
    static Answer NoNetwork(const QString& why) { return {Outcome::Unreachable, T{}, why}; }
    static Answer Of(T v) { return {Outcome::Ok, std::move(v), QString()}; }
};

// A stock not traded in its session (suspended, or before the first trade)
// shows the previous close, with no change.
void SettleUntraded(QuoteFigures& q);
} // namespace Portal
