// What a 60-code watch list costs, against the loopback stand-in of the
// sources through the built-in portal: CPU per refresh of the note (the list
// page asked, read, the note written and drawn), the upstream quote
// requests it made, and resident memory before and after the refreshes.
// Refreshes come one after the other, so most are answered from the
// portal's 5-second store; the first of each 5 s asks the source.
// usage: bench_watch [refreshes]   (default 1000; offscreen, or under a desktop)
#include "Upstream.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeZone>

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

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int refreshes = argc > 1 ? std::atoi(argv[1]) : 1000;
    Upstream up;
    up.AnswerAnyCode(true);
    QTemporaryDir dir;
    const QString ini = dir.filePath("System.ini");
    up.WriteSources(ini, "tencent");
    QByteArray list = "[Watch]\r\n";
    for (int i = 0; i < 60; ++i)
        list += "sh6007" + QByteArray::number(i).rightJustified(2, '0') + "=100,9.5\r\n";
    {
        QFile f(ini);
        if (!f.open(QIODevice::Append) || f.write(list) != list.size()) return 1;
    }
    TFrm_Main w(dir.path());
    w.Quotes().SetClock(
        [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600)).toUTC(); });
    w.show();
    auto wait = [&] {
        while (w.WatchAsking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    w.ShowWatch(true); // the first: the window's engine and fonts warm up
    wait();
    if (w.WatchNote->toPlainText().count(QLatin1Char('\n')) != 62) {
        std::fprintf(stderr, "the note does not hold the 60 rows:\n%s\n",
                     qPrintable(w.WatchNote->toPlainText()));
        return 1;
    }
    const long rss0 = RssKb();
    const int q0 = static_cast<int>(up.Requests().size());
    const long t0 = CpuTicks();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < refreshes; ++i) {
        w.WatchRequest();
        wait();
    }
    const long ticks = CpuTicks() - t0;
    std::printf("%d refreshes of a 60-code note in %.1f s: CPU %.2f ms per refresh, "
                "%d quote requests upstream, resident %ld kB before, %ld kB after\n",
                refreshes, wall.elapsed() / 1000.0, ticks * 10.0 / refreshes,
                static_cast<int>(up.Requests().size()) - q0, rss0, RssKb());
    return 0;
}
