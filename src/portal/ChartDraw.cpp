#include "portal/ChartDraw.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QtMath>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>
#include <cmath>

namespace Portal
{
namespace
{
// Marks: every R+G+B below 383, so black and white keeps them.
const QColor kUp(220, 40, 40), kDown(0, 150, 60), kText(0, 0, 0);
// Text and lines are drawn solid, without anti-aliasing: every pixel of a
// stroke is its full colour, so the threshold of black and white keeps the
// thin stem of "+", the zeros and the legend whole. The red and green of
// labels are darker than the candles' for reading at 11 px.
const QColor kUpText(170, 0, 0), kDownText(0, 100, 0);
const QColor kPriceLine(20, 60, 200), kAverageLine(170, 110, 0), kCloseLine(110, 110, 110);
// The three averages differ in colour and in stroke (solid, dashed,
// dotted), so that black and white tells them apart as well.
const QColor kMa[3] = {QColor(200, 120, 0), QColor(30, 90, 200), QColor(150, 0, 150)};
const Qt::PenStyle kMaStroke[3] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
// Grid and background: 383 or more, so black and white drops them.
const QColor kGrid(225, 225, 225), kFrame(170, 170, 170);

constexpr int kTimeBand = 17;     // under the price pane, for the clock or the months
constexpr int kIntradaySide = 52; // the scales left and right of the intraday panes
constexpr int kLegendStroke = 14; // the sample of an average's line in the legend

QFont LabelFont()
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(11);
    f.setStyleStrategy(QFont::NoAntialias);
    // Stems on whole pixels.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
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

QString Price(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

void Grid(QPainter& p, const QRect& r, int cols, int rows)
{
    p.setPen(QPen(kGrid, 1, Qt::DotLine));
    for (int i = 1; i < cols; ++i) {
        const int x = r.left() + (r.width() - 1) * i / cols;
        p.drawLine(x, r.top(), x, r.bottom());
    }
    for (int i = 1; i < rows; ++i) {
        const int y = r.top() + (r.height() - 1) * i / rows;
        p.drawLine(r.left(), y, r.right(), y);
    }
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Text in a box, aligned, kept inside the picture.
void Label(QPainter& p, QRect box, Qt::Alignment align, const QString& text, const QColor& colour)
{
    // In the picture's own units: a picture drawn for a denser screen has
    // more pixels than units.
    const qreal ratio = p.device()->devicePixelRatio();
    const QRect inside(0, 0, qFloor(p.device()->width() / ratio),
                       qFloor(p.device()->height() / ratio));
    if (box.top() < 0) box.moveTop(0);
    if (box.bottom() > inside.bottom()) box.moveBottom(inside.bottom());
    if (box.left() < 0) box.moveLeft(0);
    if (box.right() > inside.right()) box.moveRight(inside.right());
    p.setPen(colour);
    p.drawText(box, static_cast<int>(align | Qt::TextSingleLine), text);
}

// The labels' font, solid text.
void Begin(QPainter& p)
{
    p.setFont(LabelFont());
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

QImage Blank(int w, int h, qreal ratio, QPainter& p)
{
    // w x h units, ratio pixels to the unit: the same layout, drawn finer.
    QImage img(qCeil(w * ratio), qCeil(h * ratio), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    p.begin(&img);
    Begin(p);
    return img;
}

double Ma(const std::vector<DailyRow>& rows, size_t end, int n)
{
    double sum = 0;
    for (size_t i = end + 1 - static_cast<size_t>(n); i <= end; ++i)
        sum += rows[i].close;
    return sum / n;
}
} // namespace

QString ChartLots(double v)
{
    if (v < 1e4) return QString::number(v, 'f', 0);
    if (v < 99995e1) return QString::number(v / 1e4, 'f', 2) + QStringLiteral("万");
    if (v < 99995e3) return QString::number(v / 1e4, 'f', 0) + QStringLiteral("万");
    if (v < 99995e5) return QString::number(v / 1e8, 'f', 2) + QStringLiteral("亿");
    return QString::number(v / 1e8, 'f', 0) + QStringLiteral("亿");
}

ChartPanes IntradayPanes(int w, int h)
{
    const int volume = std::max(8, h * 86 / 300);
    const int price = std::max(8, h - 8 - kTimeBand - volume - 8);
    const QRect p(kIntradaySide, 8, std::max(8, w - 2 * kIntradaySide),
                  price | 1); // odd: a middle row
    return {p, QRect(p.left(), p.bottom() + 1 + kTimeBand, p.width(), volume)};
}

ChartPanes DailyPanes(int w, int h)
{
    const int volume = std::max(8, h * 86 / 300);
    const int top = 22; // the legend line above
    const int price = std::max(8, h - top - kTimeBand - volume - 8);
    const QRect p(6, top, std::max(8, w - 6 - kIntradaySide), price);
    return {p, QRect(p.left(), p.bottom() + 1 + kTimeBand, p.width(), volume)};
}

std::vector<double> RoundLevels(double low, double high)
{
    std::vector<double> levels;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) return levels;
    // Levels from the round value at or below low to the one at or above
    // high: the smallest step of 1, 2 or 5 x 10^n that needs at most 5.
    double step = std::pow(10.0, std::floor(std::log10((high - low) / 5)));
    auto count = [&](double s) {
        return static_cast<int>(
                   std::lround(std::ceil(high / s - 1e-9) - std::floor(low / s + 1e-9))) +
               1;
    };
    for (int i = 0; count(step) > 5 && i < 60; ++i)
        step *= (i % 3 == 1) ? 2.5 : 2; // 1 -> 2 -> 5 -> 10 ...
    const double from = std::floor(low / step + 1e-9), to = std::ceil(high / step - 1e-9);
    for (double k = from; k <= to; ++k)
        levels.push_back(k * step);
    return levels;
}

QByteArray DrawIntraday(const MinuteSeries& s, int w, int h, int decimals, qreal ratio)
{
    QPainter p;
    QImage img = Blank(w, h, ratio, p);
    PaintIntraday(p, s, w, h, decimals);
    p.end();
    return Png(img);
}

void PaintIntraday(QPainter& p, const MinuteSeries& s, int w, int h, int decimals)
{
    Begin(p);
    const ChartPanes pane = IntradayPanes(w, h);
    Grid(p, pane.price, 4, 4);
    Grid(p, pane.volume, 4, 2);
    const double close = s.prevClose && *s.prevClose > 0
                             ? *s.prevClose
                             : (s.points.empty() ? 1.0 : s.points.front().price);
    // Symmetric around the previous close, wide enough for every point.
    double span = close * 0.005;
    double vmax = 0;
    for (const MinutePoint& m : s.points) {
        span = std::max({span, std::abs(m.price - close), std::abs(m.average - close)});
        vmax = std::max(vmax, m.volume);
    }
    // Half the span a whole number of price steps (cents, or tenths of a
    // cent for funds and bonds), so that the five price labels (the close,
    // +-half, +-span) never repeat, however quiet the stock.
    const double steps = std::pow(10.0, decimals) / 2;
    span = std::ceil(span * 1.04 * steps - 1e-6) / steps;
    const double top = pane.price.top(), rows = pane.price.height() - 1;
    auto y = [&](double v) { return top + (close + span - v) / (2 * span) * rows; };
    auto x = [&](int hhmm) {
        return pane.price.left() + (pane.price.width() - 1) * SessionMinute(hhmm) / 240.0;
    };

    // Five rows: the price left, the change from the close right.
    const QFontMetrics fm(p.font());
    for (int i = 0; i < 5; ++i) {
        const double v = close + span * (2 - i) / 2.0;
        const int row = pane.price.top() + static_cast<int>(std::lround(rows * i / 4.0));
        const QColor c = i < 2 ? kUpText : i > 2 ? kDownText : kText;
        const double pct = (v - close) / close * 100;
        QString percent = QString::number(std::abs(pct), 'f', 2) + QLatin1Char('%');
        if (i < 2) percent.prepend(QLatin1Char('+'));
        if (i > 2) percent.prepend(QChar(0x2212));
        const int half = fm.height() / 2;
        Label(p, QRect(0, row - half, pane.price.left() - 4, fm.height()),
              Qt::AlignRight | Qt::AlignVCenter, Price(v, decimals), c);
        Label(p, QRect(pane.price.right() + 4, row - half, w - pane.price.right() - 4, fm.height()),
              Qt::AlignLeft | Qt::AlignVCenter, percent, c);
    }
    // The clock under the price pane.
    const struct {
        int hhmm;
        const char* text;
        Qt::Alignment align;
    } clock[] = {{930, "09:30", Qt::AlignLeft},
                 {1030, "10:30", Qt::AlignHCenter},
                 {1130, "11:30/13:00", Qt::AlignHCenter},
                 {1400, "14:00", Qt::AlignHCenter},
                 {1500, "15:00", Qt::AlignRight}};
    for (const auto& c : clock) {
        const int cx = static_cast<int>(std::lround(x(c.hhmm)));
        const int tw = fm.horizontalAdvance(QString::fromLatin1(c.text));
        const int left = c.align == Qt::AlignLeft    ? cx
                         : c.align == Qt::AlignRight ? cx - tw
                                                     : cx - tw / 2;
        Label(p, QRect(left, pane.price.bottom() + 2, tw + 1, kTimeBand - 2),
              Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(c.text), kText);
    }

    // Every mark stays in its pane, whatever the figures.
    p.setClipRect(pane.price);
    const int closeRow = pane.price.top() + static_cast<int>(rows / 2);
    p.setPen(QPen(kCloseLine, 1, Qt::DashLine));
    p.drawLine(pane.price.left(), closeRow, pane.price.right(), closeRow);
    if (!s.points.empty()) {
        QPainterPath line, avg;
        line.moveTo(x(s.points[0].hhmm), y(s.points[0].price));
        avg.moveTo(x(s.points[0].hhmm), y(s.points[0].average));
        for (const MinutePoint& m : s.points) {
            line.lineTo(x(m.hhmm), y(m.price));
            avg.lineTo(x(m.hhmm), y(m.average));
        }
        // The average dashed and darker: apart from the price in colour and
        // in black and white alike.
        p.setPen(QPen(kAverageLine, 0, Qt::DashLine));
        p.drawPath(avg);
        p.setPen(QPen(kPriceLine, 0));
        p.drawPath(line);

        // A bar is red when the minute's price rose, green when it fell; an
        // unchanged minute keeps the colour of the last change (a stock
        // sealed at its limit down stays green).
        p.setClipRect(pane.volume);
        double last = close;
        bool up = true;
        for (const MinutePoint& m : s.points) {
            const int bx =
                pane.volume.left() + (pane.volume.width() - 1) * SessionMinute(m.hhmm) / 240;
            const int bh =
                vmax > 0 ? static_cast<int>(m.volume / vmax * (pane.volume.height() - 2)) : 0;
            if (m.price != last) up = m.price > last;
            p.setPen(up ? kUp : kDown);
            if (bh > 0) p.drawLine(bx, pane.volume.bottom() - 1, bx, pane.volume.bottom() - bh);
            last = m.price;
        }
        p.setClipping(false);
        if (vmax > 0)
            Label(p, QRect(0, pane.volume.top() - 1, pane.volume.left() - 4, fm.height()),
                  Qt::AlignRight | Qt::AlignTop, ChartLots(vmax), kText);
    }
}

QString DailyLegend(const std::vector<DailyRow>& rows, int decimals)
{
    QStringList parts;
    for (int n : {5, 10, 20})
        if (rows.size() >= static_cast<size_t>(n))
            parts << QStringLiteral("MA%1 %2").arg(n).arg(
                Price(Ma(rows, rows.size() - 1, n), decimals));
    return parts.join(QStringLiteral("  "));
}

QByteArray DrawDaily(const std::vector<DailyRow>& all, int w, int h, int decimals,
                     qreal ratio)
{
    QPainter p;
    QImage img = Blank(w, h, ratio, p);
    const ChartPanes pane = DailyPanes(w, h);
    Grid(p, pane.volume, 6, 2);
    const QFontMetrics fm(p.font());
    const size_t first = all.size() > kDailySessions ? all.size() - kDailySessions : 0;
    if (all.empty()) {
        Grid(p, pane.price, 6, 4);
        p.end();
        return Png(img);
    }
    double lo = all[first].low, hi = all[first].high, vmax = 0;
    size_t hiAt = first, loAt = first;
    for (size_t i = first; i < all.size(); ++i) {
        if (all[i].low < lo) lo = all[i].low, loAt = i;
        if (all[i].high > hi) hi = all[i].high, hiAt = i;
        vmax = std::max(vmax, all[i].volume);
    }
    // The pane spans round levels around the sessions' range, with room
    // above the highest high and below the lowest low for their values.
    const std::vector<double> levels =
        RoundLevels(std::max(0.0, lo - (hi - lo) * 0.08), hi + (hi - lo) * 0.08);
    const double top = levels.size() > 1 ? levels.back() : hi * 1.01;
    const double bottom = levels.size() > 1 ? levels.front() : lo * 0.99;
    auto y = [&](double v) {
        return pane.price.top() + (top - v) / (top - bottom) * (pane.price.height() - 1);
    };
    // The levels on the right, as the grid's rows.
    for (double v : levels) {
        const int row = static_cast<int>(std::lround(y(v)));
        p.setPen(QPen(kGrid, 1, Qt::DotLine));
        p.drawLine(pane.price.left(), row, pane.price.right(), row);
        Label(p,
              QRect(pane.price.right() + 4, row - fm.height() / 2, w - pane.price.right() - 4,
                    fm.height()),
              Qt::AlignLeft | Qt::AlignVCenter, Price(v, decimals), kText);
    }
    Grid(p, pane.price, 6, 1);

    const double step = static_cast<double>(pane.price.width()) / kDailySessions;
    const double left =
        pane.price.left() + step * static_cast<double>(kDailySessions - (all.size() - first));
    auto cx = [&](size_t i) { return left + step * (static_cast<double>(i - first) + 0.5); };

    // Month labels under the first session of each month.
    int freeFrom = 0;
    for (size_t i = first; i < all.size(); ++i) {
        if (i > 0 && all[i - 1].date.month() == all[i].date.month()) continue;
        if (i == first && first == 0) continue; // the series may start mid-month
        const QString text = all[i].date.toString(QStringLiteral("yyyy-MM"));
        const int tx = static_cast<int>(std::lround(cx(i)));
        const int tw = fm.horizontalAdvance(text);
        if (tx < freeFrom || tx + tw > w) continue; // never over another label
        p.setPen(QPen(kGrid, 1, Qt::DotLine));
        p.drawLine(tx, pane.price.top() + 1, tx, pane.price.bottom() - 1);
        Label(p, QRect(tx, pane.price.bottom() + 2, tw + 1, kTimeBand - 2),
              Qt::AlignLeft | Qt::AlignVCenter, text, kText);
        freeFrom = tx + tw + 6;
    }

    p.setClipRect(pane.price); // every mark stays in its pane
    for (size_t i = first; i < all.size(); ++i) {
        const DailyRow& c = all[i];
        const bool up = c.close >= c.open;
        const QColor col = up ? kUp : kDown;
        const double x = cx(i);
        p.setPen(col);
        const double bodyTop = y(std::max(c.open, c.close)),
                     bodyBottom = y(std::min(c.open, c.close));
        p.drawLine(QPointF(x, y(c.high)), QPointF(x, bodyTop));
        p.drawLine(QPointF(x, bodyBottom), QPointF(x, y(c.low)));
        const QRectF body(x - step * 0.35, bodyTop, step * 0.7,
                          std::max(1.0, bodyBottom - bodyTop));
        p.fillRect(body, up ? QColor(Qt::white) : col);
        p.drawRect(body);
    }
    // The moving averages over every row given, drawn for the shown ones.
    const int spans[3] = {5, 10, 20};
    for (int k = 0; k < 3; ++k) {
        QPainterPath path;
        bool started = false;
        for (size_t i = first; i < all.size(); ++i) {
            if (i + 1 < static_cast<size_t>(spans[k])) continue;
            const QPointF pt(cx(i), y(Ma(all, i, spans[k])));
            started ? path.lineTo(pt) : path.moveTo(pt);
            started = true;
        }
        p.setPen(QPen(kMa[k], 0, kMaStroke[k]));
        p.drawPath(path);
    }
    p.setClipping(false);

    // The highest high and the lowest low, with their values.
    auto mark = [&](size_t i, double v, bool above) {
        const QString text = Price(v, decimals);
        const int tw = fm.horizontalAdvance(text);
        const int x = static_cast<int>(std::lround(cx(i)));
        const int tx = std::clamp(x - tw / 2, pane.price.left() + 1, pane.price.right() - tw - 1);
        const int row = static_cast<int>(std::lround(y(v)));
        const int ty = above ? std::max(pane.price.top() + 1, row - fm.height() - 1)
                             : std::min(pane.price.bottom() - fm.height(), row + 2);
        Label(p, QRect(tx, ty, tw + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text, kText);
    };
    mark(hiAt, hi, true);
    mark(loAt, lo, false);

    // The legend: each average's stroke, then its name and value in its colour.
    int lx = pane.price.left();
    for (int k = 0; k < 3; ++k) {
        if (all.size() < static_cast<size_t>(spans[k])) continue;
        const QString part = QStringLiteral("MA%1 %2").arg(spans[k]).arg(
            Price(Ma(all, all.size() - 1, spans[k]), decimals));
        const int mid = 3 + fm.height() / 2;
        p.setPen(QPen(kMa[k], 0, kMaStroke[k]));
        p.drawLine(lx, mid, lx + kLegendStroke - 1, mid);
        lx += kLegendStroke + 3;
        Label(p, QRect(lx, 3, fm.horizontalAdvance(part) + 1, fm.height()),
              Qt::AlignLeft | Qt::AlignVCenter, part, kMa[k]);
        lx += fm.horizontalAdvance(part) + 10;
    }

    p.setClipRect(pane.volume);
    for (size_t i = first; i < all.size(); ++i) {
        const DailyRow& c = all[i];
        const double vh = vmax > 0 ? c.volume / vmax * (pane.volume.height() - 2) : 0;
        p.fillRect(QRectF(cx(i) - step * 0.35, pane.volume.bottom() - vh, step * 0.7, vh),
                   c.close >= c.open ? kUp : kDown);
    }
    p.setClipping(false);
    if (vmax > 0)
        Label(p,
              QRect(pane.volume.right() + 4, pane.volume.top() - 1, w - pane.volume.right() - 4,
                    fm.height()),
              Qt::AlignLeft | Qt::AlignTop, ChartLots(vmax), kText);
    p.end();
    return Png(img);
}
} // namespace Portal

namespace Portal
{
namespace
{
std::optional<int> WholeOf(const QByteArray& v)
{
    if (v.isEmpty() || v.size() > 5) return std::nullopt;
    for (char c : v)
        if (c < '0' || c > '9') return std::nullopt;
    const int n = v.toInt();
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}
} // namespace

ChartSize ChartSizeOf(const QByteArray& query)
{
    std::optional<int> w, h;
    qreal ratio = 1.0;
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = pair.left(eq), value = pair.mid(eq + 1);
        if (key == "w") w = WholeOf(value);
        if (key == "h") h = WholeOf(value);
        if (key == "x" && !value.isEmpty() && value.size() <= 6) {
            bool ok = false;
            const double r = value.toDouble(&ok);
            if (ok && std::isfinite(r)) ratio = std::clamp<qreal>(r, 1.0, kChartMaxRatio);
        }
    }
    if (!w || !h) return {};
    double width = *w, height = *h;
    // Raised to the smallest readable size, or brought down to the largest,
    // by one factor for both sides.
    const double up = std::max({1.0, kChartMinWidth / width, kChartMinHeight / height});
    width *= up, height *= up;
    const double down = std::min({1.0, kChartMaxSide / width, kChartMaxSide / height});
    width *= down, height *= down;
    // Proportions no chart has give way to the bounds.
    ChartSize size{
        std::clamp(static_cast<int>(std::ceil(width - 1e-9)), kChartMinWidth, kChartMaxSide),
        std::clamp(static_cast<int>(std::ceil(height - 1e-9)), kChartMinHeight, kChartMaxSide),
        ratio};
    // At most 8 million pixels, whatever the screen.
    const double units = double(size.width) * size.height;
    size.ratio = std::min(size.ratio, std::sqrt(8e6 / units));
    return size;
}
} // namespace Portal
