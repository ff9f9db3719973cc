// The main window's side of the tray: minimising leaves only the icon, and
// the icon's double click or menu brings the window back.
#include "frame/Main.h"
#include "platform/Activate.h"
#include "session/AlertMonitor.h"
#include "tray/TrayIcon.h"

#include "editor/Help.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

bool TFrm_Main::TrayUsable() const
{
    return TrayIcon && TrayIcon->Shown();
}

void TFrm_Main::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        Guard([this] { AppMinimize(); });
}

void TFrm_Main::AppMinimize()
{
    // Without a notification area the window stays minimised the usual way,
    // with its taskbar entry: hiding it would leave the user's text reachable
    // by nothing but the quit key.
    if (!TrayUsable()) return;
    // Hiding inside the state change confuses some window managers; do it
    // once the event has been handled.
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized()) return;
        // Every window of ours goes with it, as an application's minimise
        // does: Help, About, a file dialog or a message box left on screen
        // would give the program away. Their own state is left alone (a
        // dialog keeps running); only their windows are taken off.
        trayHidden_.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || !w->windowHandle() ||
                !w->windowHandle()->isVisible())
                continue;
            if (!qobject_cast<QDialog*>(w) && w != HelpWindow) continue;
            Activate::Withdraw(w);
            trayHidden_ << w;
        }
        hide();
        watchTimer_->stop();
        // The tray's tip, when wanted, comes with the quiet check.
        if (WatchTipWanted()) monitor_->Start();
    });
}

void TFrm_Main::TrayIconDoubleClick()
{
    N14->trigger();
}

void TFrm_Main::N14Click()
{
    const bool wasHidden = !isVisible();
    if (wasHidden) Activate::ForgetMinimised(this);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    monitor_->Schedule();
    if (wasHidden && WatchShown()) WatchRequest(); // the note's figures are old
    // The other windows come back once this one is on screen again: mapped
    // before it, a dialog can make the window manager minimise it anew.
    const QList<QPointer<QWidget>> others = trayHidden_;
    trayHidden_.clear();
    if (!others.isEmpty())
        QTimer::singleShot(150, this, [this, others] {
            for (const QPointer<QWidget>& w : others)
                if (w && w->isVisible()) Activate::Reinstate(w);
            if (QWidget* modal = QApplication::activeModalWidget())
                Activate::BringToFront(modal);
            else if (HelpWindow && HelpWindow->isVisible())
                Activate::BringToFront(HelpWindow);
            // Should the manager still have minimised the window, undo that once.
            QTimer::singleShot(300, this, [this] {
                if (isMinimized() || !isVisible()) {
                    setWindowState(windowState() & ~Qt::WindowMinimized);
                    show();
                }
            });
        });
    // A dialog that was open comes back on top of the window, and so does
    // Help: in front of the window, as it was before the minimise.
    QPointer<QWidget> target = QApplication::activeModalWidget();
    if (!target && HelpWindow && others.contains(QPointer<QWidget>(HelpWindow.data())))
        target = HelpWindow.data();
    if (!target) target = this;
    Activate::BringToFront(target);
    // A window manager ignores activating a window it has not mapped yet;
    // ask again once the window is back on screen (the later asks also
    // raise Help above the window the manager raised when it mapped it).
    if (!wasHidden) return;
    for (int ms : {100, 300, 700})
        QTimer::singleShot(ms, this, [target] {
            if (target && target->isVisible()) Activate::BringToFront(target);
        });
    // Then, every 100 ms for 5 s: a window manager that maps the window
    // minimised (with a state left from before) has it minimised again
    // before it was ever on screen, which no user can have asked for: that
    // is undone, once. From 0.8 s on, while no window of ours has the focus
    // (a loaded manager may map it late), the focus is asked again; never
    // once one had it, so that a window the user chose meanwhile keeps it.
    auto* retry = new QTimer(this);
    retry->setInterval(100);
    struct Restore {
        int tries = 0;
        bool seen = false, undone = false;
    };
    auto watch = std::make_shared<Restore>();
    connect(retry, &QTimer::timeout, this, [this, retry, target, watch] {
        const bool shown = isVisible() && !isMinimized();
        watch->seen = watch->seen || (shown && windowHandle() && windowHandle()->isExposed());
        if (!watch->seen && !shown && !watch->undone && !closed_) {
            watch->undone = true;
            Activate::ForgetMinimised(this);
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            Activate::BringToFront(this);
        }
        const bool focused = watch->seen && QApplication::activeWindow();
        if (closed_ || !target || focused || ++watch->tries > 50) {
            retry->stop();
            retry->deleteLater();
            return;
        }
        if (watch->tries >= 8 && watch->seen && target->isVisible() && target->windowHandle() &&
            target->windowHandle()->isExposed())
            Activate::BringToFront(target);
    });
    retry->start();
}
