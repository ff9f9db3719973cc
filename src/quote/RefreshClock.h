#pragma once
// When the automatic refresh may run: only while the market trades, by
// Beijing time (UTC+8, no daylight saving). Monday to Friday 09:15-11:30 and
// 13:00-15:00, and once more between 15:00 and 15:05 so that the closing
// figures show; never on a day found to have no trading.
#include <QDate>
#include <QDateTime>

namespace Refresh
{
// Beijing wall time of a moment.
QDateTime Beijing(const QDateTime& moment);
// Milliseconds from beijing until a refresh may run: 0 when one may run now.
// closingDone: the day whose refresh after 15:00 has run; holiday: a day
// found to have no trading.
qint64 UntilAllowed(const QDateTime& beijing, const QDate& closingDone, const QDate& holiday);
// Milliseconds from beijing until the quiet alert checks may run: 0 inside
// a session (09:30-11:30, 13:00-15:00 on a weekday that is not holiday),
// else until the next session begins.
qint64 UntilSession(const QDateTime& beijing, const QDate& holiday);
// True when beijing falls in the closing window (15:00-15:05).
bool InClosingWindow(const QDateTime& beijing);
// Figures dated sessionDate, seen at beijing, mean that there is no trading
// today: from 09:45 on (before, the auction may not have begun).
bool NoTradingToday(const QDateTime& beijing, const QDate& sessionDate);
} // namespace Refresh
