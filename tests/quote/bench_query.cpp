// In-process benchmark: Enter's command (btn_FindClick) against the loopback
// portal with a 50 KB page and the default chart (--large: a ~40 KB PNG), or
// (--live) the built-in portal beside the HTTP one. Prints the median time
// and resident memory.
#include "Portal.h"
#include "Upstream.h"
#include "frame/Main.h"
#include "settings/IniFile.h"
#include "widgets/MessageSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

static long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Run {
    double median = 0, p90 = 0;
    long rss100 = 0, rss500 = 0;
    int failures = 0;
};

// n presses of Enter's command in a program folder whose System.ini is set.
static Run Measure(const QString& dir, int n)
{
    Run r;
    MessageSeam::SetHook([&](const QString&) { ++r.failures; });
    TFrm_Main w(dir);
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        w.btn_FindClick();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (i + 1 == 100) r.rss100 = RssKb();
    }
    r.rss500 = RssKb();
    std::sort(ms.begin(), ms.end());
    r.median = ms[ms.size() / 2];
    r.p90 = ms[ms.size() * 9 / 10];
    MessageSeam::SetHook({});
    return r;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 200;
    // usage: bench_query [requests] [--live]: with --live, the built-in portal
    // against the stand-in upstream and the HTTP demo portal, alternating.
    const bool live = argc > 2 && QByteArray(argv[2]) == "--live";
    if (live) {
        Upstream up;
        Portal::Server portal;
        if (!portal.Start("127.0.0.1", 0)) return 1;
        Portal::Faults plain;
        plain.gzip = false;
        portal.SetFaults(plain);
        QTemporaryDir httpDir, builtInDir;
        const QByteArray host = "127.0.0.1:" + QByteArray::number(portal.Port());
        for (const char* k : {"PageHost", "IntradayChartHost", "KLineChartHost"})
            IniFile::WriteString(httpDir.filePath("System.ini"), "Portal", k, host);
        up.WriteSources(builtInDir.filePath("System.ini"), "tencent");
        Run http, builtIn;
        for (int round = 0; round < 2; ++round) { // alternate, keep the second
            http = Measure(httpDir.path(), n);
            builtIn = Measure(builtInDir.path(), n);
        }
        std::printf("| path | median (ms) | p90 (ms) | RSS after 100 (kB) | after %d (kB) | "
                    "failures |\n|---|---|---|---|---|---|\n",
                    n);
        std::printf("| HTTP demo portal | %.2f | %.2f | %ld | %ld | %d |\n", http.median, http.p90,
                    http.rss100, http.rss500, http.failures);
        std::printf("| built-in portal, stand-in upstream | %.2f | %.2f | %ld | %ld | %d |\n",
                    builtIn.median, builtIn.p90, builtIn.rss100, builtIn.rss500, builtIn.failures);
        std::printf("upstream requests: %d\n", up.Hits());
        portal.Stop();
        return http.failures + builtIn.failures ? 1 : 0;
    }
    Portal::Server portal;
    if (!portal.Start("127.0.0.1", 0)) return 1;
    Portal::Faults f;
    // --large: a 1100 x 620 chart (about 40 KB) instead of the default one.
    const bool large = argc > 2 && QByteArray(argv[2]) == "--large";
    f.padPageTo = 50 * 1024;
    f.chartWidth = large ? 1100 : 545;
    f.chartHeight = large ? 620 : 300;
    f.gzip = false;
    portal.SetFaults(f);
    QTemporaryDir dir;
    const QByteArray host = "127.0.0.1:" + QByteArray::number(portal.Port());
    for (const char* k : {"PageHost", "IntradayChartHost", "KLineChartHost"})
        IniFile::WriteString(dir.filePath("System.ini"), "Portal", k, host);
    int failures = 0;
    MessageSeam::SetHook([&](const QString&) { ++failures; });
    TFrm_Main w(dir.path());
    // Same chart size as a 40 KB PNG: draw it larger than the default.
    std::vector<double> ms;
    long rss100 = 0;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        w.btn_FindClick();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (i + 1 == 100) rss100 = RssKb();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("requests %d, failures %d, page %d bytes, chart %lld bytes\n", n, failures,
                static_cast<int>(portal.PageFor("/sh601939.html", host).size()),
                static_cast<long long>(portal.LastChart().size()));
    std::printf("median %.2f ms, p90 %.2f ms\n", ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
    std::printf("RSS after 100: %ld kB, after %d: %ld kB\n", rss100, n, RssKb());
    portal.Stop();
    return failures ? 1 : 0;
}
