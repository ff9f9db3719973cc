// The automatic refresh as the window sees it: the session keeps its
// schedule; the window says when somebody looks, when a menu or dialog of
// ours is open, and runs the quiet request itself.
#include "chart/ImageBox.h"
#include "editor/Help.h"
#include "frame/EventHook.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

void TFrm_Main::WatchForRefresh()
{
    Session::QuoteSession::RefreshHooks hooks;
    hooks.looked = [this] {
        return !closed_ && isVisible() && !isMinimized() && Pnl_Info->isVisible();
    };
    hooks.busy = [this] {
        return QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
               (HelpWindow && HelpWindow->isVisible());
    };
    hooks.run = [this](const QByteArray& code, Quote::QueryKind kind) {
        const QSize before = Image1->size();
        bool ok = false;
        try {
            ok = QueryStock(code, kind, true, before);
        } catch (const std::exception&) { // a chart that is no picture: quietly
            GreyFigures();
        }
        if (ok && !closed_ && !quotes_->RefreshDropped()) {
            // The same size and tone as the chart it replaces.
            if (kind == Quote::QueryKind::Stock) FadeAfterRequest();
            SetPictureSize(before);
        }
        return ok;
    };
    quotes_->SetRefreshHooks(std::move(hooks));
    // Shown, hidden, minimised, F1: each may start or stop the timer.
    auto* hook = new EventHook(this, [this](QObject*, QEvent* e) {
        // The window manager may settle a restore only when it activates us.
        const QEvent::Type t = e->type();
        if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::WindowStateChange ||
            t == QEvent::WindowActivate || t == QEvent::ActivationChange)
            QTimer::singleShot(0, this, [this] { quotes_->ScheduleRefresh(); });
        return false;
    });
    hook->Watch(this);
    hook->Watch(Pnl_Info);
}

void TFrm_Main::AfterUserRequest()
{
    if (closed_) return;
    quotes_->AfterUserRequest();
    ScheduleWatch();
}

bool TFrm_Main::DropRefresh()
{
    return quotes_->DropRefresh();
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

void TFrm_Main::onRefreshChoice(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != refreshGroup_) return;
    const QByteArray before = QByteArray::number(quotes_->RefreshSeconds());
    const QByteArray chosen = item->data().toByteArray();
    quotes_->SetRefreshSeconds(chosen.toInt());
    WriteChoice(refreshGroup_, before, "Refresh", "Interval", chosen,
                [&] { quotes_->SetRefreshSeconds(before.toInt()); });
    quotes_->RefreshTimer()->stop();
    quotes_->ScheduleRefresh();
}
