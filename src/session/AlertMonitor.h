#pragma once
// The quiet price alerts: once a minute in the trading sessions, the codes
// with levels (and any more the window wants, the watch list's for the
// tray's tip) asked in one list page through the quote session, and a mark
// kept for each code whose level a price crossed since the user last saw
// its figures.
#include "quote/Alerts.h"
#include "quote/Watch.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class PageEngine;
class QTimer;

namespace Session
{
class QuoteSession;

class AlertMonitor : public QObject
{
    Q_OBJECT

public:
    explicit AlertMonitor(QuoteSession& session, QObject* parent = nullptr);
    ~AlertMonitor() override;

    // The levels by code, as [Alerts] holds them; a code whose levels did
    // not change keeps what it has seen.
    void SetLevels(const std::map<QByteArray, Alerts::Levels>& levels);
    const std::map<QByteArray, Alerts::Watch>& Watches() const { return alerts_; }
    // Codes asked beside the alerts' (none when empty); while there are any
    // the check asks a list page, whose rows come with listSeen.
    void SetMoreCodes(std::function<QList<QByteArray>()> more) { more_ = std::move(more); }
    // The codes of one check: the alerts', then the more ones, each once
    // whatever its case, at most Alerts::kMostAsked.
    QList<QByteArray> Codes() const;

    // A price of code seen; shown: in the window's figures, which clears
    // its mark, else a crossing sets it.
    void SeePrice(const QByteArray& code, double price, bool shown);
    const QSet<QByteArray>& Marks() const { return marked_; }
    void ClearMarks();

    // The check's one single-shot timer: a minute apart inside a session,
    // to the next session outside (measured again each hour).
    QTimer* Timer() const { return timer_; }
    void SetIntervalMs(int ms) { everyMs_ = ms; }
    // How long one check's page may take in all, trickled or not.
    void SetDeadlineMs(int ms) { deadlineMs_ = ms; }
    void Schedule();
    // Schedule, with the first check soon inside a session.
    void Start();
    void Tick();
    // True while the requests of a check are under way.
    bool Asking() const { return !queue_.isEmpty(); }
    // Nothing more is asked.
    void Stop();

signals:
    void marksChanged();
    // A list page's rows for the codes asked (lower case, in order).
    void listSeen(const QList<QByteArray>& lower, const std::vector<Watch::Listed>& rows);

private:
    void Next();
    void ListRequest();
    // The page of the check under way was given up: the next check asks.
    void TimedOut();

    QuoteSession& session_;
    std::map<QByteArray, Alerts::Watch> alerts_;
    std::function<QList<QByteArray>()> more_;
    QSet<QByteArray> marked_;
    QTimer* timer_ = nullptr;
    int everyMs_ = 60 * 1000;
    QTimer* deadline_ = nullptr;
    int deadlineMs_ = 30 * 1000;
    QList<QByteArray> queue_;
    std::unique_ptr<PageEngine> engine_;
    bool byList_ = true; // false once the portal answered a list with no list
};
} // namespace Session
