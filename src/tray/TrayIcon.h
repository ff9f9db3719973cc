#pragma once
// The notification-area icon. A single left press waits the double-click time
// before it counts as a click, so a double click reports only OnDblClick.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    using Event = std::function<void(QObject* sender)>;
    static constexpr int kMaxHint = 63;

    explicit TTrayIcon(QObject* owner);
    ~TTrayIcon() override; // removes the icon

    bool Active() const { return active_; }
    void SetActive(bool value);
    QString Hint() const { return hint_; }
    void SetHint(const QString& value);
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& value);
    QMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(QMenu* menu);
    QTimer* ClickTimer() const { return clickTimer_; }
    // Qt's own icon, whose activated() signal the clicks come through.
    QSystemTrayIcon* SystemIcon() const { return tray_; }

    Event OnClick;
    Event OnDblClick;

    // True while the desktop shows the icon.
    bool Shown() const;

    // The mouse over the icon, as the desktop reports it.
    void LeftButtonDown();
    void LeftDoubleClick();
    void RightButtonDown();

private:
    void ClickTimerTick();
    void Refresh();

    QSystemTrayIcon* tray_;
    QTimer* clickTimer_;
    QPointer<QMenu> popup_;
    QIcon icon_;
    QString hint_;
    bool active_ = false;
};
