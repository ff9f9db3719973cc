/*
 * Turns a wall time into a wait in milliseconds by walking the day's boundaries in ascending
 * order, and falls through to the next weekday's opening once none of today's is left. Dates and
 * times are read from the argument as they stand, so a moment has to pass through Beijing first.
 * Nothing is stored here: the caller supplies the finished closing day and the holiday on each
 * call.
 */
#include "quote/RefreshClock.h"

#include <QTimeZone>

namespace Refresh
{
namespace
{
bool Weekday(const QDate& d)
{
    return d.dayOfWeek() <= 5;
}
QDateTime At(const QDate& d, int h, int m)
{
    return QDateTime(d, QTime(h, m), QTimeZone(8 * 3600));
}
} // namespace

QDateTime Beijing(const QDateTime& moment)
{
    return moment.toTimeZone(QTimeZone(8 * 3600));
}

bool InClosingWindow(const QDateTime& t)
{
    return t.time() >= QTime(15, 0) && t.time() < QTime(15, 5);
}

qint64 UntilAllowed(const QDateTime& t, const QDate& closingDone, const QDate& holiday)
{
    const QDate today = t.date();
    if (Weekday(today) && today != holiday) {
        const QTime now = t.time();
        if (now < QTime(9, 15)) return t.msecsTo(At(today, 9, 15));
        if (now < QTime(11, 30)) return 0;
        if (now < QTime(13, 0)) return t.msecsTo(At(today, 13, 0));
        if (now < QTime(15, 0)) return 0;
        // Once closingDone is today, this falls through to the next weekday, so the window grants
        // no second refresh.
        if (InClosingWindow(t) && closingDone != today) return 0;
    }
    // The next weekday's auction.
    QDate next = today.addDays(1);
    // Friday 15:10 steps over Saturday and Sunday to Monday 09:15, 66 h 5 min or 237,900,000 ms.
    while (!Weekday(next))
        next = next.addDays(1);
    return t.msecsTo(At(next, 9, 15));
}

qint64 UntilSession(const QDateTime& t, const QDate& holiday)
{
    const QDate today = t.date();
    if (Weekday(today) && today != holiday) {
        const QTime now = t.time();
        if (now < QTime(9, 30)) return t.msecsTo(At(today, 9, 30));
        if (now < QTime(11, 30)) return 0;
        if (now < QTime(13, 0)) return t.msecsTo(At(today, 13, 0));
        if (now < QTime(15, 0)) return 0;
    }
    QDate next = today.addDays(1);
    while (!Weekday(next))
        next = next.addDays(1);
    return t.msecsTo(At(next, 9, 30));
}

bool NoTradingToday(const QDateTime& t, const QDate& sessionDate)
{
    return sessionDate.isValid() && t.time() >= QTime(9, 45) && sessionDate != t.date();
}
} // namespace Refresh
