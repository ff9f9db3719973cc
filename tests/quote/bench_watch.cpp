// What a watch list costs, against the loopback stand-in of the sources
// through the built-in portal: the program's CPU per refresh of the note
// (the list page asked, read, the note written and drawn; the stand-in's
// own threads left out), the upstream quote requests it made, and resident
// memory before and after the refreshes. Refreshes come one after the
// other, so most are answered from the portal's 5-second store; the first
// of each 5 s asks the source.
// usage: bench_watch [refreshes] [codes]   (default 1000 and 60; offscreen,
// or under a desktop)
#include "Upstream.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace
{
long CpuTicks()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(13).toLong() + fields.value(14).toLong();
}

// CPU ticks of the threads of this process, by thread id.
QHash<QByteArray, long> ThreadTicks()
{
    QHash<QByteArray, long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // After the name in parentheses, which may hold blanks.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        out.insert(tid.toLatin1(), fields.value(11).toLong() + fields.value(12).toLong());
    }
    return out;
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
    const int codes = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 60) : 60;
    const QByteArray self = QByteArray::number(static_cast<qlonglong>(getpid()));
    Upstream up;
    up.AnswerAnyCode(true);
    // The threads there are now, but this one, are the stand-in's.
    QList<QByteArray> standIn = ThreadTicks().keys();
    standIn.removeAll(self);
    QTemporaryDir dir;
    const QString ini = dir.filePath("System.ini");
    up.WriteSources(ini, "tencent");
    QByteArray list = "[Watch]\r\n";
    for (int i = 0; i < codes; ++i)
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
    const QString note = w.WatchNote->toPlainText();
    for (int i = 0; i < codes; ++i)
        if (!note.contains(QStringLiteral("sh6007%1").arg(i, 2, 10, QLatin1Char('0')))) {
            std::fprintf(stderr, "the note does not hold the %d rows:\n%s\n", codes,
                         qPrintable(note));
            return 1;
        }
    auto programTicks = [&] {
        const QHash<QByteArray, long> all = ThreadTicks();
        long sum = 0;
        for (auto it = all.constBegin(); it != all.constEnd(); ++it)
            if (!standIn.contains(it.key())) sum += it.value();
        return sum;
    };
    const long rss0 = RssKb();
    const int q0 = static_cast<int>(up.Requests().size());
    const long t0 = CpuTicks();
    const long p0 = programTicks();
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < refreshes; ++i) {
        w.WatchRequest();
        wait();
    }
    const long ticks = CpuTicks() - t0;
    const long mine = programTicks() - p0;
    std::printf("%d refreshes of a %d-code note in %.1f s: CPU %.2f ms per refresh "
                "(%.2f with the stand-in's), %d quote requests upstream, resident %ld kB "
                "before, %ld kB after\n",
                refreshes, codes, wall.elapsed() / 1000.0, mine * 10.0 / refreshes,
                ticks * 10.0 / refreshes, static_cast<int>(up.Requests().size()) - q0, rss0,
                RssKb());
    return 0;
}
