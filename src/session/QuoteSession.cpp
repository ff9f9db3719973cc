#include "session/QuoteSession.h"

#include "browser/NetPageEngine.h"
#include "portal/Adapters.h"
#include "portal/BuiltInAccess.h"
#include "portal/LiveSource.h"
#include "portal/Service.h"
#include "quote/RefreshClock.h"
#include "text/Codec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace Session
{
namespace
{
// A fifth of a second past the interval, so that the portal's answers, kept
// for 5 seconds, have expired and each refresh brings new figures.
constexpr qint64 kAfterCache = 200;
} // namespace

QuoteSession::QuoteSession(std::unique_ptr<PageEngine> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine))
{
    access_ = new Portal::BuiltInAccess(this);
    if (!engine_) engine_ = std::make_unique<NetPageEngine>(access_);
    clock_ = [] { return QDateTime::currentDateTimeUtc(); };

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setTimerType(Qt::PreciseTimer); // never early: see kAfterCache
    connect(refreshTimer_, &QTimer::timeout, this, &QuoteSession::RefreshTick);

    clockWatch_ = new QTimer(this);
    clockWatch_->setInterval(20 * 1000);
    clockSteady_.start();
    clockWall_ = clock_();
    connect(clockWatch_, &QTimer::timeout, this, &QuoteSession::ClockCheck);
    clockWatch_->start();
}

// The engine goes before the access it fetches through.
QuoteSession::~QuoteSession()
{
    engine_.reset();
}

Portal::LiveSource* QuoteSession::Live() const
{
    return dynamic_cast<Portal::LiveSource*>(source_.get());
}

void QuoteSession::UsePortal(const IniFile::Index& ini, bool demo)
{
    hosts_ = Settings::ReadQuoteHosts(ini);
    access_->SetService(nullptr);
    service_.reset();
    source_.reset();
    demoSource_ = false;
    if (!demo && !hosts_.pageHost.isEmpty()) return; // a portal of its own, over HTTP
    const Portal::SourceSettings sources = Portal::ReadSources(ini);
    demoSource_ = demo || sources.Demo();
    if (demoSource_)
        source_ = std::make_unique<Portal::DemoSource>([this] { return clock_(); });
    else
        source_ = std::make_unique<Portal::LiveSource>(sources);
    service_ = std::make_unique<Portal::Service>(*source_);
    service_->SetSizedCharts(true);
    service_->SetClock([this] { return clock_(); });
    access_->SetService(service_.get());
    hosts_.pageHost = hosts_.intradayChartHost = hosts_.klineChartHost = Portal::kBuiltInHost;
}

std::unique_ptr<PageEngine> QuoteSession::NewEngine(int transferTimeoutMs) const
{
    auto engine = std::make_unique<NetPageEngine>(access_);
    engine->SetTransferTimeoutMs(transferTimeoutMs);
    return engine;
}

// ---- the clock ----

QDateTime QuoteSession::BeijingNow() const
{
    return Refresh::Beijing(clock_());
}

void QuoteSession::SetClock(std::function<QDateTime()> now)
{
    clock_ = std::move(now);
    clockWatch_->stop();
}

void QuoteSession::SetClockWatchMs(int ms)
{
    clockSteady_.restart();
    clockWall_ = clock_();
    clockWatch_->start(ms);
}

void QuoteSession::ClockCheck()
{
    const QDateTime wall = clock_();
    const qint64 steady = clockSteady_.restart();
    const qint64 drift = clockWall_.msecsTo(wall) - steady;
    clockWall_ = wall;
    if (std::abs(drift) <= 10 * 1000 || closed_) return;
    // Every wait that was measured on the wall clock is measured again.
    refreshTimer_->stop();
    ScheduleRefresh();
    emit clockJumped();
}

bool QuoteSession::NoteSessionDate(PageEngine& engine, const char* id)
{
    QDate date;
    try {
        date = QDate::fromString(QString::fromLatin1(engine.GetElementText(id)),
                                 QStringLiteral("yyyy-MM-dd"));
    } catch (const std::exception&) {
        return false; // a portal that does not say: the clock alone decides
    }
    return NoteSessionDate(date);
}

bool QuoteSession::NoteSessionDate(const QDate& date)
{
    if (!date.isValid()) return false;
    const QDateTime now = BeijingNow();
    if (!Refresh::NoTradingToday(now, date)) return false;
    holiday_ = now.date();
    return true;
}

// ---- one request at a time ----

QuoteSession::Request::Request(QuoteSession& session, bool quiet)
    : session_(session), serial_(++session.serial_), quiet_(quiet)
{
    ++session_.depth_;
}

QuoteSession::Request::~Request()
{
    --session_.depth_;
}

bool QuoteSession::Request::Current() const
{
    return serial_ == session_.serial_ && !session_.closed_;
}

Page QuoteSession::AskPage(const Request& request, const QByteArray& code, Quote::QueryKind kind)
{
    Page page;
    PageEngine& engine = *engine_;
    engine.Navigate(Codec::FromGbk(Quote::PageAddress(hosts_.pageHost, code, kind)));
    int n = 0;
    while (engine.ReadyState() != PageEngine::kComplete) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The pause between polls keeps handling events rather than
        // blocking the thread: the page keeps loading and the window keeps
        // painting, and the next poll sees a page that arrived meanwhile.
        {
            // The pause ends early when the page engine finishes the load.
            QEventLoop pause;
            QTimer::singleShot(pollSleepMs_, &pause, &QEventLoop::quit);
            engine.OnComplete = [&pause] { pause.quit(); };
            if (engine.ReadyState() != PageEngine::kComplete) pause.exec();
            engine.OnComplete = nullptr;
        }
        if (closed_) {
            page.outcome = Outcome::Superseded;
            return page;
        }
        if (++n > pollLimit_) break;
    }
    // A request begun inside the wait owns the engine now.
    if (!request.Current()) {
        page.outcome = Outcome::Superseded;
        return page;
    }
    if (n > pollLimit_) {
        engine.Navigate(QStringLiteral("about:blank")); // stop the transfer too
        page.outcome = Outcome::TimedOut;
        return page;
    }
    try {
        page.html = engine.GetPageHtml();
        if (kind == Quote::QueryKind::Stock) {
            for (const Quote::Field& f : Quote::kFields)
                page.fields.push_back(engine.GetElementText(f.id));
            bool ok = false;
            const double price = engine.GetElementText("itaa").trimmed().toDouble(&ok);
            if (ok) page.price = price;
        }
        NoteSessionDate(engine);
        engine.Navigate(QStringLiteral("about:blank"));
    } catch (const std::exception&) {
        // The truth: a network that is down is not a code that is unknown.
        // The figures read before the one that failed stay in fields.
        page.price.reset();
        page.outcome = engine.NetworkDown() ? Outcome::NetworkDown : Outcome::Failed;
        return page;
    }
    page.outcome = Outcome::Ok;
    return page;
}

ChartOutcome QuoteSession::AskChart(const Request& request, const QByteArray& address,
                                    const QString& path)
{
    const bool quiet = request.Quiet();
    auto gone = [this, quiet] { return closed_ || (quiet && refreshDropped_); };
    Download::Limits limits;
    limits.cancelled = gone;
    const Download::Result r = Download::ToFile(*access_, address, path, limits);
    if (gone()) return ChartOutcome::Superseded;
    switch (r) {
    case Download::Result::Ok:
        return ChartOutcome::Ok;
    case Download::Result::NetworkDown:
        return ChartOutcome::NetworkDown;
    case Download::Result::Failed:
        break;
    }
    return ChartOutcome::Failed;
}

void QuoteSession::Close()
{
    closed_ = true;
    refreshTimer_->stop();
    clockWatch_->stop();
}

// ---- the automatic refresh ----

void QuoteSession::Succeeded(const QByteArray& code, Quote::QueryKind kind)
{
    anyGood_ = true;
    lastGoodCode_ = code;
    lastGoodKind_ = kind;
}

bool QuoteSession::RefreshMayRun() const
{
    return refreshSeconds_ > 0 && anyGood_ && !closed_ && !Waiting() &&
           (!hooks_.looked || hooks_.looked());
}

void QuoteSession::ScheduleRefresh()
{
    if (!RefreshMayRun()) return refreshTimer_->stop();
    if (refreshTimer_->isActive()) return; // keeps its pace
    const qint64 interval = qint64(refreshSeconds_) * 1000 + kAfterCache;
    const QDateTime due = BeijingNow().addMSecs(interval);
    // One single shot, to the next moment a refresh could be due.
    const qint64 wait = interval + Refresh::UntilAllowed(due, closingDone_, holiday_);
    refreshTimer_->start(static_cast<int>(std::min<qint64>(wait, 7LL * 24 * 3600 * 1000)));
}

void QuoteSession::AfterUserRequest()
{
    if (closed_) return;
    refreshTimer_->stop();
    ScheduleRefresh();
}

void QuoteSession::RefreshTick()
{
    refreshTimer_->stop(); // it has fired, or a test asks at once
    if (!RefreshMayRun()) return ScheduleRefresh();
    const QDateTime now = BeijingNow();
    if (Refresh::UntilAllowed(now, closingDone_, holiday_) > 0) return ScheduleRefresh();
    if (hooks_.busy && hooks_.busy())
        return refreshTimer_->start(refreshSeconds_ * 1000 + static_cast<int>(kAfterCache));
    if (Refresh::InClosingWindow(now)) closingDone_ = now.date();
    refreshing_ = true;
    refreshDropped_ = false;
    if (hooks_.run) hooks_.run(lastGoodCode_, lastGoodKind_);
    refreshing_ = false;
    const bool dropped = refreshDropped_;
    refreshDropped_ = false;
    if (closed_ || dropped) return; // the user's request has scheduled the next one
    ScheduleRefresh();
}

bool QuoteSession::DropRefresh()
{
    if (!refreshing_) return false;
    refreshDropped_ = true;
    ++serial_; // the refresh's wait ends without a word
    return true;
}
} // namespace Session
