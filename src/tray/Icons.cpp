/*
 * Paints the application icon and the small button pictures with QPainter while the program runs.
 * The notepad is laid out on a grid of 16 units and scaled to the size asked for, while the button
 * glyphs use fixed coordinates on a surface of 16 by 16 pixels. AppPicture hands the notepad out
 * as a plain image, and AppIcon bundles three sizes of it. ButtonIcon prepares a clear pixmap and
 * lets DrawGlyph paint on it. The icon functions use QPixmap, so the application object must exist
 * before they are called.
 */
#include "tray/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{
QImage NotepadPicture(int size)
{
    // size must be positive: a QImage without pixels is null and cannot be painted on.
    QImage pm(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the margin around the sheet would
    // show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Smoothing at 16 pixels would smear the thin lines into grey.
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    // Pixels per grid unit: at 48 pixels s is 3, so the 11 units of the sheet's width become 33
    // pixels. The pens have a floor of one pixel, as 0.75 at size 16 would be too thin.
    const qreal s = size / 16.0;
    // the sheet
    p.setPen(QPen(QColor(70, 70, 70), qMax<qreal>(1.0, s * 0.75)));
    p.setBrush(QColor(255, 255, 250));
    p.drawRect(QRectF(2.5 * s, 1.5 * s, 11 * s, 13.5 * s));
    // the blue binding strip at the top
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    p.drawRect(QRectF(3 * s, 2 * s, 10.5 * s, 2.2 * s));
    // ring holes
    p.setBrush(QColor(230, 230, 230));
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF((4.5 + 2.4 * i) * s, 3.1 * s), 0.6 * s, 0.6 * s);
    // ruled lines
    p.setPen(QPen(QColor(120, 150, 200), qMax<qreal>(1.0, s * 0.6)));
    for (int i = 0; i < 5; ++i) {
        const qreal y = (6.2 + 1.8 * i) * s;
        // The fifth line stops at 9 units instead of 11.5, like the short last line of a
        // paragraph.
        p.drawLine(QPointF(4.5 * s, y), QPointF((i == 4 ? 9 : 11.5) * s, y));
    }
    p.end();
    return pm;
}

// The painter must stand on a clear surface of 16 by 16 units. plain matters to the two index
// glyphs only, since the rest use the dark grey pen anyway.
void DrawGlyph(QPainter& p, Icons::Glyph g, bool plain)
{
    using G = Icons::Glyph;
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(40, 40, 40), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case G::Info: // a small table of figures
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
        p.drawLine(QPointF(5, 11), QPointF(9, 11));
        break;
    case G::HideBar: // an arrow into the right edge
        p.drawLine(QPointF(13.5, 2), QPointF(13.5, 14));
        p.drawLine(QPointF(3, 8), QPointF(11, 8));
        p.drawLine(QPointF(8, 5), QPointF(11, 8));
        p.drawLine(QPointF(8, 11), QPointF(11, 8));
        break;
    case G::Enlarge:
    case G::Reduce: // a magnifier with plus or minus
        p.drawEllipse(QPointF(6.5, 6.5), 4.3, 4.3);
        p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        // Both magnifiers share the horizontal stroke; the upright one turns minus into plus.
        if (g == G::Enlarge) p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
        break;
    case G::Refresh: {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 to 340 degrees, and the arrow head sits at its 60 degree end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(10.5, 1.5);
        head.lineTo(13.8, 3.8);
        head.lineTo(10.0, 5.5);
        p.setBrush(QColor(40, 40, 40));
        p.drawPath(head);
        break;
    }
    case G::Picture: // a framed mountain
        p.drawRect(QRectF(1.5, 3.5, 13, 10));
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(7, 7), QPointF(9.5, 10), QPointF(11, 8.5),
                                  QPointF(13.5, 12)}));
        p.drawEllipse(QPointF(11.5, 6), 1, 1);
        break;
    case G::Shanghai:
    case G::Shenzhen: { // a rising or wavy index line
        if (!plain)
            p.setPen(QPen(g == G::Shanghai ? QColor(200, 30, 30) : QColor(20, 120, 40), 1.6));
        if (g == G::Shanghai)
            p.drawPolyline(QPolygonF(
                {QPointF(2, 12), QPointF(5, 9), QPointF(8, 10), QPointF(11, 5), QPointF(14, 3)}));
        else
            p.drawPolyline(QPolygonF(
                {QPointF(2, 6), QPointF(5, 10), QPointF(8, 5), QPointF(11, 9), QPointF(14, 4)}));
        // Back to the dark pen, so that the base line is grey in both modes.
        p.setPen(pen);
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        break;
    }
    case G::Mail:
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
        break;
    case G::Quit: // a door with an arrow
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(11.5, 5.5), QPointF(14, 8));
        p.drawLine(QPointF(11.5, 10.5), QPointF(14, 8));
        break;
    }
}
} // namespace

namespace Icons
{
QImage AppPicture(int size)
{
    return NotepadPicture(size);
}

QIcon AppIcon()
{
    static const QIcon icon = [] { // drawn once, whoever asks
        QIcon i;
        for (int s : {16, 32, 48})
            i.addPixmap(QPixmap::fromImage(NotepadPicture(s)));
        return i;
    }();
    return icon;
}

QIcon ButtonIcon(Glyph glyph, bool plain)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawGlyph(p, glyph, plain);
    // Painting has to end before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pm);
}
} // namespace Icons
