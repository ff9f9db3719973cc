// Median time to draw each chart picture the portal serves (100 runs each),
// from the demo's data: part of the time from Enter to the chart.
#include "portal/ChartDraw.h"
#include "portal/Source.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int day = Portal::Today();
    const Portal::MinuteSeries minutes = Portal::DemoMinutes("600519", day);
    const std::vector<Portal::DailyRow> rows = Portal::DemoDaily("600519", day);
    auto median = [](auto&& draw, qsizetype* bytes) {
        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer t;
            t.start();
            *bytes = draw().size();
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        return (ms[49] + ms[50]) / 2;
    };
    qsizetype a = 0, b = 0;
    const double intraday = median([&] { return Portal::DrawIntraday(minutes); }, &a);
    const double daily = median([&] { return Portal::DrawDaily(rows); }, &b);
    std::printf("545x300 pictures, median of 100 draws:\n");
    std::printf("  intraday  %.2f ms  (%lld bytes)\n", intraday, static_cast<long long>(a));
    std::printf("  daily K   %.2f ms  (%lld bytes)\n", daily, static_cast<long long>(b));
    return 0;
}
