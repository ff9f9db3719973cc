#pragma once
// Lets a subsystem handle events of objects it does not own (the text area's
// drops, the code box's Enter, keys while a popup holds the keyboard): the
// hook runs a function on every event of the objects it watches and goes
// with its owner.
#include <QObject>

#include <functional>
#include <utility>

class EventHook final : public QObject
{
public:
    // Returns true when the event is done with and goes no further.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    EventHook(QObject* owner, Handler handler) : QObject(owner), handler_(std::move(handler)) {}
    void Watch(QObject* target) { target->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    Handler handler_;
};
