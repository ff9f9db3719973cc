#include "widgets/WindowFrame.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace WindowFrame
{
void WhenKnown(QWidget* window, std::function<void(const QRect&)> then)
{
    QPointer<QWidget> w(window);
    auto tries = std::make_shared<int>(0);
    auto* timer = new QTimer(window);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, window, [w, tries, timer, then] {
        if (!w) return;
        const QRect frame = w->frameGeometry();
        ++*tries;
        if (frame.size() != w->size() || *tries >= 500) {
            timer->stop();
            timer->deleteLater();
            if (frame.size() != w->size()) then(frame);
            return;
        }
        // A second without a frame: the inside for now. A window manager on
        // a loaded machine may still put one on: the watch goes on.
        if (*tries == 50) then(frame);
    });
    timer->start();
}

void CentreOnScreen(QWidget* window)
{
    QScreen* s = window->screen();
    if (!s) return;
    const QRect area = s->geometry();
    const QSize outer = window->frameGeometry().size();
    window->move(area.topLeft() +
                 QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2));
}
void KeepOnScreen(QWidget* window)
{
    QScreen* s = window->screen();
    if (!s) return;
    QRect area = s->availableGeometry();
    // At a fractional scale the work area in Qt's units may be rounded up
    // by part of a unit; one unit less keeps the last row of pixels on it.
    const qreal dpr = s->devicePixelRatio();
    if (dpr != std::floor(dpr)) area.adjust(0, 0, -1, -1);
    QRect frame = window->frameGeometry();
    const QSize extra = frame.size() - window->size();
    const QSize fits = frame.size().boundedTo(area.size());
    if (fits != frame.size()) {
        // resize() takes the inside size: a frame 760 high around a window 720 high, on an area
        // 728 high, gives 728 - 40 = 688.
        window->resize(fits - extra);
        frame.setSize(fits);
    }
    // QRect::right() is left + width - 1, hence the + 1. The frame fits the area by now, so the
    // upper bound is not below the lower.
    const int x = qBound(area.left(), frame.left(), area.right() + 1 - frame.width());
    const int y = qBound(area.top(), frame.top(), area.bottom() + 1 - frame.height());
    if (x != frame.left() || y != frame.top()) window->move(x, y);
}
} // namespace WindowFrame
