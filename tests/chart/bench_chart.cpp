// Median time of ToMonochrome and ApplyTransparency on a 1152 x 864 chart.
#include "chart/ChartOps.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

// Both operations run on the same drawn chart, bars 2 pixels wide at every third column with
// varied heights and colours, so the runs of one operation do equal work.
int main()
{
    QImage chart(1152, 864, QImage::Format_ARGB32);
    chart.fill(Qt::white);
    {
        // The block ends the painting before the chart is read.
        QPainter p(&chart);
        for (int x = 0; x < 1152; x += 3)
            p.fillRect(x, 864 - (x * 7919) % 400, 2, (x * 7919) % 400,
                       QColor((x * 13) % 256, 80, 160));
    }
    const int runs = 51;
    auto median = [&](auto&& op) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const QImage out = op();
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The clock is read before out is freed; a null result gives -1 in place of a time.
            if (out.isNull()) return -1.0;
        }
        std::sort(ms.begin(), ms.end());
        // Index 25 of 51 sorted times: the true middle, as runs is odd.
        return ms[ms.size() / 2];
    };
    const double mono = median([&] { return Chart::ToMonochrome(chart); });
    const double fade = median([&] { return Chart::ApplyTransparency(chart, 127); });
    std::printf("1152x864 chart, median of %d runs:\n", runs);
    std::printf("  ToMonochrome       %.3f ms\n", mono);
    std::printf("  ApplyTransparency  %.3f ms\n", fade);
    return 0;
}
