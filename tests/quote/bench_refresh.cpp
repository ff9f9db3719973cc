// What the automatic refresh costs at 5 s, in a session (the clock set to
// Monday 09:30 Beijing time), against the loopback stand-in of the sources:
// CPU ticks, event-loop wake-ups and upstream quote requests over a window
// shown and over one minimised, each for the given seconds (default 60), and
// the same with the refresh off, for what the program costs anyway.
// usage: bench_refresh [seconds]   (offscreen, or under a desktop)
#include "Upstream.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace
{
long CpuTicks()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(13).toLong() + fields.value(14).toLong();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    Upstream up;
    QTemporaryDir dir;
    up.WriteSources(dir.filePath("System.ini"), "tencent");
    IniFile::WriteString(dir.filePath("System.ini"), "Refresh", "Interval", "5");
    TFrm_Main w(dir.path());
    w.Quotes().SetClock(
        [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone(8 * 3600)).toUTC(); });
    w.show();
    w.CB_Stock->setEditText(QStringLiteral("601939"));
    w.btn_Find->click();
    long wakeups = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     [&] { ++wakeups; });
    auto quotes = [&] {
        int n = 0;
        for (const auto& r : up.Requests())
            n += r.path.startsWith("/q=");
        return n;
    };
    auto measure = [&](const char* what) {
        QCoreApplication::processEvents();
        wakeups = 0;
        const long t0 = CpuTicks();
        const int q0 = quotes();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        std::printf("| %s | %ld | %ld | %d |\n", what, CpuTicks() - t0, wakeups, quotes() - q0);
    };
    std::printf("%d s at 5 s, in a session:\n\n", seconds);
    std::printf(
        "| window | CPU (ticks of 10 ms) | event-loop wake-ups | quote requests upstream |\n");
    std::printf("|---|---|---|---|\n");
    measure("shown");
    w.showMinimized();
    QCoreApplication::processEvents();
    measure("minimised");
    // The same with the refresh off: what the program costs anyway.
    w.refreshOffAction->trigger();
    measure("minimised, refresh off");
    w.showNormal();
    measure("shown, refresh off");
    return 0;
}
