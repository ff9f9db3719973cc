#include "widgets/WindowFrame.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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
        if (frame.size() != w->size() || ++*tries >= 50) {
            timer->stop();
            timer->deleteLater();
            then(frame);
        }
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
} // namespace WindowFrame
