#include "portal/ChartDraw.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Portal
{
namespace
{
const QColor kUp(220, 40, 40), kDown(0, 150, 60);

void Grid(QPainter& p, const QRect& r, int cols, int rows)
{
    p.setPen(QPen(QColor(220, 220, 220), 1, Qt::DashLine));
    for (int i = 1; i < cols; ++i)
        p.drawLine(r.left() + r.width() * i / cols, r.top(), r.left() + r.width() * i / cols,
                   r.bottom());
    for (int i = 1; i < rows; ++i)
        p.drawLine(r.left(), r.top() + r.height() * i / rows, r.right(),
                   r.top() + r.height() * i / rows);
    p.setPen(QColor(160, 160, 160));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

QByteArray Png(const QImage& img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// Minutes since 09:30 on the 240-minute trading clock (lunch removed).
int SessionMinute(int hhmm)
{
    const int m = hhmm / 100 * 60 + hhmm % 100;
    if (m <= 11 * 60 + 30) return std::max(0, m - (9 * 60 + 30));
    if (m < 13 * 60) return 120;
    return std::min(240, 120 + m - 13 * 60);
}

struct Panes {
    QRect price, volume;
};
// The price pane over the volume pane, each with its grid drawn.
Panes Layout(QPainter& p, int w, int h, int columns)
{
    const QRect price(40, 10, w - 80, h * 62 / 100);
    const Panes pane{price, QRect(40, price.bottom() + 12, w - 80, h - price.bottom() - 22)};
    Grid(p, pane.price, columns, 4);
    Grid(p, pane.volume, columns, 2);
    return pane;
}
} // namespace

QByteArray DrawIntraday(const MinuteSeries& s, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const Panes pane = Layout(p, w, h, 8);
    const double ref =
        s.prevClose ? *s.prevClose : (s.points.empty() ? 1.0 : s.points.front().price);
    double span = 0, vmax = 0;
    for (const MinutePoint& m : s.points) {
        span = std::max({span, std::abs(m.price - ref), std::abs(m.average - ref)});
        vmax = std::max(vmax, m.volume);
    }
    span = span * 1.15 + std::max(ref * 0.002, 0.005);
    auto y = [&](double v) {
        return pane.price.center().y() - (v - ref) / span * pane.price.height() / 2.0;
    };
    auto x = [&](int hhmm) {
        return pane.price.left() + pane.price.width() * SessionMinute(hhmm) / 240.0;
    };
    // Every mark stays in its pane, whatever the figures.
    p.setClipRect(pane.price);
    p.setPen(QPen(QColor(255, 128, 128), 1, Qt::DashLine));
    p.drawLine(QPointF(pane.price.left(), y(ref)), QPointF(pane.price.right(), y(ref)));
    if (!s.points.empty()) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath line, avg;
        line.moveTo(x(s.points[0].hhmm), y(s.points[0].price));
        avg.moveTo(x(s.points[0].hhmm), y(s.points[0].average));
        for (const MinutePoint& m : s.points) {
            line.lineTo(x(m.hhmm), y(m.price));
            avg.lineTo(x(m.hhmm), y(m.average));
        }
        p.setPen(QPen(QColor(20, 60, 200), 1.3));
        p.drawPath(line);
        p.setPen(QPen(QColor(230, 170, 0), 1.2));
        p.drawPath(avg);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setClipRect(pane.volume);
        double last = ref;
        for (const MinutePoint& m : s.points) {
            const int bx = pane.volume.left() + pane.volume.width() * SessionMinute(m.hhmm) / 240;
            const int bh =
                vmax > 0 ? static_cast<int>(m.volume / vmax * (pane.volume.height() - 2)) : 0;
            p.setPen(m.price >= last ? kUp : kDown);
            p.drawLine(bx, pane.volume.bottom(), bx, pane.volume.bottom() - bh);
            last = m.price;
        }
    }
    p.end();
    return Png(img);
}

QByteArray DrawDaily(const std::vector<DailyRow>& all, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const Panes pane = Layout(p, w, h, 6);
    const size_t first = all.size() > kDailySessions ? all.size() - kDailySessions : 0;
    const std::vector<DailyRow> rows(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    if (!rows.empty()) {
        double lo = rows[0].low, hi = rows[0].high, vmax = 0;
        for (const DailyRow& r : rows) {
            lo = std::min(lo, r.low);
            hi = std::max(hi, r.high);
            vmax = std::max(vmax, r.volume);
        }
        auto y = [&](double v) {
            return pane.price.bottom() - (v - lo) / (hi - lo + 1e-9) * (pane.price.height() - 4) -
                   2;
        };
        const double step = static_cast<double>(pane.price.width()) / kDailySessions;
        const double left =
            pane.price.left() +
            step * static_cast<double>(kDailySessions - static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const DailyRow& c = rows[i];
            const bool up = c.close >= c.open;
            const QColor col = up ? kUp : kDown;
            const double cx = left + step * (static_cast<double>(i) + 0.5);
            p.setPen(col);
            p.setClipRect(pane.price); // every mark stays in its pane
            p.drawLine(QPointF(cx, y(c.high)), QPointF(cx, y(c.low)));
            const QRectF body(cx - step * 0.35, y(std::max(c.open, c.close)), step * 0.7,
                              std::max(1.0, std::abs(y(c.open) - y(c.close))));
            p.fillRect(body, up ? QColor(Qt::white) : col);
            p.drawRect(body);
            p.setClipRect(pane.volume);
            const double vh = vmax > 0 ? c.volume / vmax * (pane.volume.height() - 2) : 0;
            p.fillRect(QRectF(cx - step * 0.35, pane.volume.bottom() - vh, step * 0.7, vh), col);
        }
    }
    p.end();
    return Png(img);
}
} // namespace Portal
