#include "chart/ImageBox.h"

#include <QMouseEvent>
#include <QPainter>

TImageBox::TImageBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImageBox::SetPicture(const QImage& picture)
{
    picture_ = picture;
    if (autoSize_ && !picture_.isNull()) resize(NaturalSize());
    update();
}

QSize TImageBox::NaturalSize() const
{
    // A picture drawn for a denser screen counts in units, not pixels.
    return picture_.deviceIndependentSize().toSize();
}

void TImageBox::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull()) resize(NaturalSize());
}

void TImageBox::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void TImageBox::paintEvent(QPaintEvent* event)
{
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setClipRegion(event->region());
    if (stretch_) {
        // The raster engine scales span by span into the exposed area; no
        // bitmap of the shown size is ever made. A picture of as many pixels
        // as the screen shows is drawn as it is; any other is smoothed.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), picture_, QRectF(picture_.rect()));
    }
    else
        p.drawImage(0, 0, picture_);
}

void TImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
