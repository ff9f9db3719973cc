// Median time to draw each chart picture the portal serves (100 runs each),
// from the demo's data: part of the time from Enter to the chart. With a
// folder as its argument it also leaves the demo's pictures there, in colour
// and in black and white, to be looked at.
#include "portal/ChartDraw.h"
#include "portal/Source.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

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
    if (argc > 1) {
        const QDir dir(QString::fromLocal8Bit(argv[1]));
        const struct {
            const char* name;
            QByteArray png;
        } pictures[] = {
            {"intraday", Portal::DrawIntraday(minutes)},
            {"daily", Portal::DrawDaily(rows)},
            {"index", Portal::DrawIntraday(Portal::DemoMinutes("000001", day, true))},
        };
        for (const auto& p : pictures) {
            QImage img = QImage::fromData(p.png).convertToFormat(QImage::Format_RGB32);
            img.save(dir.filePath(QString::fromLatin1(p.name) + QStringLiteral(".png")));
            // The picture menu's black and white: R+G+B below 383 is black.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    img.setPixel(x, y,
                                 qRed(c) + qGreen(c) + qBlue(c) < 383 ? qRgb(0, 0, 0)
                                                                      : qRgb(255, 255, 255));
                }
            img.save(dir.filePath(QString::fromLatin1(p.name) + QStringLiteral("-bw.png")));
        }
    }
    qsizetype a = 0, b = 0;
    const double intraday = median([&] { return Portal::DrawIntraday(minutes); }, &a);
    const double daily = median([&] { return Portal::DrawDaily(rows); }, &b);
    std::printf("545x300 pictures, median of 100 draws:\n");
    std::printf("  intraday  %.2f ms  (%lld bytes)\n", intraday, static_cast<long long>(a));
    std::printf("  daily K   %.2f ms  (%lld bytes)\n", daily, static_cast<long long>(b));
    return 0;
}
