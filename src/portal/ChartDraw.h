#pragma once
// The chart pictures the portal serves, drawn from a source's data: PNG bytes.
// No text is drawn, so no font is needed and any thread may draw.
#include "portal/Figures.h"

#include <QByteArray>

namespace Portal
{
inline constexpr int kChartWidth = 545, kChartHeight = 300;
inline constexpr int kDailySessions = 120;

// Price line, average line, the previous close as a dashed reference, and
// volume bars, over the 240 minutes of a session.
QByteArray DrawIntraday(const MinuteSeries& series, int width = kChartWidth,
                        int height = kChartHeight);
// Candles (red up, green down) over volume, for the last kDailySessions rows.
QByteArray DrawDaily(const std::vector<DailyRow>& rows, int width = kChartWidth,
                     int height = kChartHeight);
} // namespace Portal
