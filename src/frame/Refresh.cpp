// The automatic refresh: the last successful request again, quietly, at the
// chosen interval, only while the market trades and somebody looks.
#include "chart/ImageBox.h"
#include "editor/Help.h"
#include "frame/EventHook.h"
#include "frame/Main.h"
#include "quote/RefreshClock.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

void TFrm_Main::WatchForRefresh()
{
    clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setTimerType(Qt::PreciseTimer); // never early: see kAfterCache
    connect(refreshTimer_, &QTimer::timeout, this, [this] { Guard([this] { RefreshTick(); }); });
    // Shown, hidden, minimised, F1: each may start or stop the timer.
    auto* hook = new EventHook(this, [this](QObject*, QEvent* e) {
        // The window manager may settle a restore only when it activates us.
        const QEvent::Type t = e->type();
        if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::WindowStateChange ||
            t == QEvent::WindowActivate || t == QEvent::ActivationChange)
            QTimer::singleShot(0, this, [this] { ScheduleRefresh(); });
        return false;
    });
    hook->Watch(this);
    hook->Watch(Pnl_Info);
    WatchTheClock();
}

void TFrm_Main::WatchTheClock()
{
    clockWatch_ = new QTimer(this);
    clockWatch_->setInterval(20 * 1000);
    clockSteady_.start();
    clockWall_ = clock_();
    connect(clockWatch_, &QTimer::timeout, this, [this] {
        const QDateTime wall = clock_();
        const qint64 steady = clockSteady_.restart();
        const qint64 drift = clockWall_.msecsTo(wall) - steady;
        clockWall_ = wall;
        if (std::abs(drift) > 10 * 1000) Guard([this] { ClockJumped(); });
    });
    clockWatch_->start();
}

void TFrm_Main::SetRefreshClock(std::function<QDateTime()> now)
{
    clock_ = std::move(now);
    if (clockWatch_) clockWatch_->stop();
}

void TFrm_Main::SetClockWatchMs(int ms)
{
    clockSteady_.restart();
    clockWall_ = clock_();
    clockWatch_->start(ms);
}

void TFrm_Main::ClockJumped()
{
    if (closed_) return;
    // Every wait that was measured on the wall clock is measured again.
    refreshTimer_->stop();
    ScheduleRefresh();
    StartAlerts();
}

bool TFrm_Main::RefreshMayRun() const
{
    return RefreshText.toInt() > 0 && anyGood_ && !closed_ && isVisible() && !isMinimized() &&
           Pnl_Info->isVisible() && !RequestWaiting();
}

void TFrm_Main::ScheduleRefresh()
{
    if (!refreshTimer_) return;
    if (!RefreshMayRun()) return refreshTimer_->stop();
    if (refreshTimer_->isActive()) return; // keeps its pace
    // A fifth of a second past the interval, so that the portal's answers,
    // kept for 5 seconds, have expired and each refresh brings new figures.
    constexpr qint64 kAfterCache = 200;
    const qint64 interval = RefreshText.toLongLong() * 1000 + kAfterCache;
    const QDateTime due = Refresh::Beijing(clock_()).addMSecs(interval);
    // One single shot, to the next moment a refresh could be due.
    const qint64 wait = interval + Refresh::UntilAllowed(due, closingDone_, holiday_);
    refreshTimer_->start(static_cast<int>(std::min<qint64>(wait, 7LL * 24 * 3600 * 1000)));
}

void TFrm_Main::AfterUserRequest()
{
    if (!refreshTimer_ || closed_) return;
    refreshTimer_->stop();
    ScheduleRefresh();
    ScheduleWatch();
}

void TFrm_Main::RefreshTick()
{
    refreshTimer_->stop(); // it has fired, or a test asks at once
    if (!RefreshMayRun()) return ScheduleRefresh();
    const QDateTime now = Refresh::Beijing(clock_());
    if (Refresh::UntilAllowed(now, closingDone_, holiday_) > 0) return ScheduleRefresh();
    // A menu or a dialog of ours is open: not now.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        (HelpWindow && HelpWindow->isVisible()))
        return refreshTimer_->start(RefreshText.toInt() * 1000 + 200);
    if (Refresh::InClosingWindow(now)) closingDone_ = now.date();
    const QSize before = Image1->size();
    refreshing_ = true;
    refreshDropped_ = false;
    bool ok = false;
    try {
        ok = QueryStock(lastGoodCode_, lastGoodKind_, true, before);
    } catch (const std::exception&) { // a chart that is no picture: quietly
        GreyFigures();
    }
    refreshing_ = false;
    const bool dropped = refreshDropped_;
    refreshDropped_ = false;
    if (closed_ || dropped) return; // the user's request has scheduled the next one
    if (ok) {
        // The same size and tone as the chart it replaces.
        if (lastGoodKind_ == Quote::QueryKind::Stock) FadeAfterRequest();
        SetPictureSize(before);
    }
    ScheduleRefresh();
}

bool TFrm_Main::DropRefresh()
{
    if (!refreshing_) return false;
    refreshDropped_ = true;
    ++requestSerial_; // the refresh's wait ends without a word
    return true;
}

void TFrm_Main::GreyFigures()
{
    figuresGrey_ = true;
    for (QLabel* l : Lab) {
        // The desktop's disabled-text colour (the label's own palette may
        // carry the figures' red or green in every group).
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText,
                     QApplication::palette(l).color(QPalette::Disabled, QPalette::WindowText));
        l->setPalette(pal);
    }
}

void TFrm_Main::NoteSessionDate()
{
    NoteSessionDateOf(*WebBrowser1);
}

bool TFrm_Main::NoteSessionDateOf(PageEngine& engine, const char* id)
{
    QDate date;
    try {
        date = QDate::fromString(QString::fromLatin1(engine.GetElementText(id)),
                                 QStringLiteral("yyyy-MM-dd"));
    } catch (const std::exception&) {
        return false; // a portal that does not say: the clock alone decides
    }
    const QDateTime now = Refresh::Beijing(clock_ ? clock_() : QDateTime::currentDateTimeUtc());
    if (!Refresh::NoTradingToday(now, date)) return false;
    holiday_ = now.date();
    return true;
}

void TFrm_Main::onRefreshChoice(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != refreshGroup_) return;
    const QByteArray before = RefreshText;
    RefreshText = item->data().toByteArray();
    WriteChoice(refreshGroup_, before, "Refresh", "Interval", RefreshText,
                [&] { RefreshText = before; });
    refreshTimer_->stop();
    ScheduleRefresh();
}
