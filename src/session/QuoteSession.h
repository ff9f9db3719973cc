#pragma once
// The quote session: where pages and charts come from (a portal named in
// System.ini, or the built-in one on the public sources or the demo), one
// request at a time with its serial number and deadline, the automatic
// refresh's schedule, the clock every wait is measured on, and the days
// found to have no trading. It owns no widget: the window shows what its
// requests bring and says whether a refresh may run.
#include "browser/PageEngine.h"
#include "quote/Download.h"
#include "quote/QuoteText.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
namespace Portal
{
class BuiltInAccess;
class Service;
class LiveSource;
class Source;
} // namespace Portal

namespace Session
{
// What a page came to.
enum class Outcome {
    Ok,
    Superseded,  // another request, or the session's end, took over while it waited
    TimedOut,    // the page did not load within the polls allowed
    Failed,      // no page, or no figures on it
    NetworkDown, // the same, and the network is why
};

struct Page {
    Outcome outcome = Outcome::Failed;
    QByteArray html;
    // A stock's figures: the text of each of Quote::kFields, in its order
    // (on a page that failed, those read before the one that failed), and
    // 现价 as a number when it reads as one.
    std::vector<QByteArray> fields;
    std::optional<double> price;
};

// What a chart's download came to.
enum class ChartOutcome { Ok, Superseded, Failed, NetworkDown };

class QuoteSession : public QObject
{
    Q_OBJECT

public:
    // engine: the page engine of the user's requests; the network engine,
    // on this session's access, when empty.
    explicit QuoteSession(std::unique_ptr<PageEngine> engine = nullptr, QObject* parent = nullptr);
    ~QuoteSession() override;

    // ---- where quotes come from ----
    // The portal System.ini names; the built-in one when it names none or
    // demo is set (the command line's --demo), on the demo source or the
    // public ones as [Sources] says.
    void UsePortal(const IniFile::Index& ini, bool demo);
    const Settings::QuoteHosts& Hosts() const { return hosts_; }
    bool BuiltIn() const { return service_ != nullptr; }
    // The built-in portal serves the demo's made-up figures.
    bool DemoSource() const { return demoSource_; }
    // The built-in portal's live sources; nullptr with the demo or a portal.
    Portal::LiveSource* Live() const;
    // Fetches pages and charts; answers the built-in portal's host itself.
    Portal::BuiltInAccess& Access() const { return *access_; }
    PageEngine& Engine() const { return *engine_; }
    // A page engine of its own, on the same access, for requests that run
    // beside the user's (the alerts', the watch list's).
    std::unique_ptr<PageEngine> NewEngine(int transferTimeoutMs) const;

    // ---- the clock (UTC; tests set it) ----
    QDateTime Now() const { return clock_(); }
    QDateTime BeijingNow() const;
    // The clock's watch stays off until SetClockWatchMs.
    void SetClock(std::function<QDateTime()> now);
    // How often the wall clock is compared with the steady one; a jump of
    // more than 10 s (a resume from sleep, a clock set by hand or by time
    // sync) re-arms the refresh and says clockJumped.
    void SetClockWatchMs(int ms);
    // The watch's timer: each timeout compares the two clocks once.
    QTimer* ClockWatch() const { return clockWatch_; }

    // ---- days without trading ----
    // From a page in engine, its session date under id: from 09:45 on, an
    // older one means no trading today (true then; the day is kept).
    bool NoteSessionDate(PageEngine& engine, const char* id = "sessiondate");
    // The same for the session date a list's figures are of.
    bool NoteSessionDate(const QDate& date);
    QDate Holiday() const { return holiday_; }

    // ---- one request at a time ----
    // A user's request or a refresh, from its first step to its last. The
    // waits inside it run the event loop, so anything may run meanwhile; a
    // request begun inside them takes over and this one is no longer current.
    class Request
    {
    public:
        Request(QuoteSession& session, bool quiet);
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
        // No request since, and the session has not ended.
        bool Current() const;
        bool Quiet() const { return quiet_; }

    private:
        friend class QuoteSession;
        QuoteSession& session_;
        quint64 serial_;
        bool quiet_;
    };
    // quiet: the refresh's way, dropped when the user asks meanwhile.
    Request Begin(bool quiet = false) { return Request(*this, quiet); }
    // The page of code: loaded, waited for (at most the polls allowed) and
    // read; the page engine is left blank.
    Page AskPage(const Request& request, const QByteArray& code, Quote::QueryKind kind);
    // The chart at address into the file at path, whole or not at all.
    ChartOutcome AskChart(const Request& request, const QByteArray& address, const QString& path);
    // True while a request is under way.
    bool Waiting() const { return depth_ > 0; }
    quint64 Serial() const { return serial_; }
    // Wait tuning: polls after the first and the sleep between them.
    void SetPollLimit(int polls, int sleepMs)
    {
        pollLimit_ = polls;
        pollSleepMs_ = sleepMs;
    }
    // The session ends (the window closes): every wait ends, nothing more is asked.
    void Close();
    bool Closed() const { return closed_; }

    // ---- the automatic refresh ----
    // The last successful request again, quietly, every RefreshSeconds (0:
    // never), only while the market trades and the window says it may.
    struct RefreshHooks {
        // Somebody looks: the window shown, not minimised, the figures shown.
        std::function<bool()> looked;
        // A menu or dialog is open: not now, an interval later.
        std::function<bool()> busy;
        // The refresh itself (the window's quiet request); true when it succeeded.
        std::function<bool(const QByteArray& code, Quote::QueryKind kind)> run;
    };
    void SetRefreshHooks(RefreshHooks hooks) { hooks_ = std::move(hooks); }
    void SetRefreshSeconds(int seconds) { refreshSeconds_ = seconds; }
    int RefreshSeconds() const { return refreshSeconds_; }
    // A request succeeded: the one a refresh repeats.
    void Succeeded(const QByteArray& code, Quote::QueryKind kind);
    // Its one single-shot timer, running only while a refresh could become due.
    QTimer* RefreshTimer() const { return refreshTimer_; }
    bool RefreshMayRun() const;
    // Arms the timer for the next refresh, or stops it when none may come.
    void ScheduleRefresh();
    void RefreshTick();
    // A user's request ended: the interval counts from now.
    void AfterUserRequest();
    // A user's command while a refresh waits drops the refresh: true then.
    bool DropRefresh();
    bool Refreshing() const { return refreshing_; }
    // The refresh under way was dropped for a user's request.
    bool RefreshDropped() const { return refreshDropped_; }

signals:
    // The wall clock moved against the steady one: waits set for a moment
    // of the day are measured again.
    void clockJumped();

private:
    void ClockCheck();

    Portal::BuiltInAccess* access_ = nullptr;
    std::unique_ptr<PageEngine> engine_;
    std::unique_ptr<Portal::Source> source_;
    std::unique_ptr<Portal::Service> service_;
    Settings::QuoteHosts hosts_;
    bool demoSource_ = false;

    std::function<QDateTime()> clock_;
    QTimer* clockWatch_ = nullptr;
    QElapsedTimer clockSteady_;
    QDateTime clockWall_; // the wall clock when clockSteady_ last started
    QDate holiday_, closingDone_;

    quint64 serial_ = 0;
    int depth_ = 0;
    int pollLimit_ = 3000;
    int pollSleepMs_ = 10;
    bool closed_ = false;

    RefreshHooks hooks_;
    int refreshSeconds_ = 0;
    QTimer* refreshTimer_ = nullptr;
    bool refreshing_ = false, refreshDropped_ = false;
    bool anyGood_ = false;
    QByteArray lastGoodCode_;
    Quote::QueryKind lastGoodKind_ = Quote::QueryKind::Stock;
};
} // namespace Session
