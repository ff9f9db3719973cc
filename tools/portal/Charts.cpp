// Charts drawn for the portal: an intraday price line over volume bars, and
// daily candles over volume. No text, so no font is needed in server threads.
#include "Portal.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace Portal
{
namespace
{
// The state must not start at zero: shifting and xoring keep zero at zero, so Next would return 0
// for ever. The remainder by a million gives values from 0 up to, but not including, 1.
struct Walk {
    quint64 s;
    double Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<double>(s % 1000000) / 1000000.0;
    }
};

// Draws just the inner dashed lines, so 8 columns take 7 lines, and then the solid frame over
// their ends. It leaves no brush set, so paths and boxes the callers draw later stay outlines.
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

// One generator supplies the price noise first and the bar heights after it, so an extra draw from
// it shifts everything that follows. The same code and day give the same picture.
QImage Intraday(const QByteArray& code, int day, int w, int h)
{
    const Quote q = MakeQuote(code.mid(2), day);
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect price(40, 10, w - 80, h * 62 / 100);
    // QRect's bottom is its last row, top + height - 1. At height 300 the price box covers rows 10
    // to 195 and the volume box 207 to 289, which leaves 10 rows free below.
    const QRect vol(40, price.bottom() + 12, w - 80, h - price.bottom() - 22);
    Grid(p, price, 8, 4);
    Grid(p, vol, 8, 2);
    // 241 minutes from the previous close to today's price.
    Walk rnd{static_cast<quint64>(qHash(code)) * 2654435761ULL + static_cast<quint64>(day) + 1};
    std::vector<double> pts(241);
    double v = q.prevClose;
    for (int i = 0; i < 241; ++i) {
        const double target = q.prevClose + (q.price - q.prevClose) * i / 240.0;
        // Each minute moves by at most 0.2% of the previous close at random, then 5% of the way
        // back to a straight line towards today's price, so the walk cannot drift far off.
        v += (rnd.Next() - 0.5) * q.prevClose * 0.004 + (target - v) * 0.05;
        pts[static_cast<size_t>(i)] = v;
    }
    // The walk ends near the price but not on it; this makes the last point exact.
    pts.back() = q.price;
    // The previous close sits at mid-height, so the larger distance sets the scale both ways. With
    // close 10, high 10.5 and low 9.8 the span is 0.5 * 1.2 + 0.01 = 0.61. The 0.01 keeps a flat
    // day from dividing by zero.
    const double span =
        std::max(std::abs(q.high - q.prevClose), std::abs(q.low - q.prevClose)) * 1.2 + 0.01;
    auto y = [&](double val) {
        return price.center().y() - (val - q.prevClose) / span * price.height() / 2;
    };
    p.setPen(QPen(QColor(255, 128, 128), 1, Qt::DashLine));
    p.drawLine(price.left(), static_cast<int>(y(q.prevClose)), price.right(),
               static_cast<int>(y(q.prevClose)));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line, avg;
    double sum = 0;
    for (int i = 0; i < 241; ++i) {
        const double x = price.left() + price.width() * i / 240.0;
        sum += pts[static_cast<size_t>(i)];
        if (i == 0) {
            line.moveTo(x, y(pts[0]));
            avg.moveTo(x, y(pts[0]));
        } else {
            line.lineTo(x, y(pts[static_cast<size_t>(i)]));
            avg.lineTo(x, y(sum / (i + 1)));
        }
    }
    p.setPen(QPen(QColor(20, 60, 200), 1.3));
    p.drawPath(line);
    p.setPen(QPen(QColor(230, 170, 0), 1.2));
    p.drawPath(avg);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 241; ++i) {
        const int x = vol.left() + vol.width() * i / 240;
        // The product of two draws favours short bars, with a tall one now and then.
        const int bh = static_cast<int>(rnd.Next() * rnd.Next() * vol.height());
        const bool up = i == 0 || pts[static_cast<size_t>(i)] >= pts[static_cast<size_t>(i - 1)];
        p.setPen(up ? QColor(220, 40, 40) : QColor(0, 150, 60));
        p.drawLine(x, vol.bottom(), x, vol.bottom() - bh);
    }
    return img;
}

QImage KLine(const QByteArray& code, int day, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const QRect price(40, 10, w - 80, h * 62 / 100);
    const QRect vol(40, price.bottom() + 12, w - 80, h - price.bottom() - 22);
    Grid(p, price, 6, 4);
    Grid(p, vol, 6, 2);
    const int n = 60;
    struct Candle {
        double o, c, hi, lo, v;
    };
    std::vector<Candle> cs;
    for (int i = 0; i < n; ++i) {
        // Runs from day - 59 to day, oldest first, which the chaining below relies on.
        const Quote q = MakeQuote(code.mid(2), day - (n - 1 - i));
        cs.push_back({q.open, q.price, q.high, q.low, q.volumeLots});
    }
    // Chain the synthetic days so the candles follow one another.
    double level = cs.front().o;
    for (Candle& c : cs) {
        // Scales a whole day so that it opens where the last one closed: at level 10, a day from
        // 20 to 22 gets k = 0.5 and becomes 10 to 11, and 11 is the next level. Volume is left as
        // it was.
        const double k = level / c.o;
        c.o *= k, c.c *= k, c.hi *= k, c.lo *= k;
        level = c.c;
    }
    double lo = 1e18, hi = -1e18, vmax = 1;
    for (const Candle& c : cs) {
        lo = std::min(lo, c.lo);
        hi = std::max(hi, c.hi);
        vmax = std::max(vmax, c.v);
    }
    auto y = [&](double v) {
        return price.bottom() - (v - lo) / (hi - lo + 1e-9) * (price.height() - 4) - 2;
    };
    const double step = static_cast<double>(price.width()) / n;
    for (int i = 0; i < n; ++i) {
        const Candle& c = cs[static_cast<size_t>(i)];
        const QColor col = c.c >= c.o ? QColor(220, 40, 40) : QColor(0, 150, 60);
        const double x = price.left() + step * (i + 0.5);
        p.setPen(col);
        p.drawLine(QPointF(x, y(c.hi)), QPointF(x, y(c.lo)));
        // At least one pixel high, so a day that closes at its open still shows.
        const QRectF body(x - step * 0.35, y(std::max(c.o, c.c)), step * 0.7,
                          std::max(1.0, std::abs(y(c.o) - y(c.c))));
        p.fillRect(body, c.c >= c.o ? QColor(Qt::white) : col);
        p.drawRect(body);
        const double vh = c.v / vmax * (vol.height() - 2);
        p.fillRect(QRectF(x - step * 0.35, vol.bottom() - vh, step * 0.7, vh), col);
    }
    return img;
}
} // namespace

// Drawing happens outside the lock so that a slow chart does not hold up other threads. Two
// threads may therefore draw the same chart at once; the later one stores an equal picture over
// the first.
QByteArray DrawChart(const QByteArray& code, bool kline, int day, int width, int height)
{
    static std::mutex mutex;
    static std::map<std::tuple<QByteArray, bool, int, int, int>, QByteArray> cache;
    const auto key = std::make_tuple(code, kline, day, width, height);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    const QImage img = kline ? KLine(code, day, width, height) : Intraday(code, day, width, height);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() > 256) cache.clear();
    cache[key] = png;
    return png;
}
} // namespace Portal
