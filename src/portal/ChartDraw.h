#pragma once
// The chart pictures the portal serves, drawn from a source's data: PNG bytes
// with their scales, times, dates and averages written in. Text needs a
// QGuiApplication (any platform, offscreen too); any thread may draw.
//
// Black and white keeps everything: every line, candle, bar and label is
// drawn in a colour whose R+G+B is below 383, every grid line and the
// background at 383 or more.
#include "portal/Figures.h"

#include <QByteArray>
#include <QRect>
#include <QString>

class QPainter;

namespace Portal
{
inline constexpr int kChartWidth = 545, kChartHeight = 300;
inline constexpr int kDailySessions = 120;

// The size a chart is asked for: units and pixels to the unit. Drawing asks
// no less than the smallest size whose labels do not run into each other,
// and no more than a bounded number of pixels.
struct ChartSize {
    int width = kChartWidth, height = kChartHeight;
    qreal ratio = 1.0;
    bool operator==(const ChartSize&) const = default;
};
inline constexpr int kChartMinWidth = 272, kChartMinHeight = 150;
inline constexpr int kChartMaxSide = 4096;
inline constexpr qreal kChartMaxRatio = 4.0;
// A chart address's query "w=654&h=360&x=1.5" (other pairs ignored, such
// as the number that keeps caches away): the size to draw, within the
// bounds above, the proportions kept where it is raised to the smallest.
// Without a whole, readable w and h: the standard 545 x 300 at ratio 1.
ChartSize ChartSizeOf(const QByteArray& query);

// Where the panes lie in a picture of the given size.
struct ChartPanes {
    QRect price, volume;
};
ChartPanes IntradayPanes(int width = kChartWidth, int height = kChartHeight);
ChartPanes DailyPanes(int width = kChartWidth, int height = kChartHeight);

// The intraday chart: the price pane symmetric around the previous close
// (at least +-0.5 %), prices on the left and percentages on the right of its
// five rows, the session's clock under it, the price line and the dashed
// average line, and volume bars in lots, red when the price rose.
// decimals: the prices' (3 for funds and bonds), in the scales and legends.
// ratio: pixels to the unit, for a screen that shows more than one pixel in
// each unit; the picture is width x height units, its pixels rounded up.
QByteArray DrawIntraday(const MinuteSeries& series, int width = kChartWidth,
                        int height = kChartHeight, int decimals = 2, qreal ratio = 1.0);
// The same drawing on any painter of a device of that size (a picture, a
// recording of what is drawn where).
void PaintIntraday(QPainter& painter, const MinuteSeries& series, int width = kChartWidth,
                   int height = kChartHeight, int decimals = 2);
// The daily K chart: the last kDailySessions rows as candles (rising red and
// hollow, falling green and filled) with MA5, MA10 and MA20, a price scale
// of round levels on the right, the highest high and lowest low marked,
// month labels, and the volume pane.
QByteArray DrawDaily(const std::vector<DailyRow>& rows, int width = kChartWidth,
                     int height = kChartHeight, int decimals = 2, qreal ratio = 1.0);
// The daily chart's legend line: "MA5 35.12  MA10 34.98  MA20 34.50", the
// last value of each average (one that has too few rows is left out).
QString DailyLegend(const std::vector<DailyRow>& rows, int decimals = 2);
// A volume in lots as the charts write it, 6 characters at most besides its
// unit: "12345", "12.35万", "4961万", "4.96亿".
QString ChartLots(double lots);
// Round price levels for a range, 1, 2 or 5 times a power of ten apart:
// 4 or 5 of them where the range allows.
std::vector<double> RoundLevels(double low, double high);
} // namespace Portal
