#pragma once
// The quote column: a panel that keeps its bottom-right anchored child (the
// "隐藏" button) at the same distance from its right and bottom edges.
#include <QFrame>
#include <QResizeEvent>

class InfoPanel : public QFrame
{
public:
    using QFrame::QFrame;
    QWidget* anchored = nullptr;
    int rightGap = 0, bottomGap = 0;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QFrame::resizeEvent(e);
        if (anchored)
            anchored->move(width() - rightGap - anchored->width(),
                           height() - bottomGap - anchored->height());
    }
};
