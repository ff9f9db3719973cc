// The automatic refresh, with the clock set by the test: when it may run,
// what keeps its timer stopped, what a refresh does to the figures, and a
// user's command during a refresh.
#include "Files.h"
#include "Messages.h"
#include "PortalFixture.h"
#include "chart/ImageBox.h"
#include "editor/Help.h"
#include "frame/Main.h"
#include "quote/RefreshClock.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <QToolButton>
#include <memory>

namespace
{
// Beijing wall time; 2026-12-14 is a Monday.
QDateTime Bj(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(8 * 3600));
}
constexpr qint64 kMin = 60 * 1000;
// 5 s and a fifth: the portal's 5-second answers have expired by then.
constexpr int kFive = 5200;

// The program on the fixture's portal, refreshing every `interval` seconds,
// Monday 09:30 (before 09:45, so the demo's session date stops nothing), with
// 601939 asked once.
struct Watching {
    PortalFixture fx;
    std::unique_ptr<TFrm_Main> w;
    explicit Watching(const char* interval)
    {
        fx.Set("Refresh", "Interval", interval);
        w = std::make_unique<TFrm_Main>(fx.dir.path());
        w->Quotes().SetClock([] { return Bj(2026, 12, 14, 9, 30).toUTC(); });
        w->show();
        w->CB_Stock->setEditText(QStringLiteral("601939"));
        w->btn_Find->click();
    }
};
} // namespace

class TstRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    // Milliseconds until a refresh may run.
    void sessions_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("closingDone");
        QTest::addColumn<bool>("holiday");
        QTest::addColumn<qint64>("until");
        QTest::newRow("Monday 10:00") << Bj(2026, 12, 14, 10, 0) << false << false << qint64(0);
        QTest::newRow("the auction, 09:15")
            << Bj(2026, 12, 14, 9, 15) << false << false << qint64(0);
        QTest::newRow("09:00: wait for the auction")
            << Bj(2026, 12, 14, 9, 0) << false << false << 15 * kMin;
        QTest::newRow("09:14:59: one second to the auction")
            << Bj(2026, 12, 14, 9, 14, 59) << false << false << qint64(1000);
        QTest::newRow("the auction, 09:20")
            << Bj(2026, 12, 14, 9, 20) << false << false << qint64(0);
        QTest::newRow("the auction's end, 09:25")
            << Bj(2026, 12, 14, 9, 25) << false << false << qint64(0);
        QTest::newRow("the open, 09:30") << Bj(2026, 12, 14, 9, 30) << false << false << qint64(0);
        QTest::newRow("11:29") << Bj(2026, 12, 14, 11, 29) << false << false << qint64(0);
        QTest::newRow("11:29:59") << Bj(2026, 12, 14, 11, 29, 59) << false << false << qint64(0);
        QTest::newRow("11:30: lunch until 13:00")
            << Bj(2026, 12, 14, 11, 30) << false << false << 90 * kMin;
        QTest::newRow("lunch, 11:40") << Bj(2026, 12, 14, 11, 40) << false << false << 80 * kMin;
        QTest::newRow("12:59") << Bj(2026, 12, 14, 12, 59) << false << false << kMin;
        QTest::newRow("12:59:59") << Bj(2026, 12, 14, 12, 59, 59) << false << false << qint64(1000);
        QTest::newRow("13:00") << Bj(2026, 12, 14, 13, 0) << false << false << qint64(0);
        QTest::newRow("14:59") << Bj(2026, 12, 14, 14, 59) << false << false << qint64(0);
        QTest::newRow("15:00: the one after the close")
            << Bj(2026, 12, 14, 15, 0) << false << false << qint64(0);
        QTest::newRow("15:04:59") << Bj(2026, 12, 14, 15, 4, 59) << false << false << qint64(0);
        QTest::newRow("15:05: Tuesday 09:15")
            << Bj(2026, 12, 14, 15, 5) << false << false << (18 * 60 + 10) * kMin;
        QTest::newRow("14:59:59") << Bj(2026, 12, 14, 14, 59, 59) << false << false << qint64(0);
        QTest::newRow("15:02: the one after the close")
            << Bj(2026, 12, 14, 15, 2) << false << false << qint64(0);
        QTest::newRow("15:02, that one done: Tuesday 09:15")
            << Bj(2026, 12, 14, 15, 2) << true << false << (18 * 60 + 13) * kMin;
        QTest::newRow("15:06: Tuesday 09:15")
            << Bj(2026, 12, 14, 15, 6) << false << false << (18 * 60 + 9) * kMin;
        QTest::newRow("Friday 15:10: Monday 09:15")
            << Bj(2026, 12, 18, 15, 10) << false << false << (66 * 60 + 5) * kMin;
        QTest::newRow("Saturday 10:00: Monday 09:15")
            << Bj(2026, 12, 19, 10, 0) << false << false << (47 * 60 + 15) * kMin;
        QTest::newRow("a holiday, Wednesday 10:00: Thursday 09:15")
            << Bj(2026, 12, 16, 10, 0) << false << true << (23 * 60 + 15) * kMin;
    }
    void sessions()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, closingDone);
        QFETCH(bool, holiday);
        QFETCH(qint64, until);
        QCOMPARE(Refresh::UntilAllowed(now, closingDone ? now.date() : QDate(),
                                       holiday ? now.date() : QDate()),
                 until);
    }

    void noTradingToday()
    {
        const QDate friday(2026, 12, 11);
        QVERIFY(!Refresh::NoTradingToday(Bj(2026, 12, 14, 9, 40),
                                         friday)); // the auction may not have begun
        QVERIFY(Refresh::NoTradingToday(Bj(2026, 12, 14, 9, 45), friday));
        QVERIFY(!Refresh::NoTradingToday(Bj(2026, 12, 14, 9, 45), QDate(2026, 12, 14)));
        QVERIFY(!Refresh::NoTradingToday(Bj(2026, 12, 14, 10, 0), QDate())); // not said
    }

    // The timer runs only while a refresh could come: after a success,
    // shown, not minimised, the quote column shown; outside sessions it is
    // one shot to the next session.
    void timerFollowsWhatIsShown()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        IniFile::WriteString(ini, "Sources", "Order", "demo");
        IniFile::WriteString(ini, "Refresh", "Interval", "5");
        TFrm_Main w(dir.path());
        // Before 09:45: the demo's session date (the real today) does not yet
        // say "no trading today".
        QDateTime now = Bj(2026, 12, 14, 9, 30);
        w.Quotes().SetClock([&] { return now.toUTC(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.refresh5Action->isChecked());
        QCoreApplication::processEvents(); // what being shown schedules has run
        QVERIFY(!w.Quotes().RefreshTimer()->isActive()); // nothing to repeat yet
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QVERIFY(w.Quotes().RefreshTimer()->isActive());
        QCOMPARE(w.Quotes().RefreshTimer()->interval(), kFive);

        w.showMinimized();
        QTRY_VERIFY(!w.Quotes().RefreshTimer()->isActive());
        w.showNormal();
        QTRY_VERIFY(w.Quotes().RefreshTimer()->isActive());
        w.WMHotKey(AtomF1);
        QTRY_VERIFY(!w.Quotes().RefreshTimer()->isActive());
        w.WMHotKey(AtomF1);
        QTRY_VERIFY(w.Quotes().RefreshTimer()->isActive());

        // A menu or a dialog of ours open: the tick asks nothing, and tries
        // again an interval later.
        w.Lab[1]->setText(QStringLiteral("sentinel"));
        w.N7->popup(w.mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        w.Quotes().RefreshTick();
        QCOMPARE(w.Lab[1]->text(), QStringLiteral("sentinel"));
        QVERIFY(w.Quotes().RefreshTimer()->isActive());
        QCOMPARE(w.Quotes().RefreshTimer()->interval(), kFive);
        w.N7->close();
        w.N5->trigger(); // Help
        QTRY_VERIFY(w.HelpWindow && w.HelpWindow->isVisible());
        w.Quotes().RefreshTick();
        QCOMPARE(w.Lab[1]->text(), QStringLiteral("sentinel"));
        w.HelpWindow->close();
        w.Quotes().RefreshTick(); // nothing open: it runs
        QVERIFY(w.Lab[1]->text() != QStringLiteral("sentinel"));

        // Saturday: the tick asks nothing and sleeps until Monday's auction
        // (its interval after it: 09:15 plus 5.2 s is the first due moment,
        // counted from 10:00:05.2 on Saturday).
        now = Bj(2026, 12, 19, 10, 0);
        w.Lab[1]->setText(QStringLiteral("sentinel"));
        w.Quotes().RefreshTick();
        QCOMPARE(w.Lab[1]->text(), QStringLiteral("sentinel"));
        QCOMPARE(w.Quotes().RefreshTimer()->interval(), int((47 * 60 + 15) * kMin));

        // Off: no timer at all.
        now = Bj(2026, 12, 14, 9, 30);
        w.refreshOffAction->trigger();
        QVERIFY(!w.Quotes().RefreshTimer()->isActive());
        QCOMPARE(IniFile::ReadString(ini, "Refresh", "Interval", ""), QByteArray("0"));
    }

    // A refresh replaces the figures in place (never empty meanwhile), asks
    // the portal once, says nothing; a failed one greys the figures and the
    // next success brings the colours back.
    void refreshIsQuiet()
    {
        Messages m;
        Watching watching("15");
        PortalFixture& fx = watching.fx;
        TFrm_Main& w = *watching.w;
        QCOMPARE(m.texts, QStringList());
        const int pages = fx.portal.PageHits(), charts = fx.portal.ChartHits();
        const QString price = w.Lab[1]->text();
        const QColor colour = w.Lab[1]->palette().color(QPalette::WindowText);
        const QSize size = w.Image1->size();
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        QStringList during;
        QTimer::singleShot(0, &w, [&] {
            for (QLabel* l : w.Lab)
                during << l->text();
        });
        // The top line says when the figures were asked, the name before it
        // as far as it fits: the same figures 15 s later still show it.
        QVERIFY2(w.Lab[0]->text().startsWith(QStringLiteral("(演")) &&
                     w.Lab[0]->text().endsWith(QStringLiteral(" 09:30:00")),
                 qPrintable(w.Lab[0]->text()));
        QCOMPARE(w.Lab[0]->toolTip(), QStringLiteral("(演示)建设银行 09:30:00"));
        QVERIFY(QFontMetrics(w.Lab[0]->font()).horizontalAdvance(w.Lab[0]->text()) <=
                w.Lab[0]->width());
        w.Quotes().SetClock([] { return Bj(2026, 12, 14, 9, 30, 15).toUTC(); });
        w.Quotes().RefreshTick();
        QVERIFY2(w.Lab[0]->text().endsWith(QStringLiteral(" 09:30:15")),
                 qPrintable(w.Lab[0]->text()));
        QVERIFY(!during.isEmpty() && !during.contains(QString()));
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(fx.portal.PageHits(), pages + 1);
        QCOMPARE(fx.portal.ChartHits(), charts + 1);
        QCOMPARE(w.Lab[1]->text(), price);
        QCOMPARE(w.Image1->size(), size);
        QCOMPARE(ReadAll(fx.Path("System.ini")), ini); // the history is not written
        QVERIFY(w.Quotes().RefreshTimer()->isActive());

        Portal::Faults f;
        f.page404 = true;
        fx.portal.SetFaults(f);
        w.Quotes().RefreshTick();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[1]->text(), price); // kept
        const QColor grey =
            QApplication::palette(w.Lab[1]).color(QPalette::Disabled, QPalette::WindowText);
        for (QLabel* l : w.Lab)
            QCOMPARE(l->palette().color(QPalette::WindowText), grey);
        fx.portal.SetFaults({});
        w.Quotes().RefreshTick();
        QCOMPARE(w.Lab[1]->palette().color(QPalette::WindowText), colour);
        QVERIFY(w.Lab[0]->palette().color(QPalette::WindowText) != grey);
    }

    // Enter while a refresh waits: the refresh is dropped without a word and
    // the user's request runs at once.
    void userCommandWins()
    {
        Messages m;
        Watching watching("5");
        PortalFixture& fx = watching.fx;
        TFrm_Main& w = *watching.w;
        Portal::Faults slow;
        slow.pageDelayMs = 3000;
        fx.portal.SetFaults(slow);
        qint64 took = -1;
        QTimer::singleShot(200, &w, [&] {
            fx.portal.SetFaults({});
            w.CB_Stock->setEditText(QStringLiteral("000001"));
            QElapsedTimer t;
            t.start();
            QTest::keyClick(w.CB_Stock->lineEdit(), Qt::Key_Return);
            took = t.elapsed();
        });
        QElapsedTimer t;
        t.start();
        w.Quotes().RefreshTick();
        QVERIFY2(took >= 0 && took < 1500, QByteArray::number(took));
        QCOMPARE(m.texts, QStringList());
        QVERIFY2(w.Lab[0]->toolTip().startsWith(QStringLiteral("(演示)平安银行 ")),
                 qPrintable(w.Lab[0]->toolTip()));
        QVERIFY(w.Lab[0]->palette().color(QPalette::WindowText) !=
                QApplication::palette(w.Lab[0]).color(QPalette::Disabled, QPalette::WindowText));
    }

    // A day without trading: from 09:45 on, figures of an older session stop
    // the refresh for the day; before 09:45 they do not.
    void holidayStopsForTheDay()
    {
        // Tuesday 09:40 and 09:50 with the portal's last session on Monday:
        // before 09:45 that is yesterday's close still shown, after it a
        // day without trading. Neither date is the machine's.
        for (int minute : {40, 50}) {
            PortalFixture fx;
            Portal::Faults f;
            f.sessionDate = QDate(2027, 1, 4);
            fx.portal.SetFaults(f);
            fx.Set("Refresh", "Interval", "5");
            TFrm_Main w(fx.dir.path());
            w.Quotes().SetClock([minute] { return Bj(2027, 1, 5, 9, minute).toUTC(); });
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.CB_Stock->setEditText(QStringLiteral("601939"));
            w.btn_Find->click();
            QVERIFY(w.Quotes().RefreshTimer()->isActive());
            if (minute == 40)
                QCOMPARE(w.Quotes().RefreshTimer()->interval(), kFive);
            else // Wednesday's auction, and the interval
                QCOMPARE(w.Quotes().RefreshTimer()->interval(), int((23 * 60 + 25) * kMin));
        }
    }

    // The demo's session is the day of the clock it is given, whatever
    // day the machine says it is: on a weekday at 10:00 it is trading.
    void demoFollowsTheSessionClock()
    {
        for (const QDateTime& now : {Bj(2026, 12, 14, 10, 0), Bj(2031, 3, 4, 10, 0)}) {
            QTemporaryDir dir;
            IniFile::WriteString(dir.filePath("System.ini"), "Sources", "Order", "demo");
            IniFile::WriteString(dir.filePath("System.ini"), "Refresh", "Interval", "5");
            TFrm_Main w(dir.path());
            w.Quotes().SetClock([now] { return now.toUTC(); });
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.btn_Find->click();
            QVERIFY(w.Quotes().RefreshTimer()->isActive());
            QCOMPARE(w.Quotes().RefreshTimer()->interval(), kFive);
        }
    }
};

QTEST_MAIN(TstRefresh)
#include "tst_refresh.moc"
