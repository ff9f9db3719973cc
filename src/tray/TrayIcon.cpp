/*
 * Wraps QSystemTrayIcon and turns its activation signals into click, double-click and menu
 * actions. Icon and hint are stored here and pushed to Qt only while active; SetActive(true)
 * pushes both before showing. With OnDblClick set, a press starts the timer and OnClick comes from
 * its tick unless a double click stops it first; without OnDblClick, OnClick comes at once. The
 * timer and Qt's icon are children of this object.
 */
#include "tray/TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

TTrayIcon::TTrayIcon(QObject* owner)
    : QObject(owner), tray_(new QSystemTrayIcon(this)), clickTimer_(new QTimer(this))
{
    clickTimer_->setObjectName(QStringLiteral("ClickTimer"));
    clickTimer_->setSingleShot(false);
    clickTimer_->setInterval(QApplication::doubleClickInterval());
    connect(clickTimer_, &QTimer::timeout, this, &TTrayIcon::ClickTimerTick);
    // Qt reports a double click as Trigger followed by DoubleClick: the first
    // starts the timer, the second stops it.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        switch (r) {
        case QSystemTrayIcon::Trigger:
            LeftButtonDown();
            break;
        case QSystemTrayIcon::DoubleClick:
            LeftDoubleClick();
            break;
        case QSystemTrayIcon::Context:
            RightButtonDown();
            break;
        default:
            break;
        }
    });
}

TTrayIcon::~TTrayIcon()
{
    SetActive(false);
}

void TTrayIcon::Refresh()
{
    tray_->setIcon(icon_.isNull() ? QApplication::windowIcon() : icon_);
    tray_->setToolTip(hint_);
}

void TTrayIcon::SetActive(bool value)
{
    active_ = value;
    if (value) {
        Refresh();
        tray_->show();
    } else {
        tray_->hide();
    }
}

void TTrayIcon::SetHint(const QString& value)
{
    // The limit counts UTF-16 units, so a character outside the basic plane takes two of the 63.
    hint_ = value.left(kMaxHint);
    if (active_) tray_->setToolTip(hint_);
}

void TTrayIcon::SetIcon(const QIcon& value)
{
    icon_ = value;
    if (active_) Refresh();
}

void TTrayIcon::SetPopupMenu(QMenu* menu)
{
    // QPointer forgets the menu when it is destroyed.
    popup_ = menu;
}

bool TTrayIcon::Shown() const
{
    return active_ && QSystemTrayIcon::isSystemTrayAvailable() && tray_->isVisible() &&
           !tray_->geometry().isEmpty();
}

void TTrayIcon::LeftButtonDown()
{
    if (OnDblClick) {
        // A running timer is left alone, so further presses do not put the click off.
        if (!clickTimer_->isActive()) clickTimer_->start();
    } else if (OnClick) {
        OnClick(this);
    }
}

void TTrayIcon::LeftDoubleClick()
{
    clickTimer_->stop();
    if (OnDblClick) OnDblClick(this);
}

void TTrayIcon::RightButtonDown()
{
    if (popup_) {
        popup_->activateWindow();
        popup_->popup(QCursor::pos());
    }
}

void TTrayIcon::ClickTimerTick()
{
    // The timer repeats, so it stops before the handler runs: a handler that opens a dialog would
    // otherwise be called again by the next tick.
    clickTimer_->stop();
    if (OnClick) OnClick(this);
}
