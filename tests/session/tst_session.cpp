// The quote session and the alert monitor without a window: requests
// against the loopback portal (their outcomes, the deadline, one request
// taking over another), the refresh's schedule on a clock set by the test,
// the days without trading, a clock that jumps, and the quiet alerts' marks.
// No widget is linked: the session is what runs under the window.
#include "PortalFixture.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

Q_DECLARE_METATYPE(Portal::Faults)
Q_DECLARE_METATYPE(Session::Outcome)

namespace
{
// Beijing wall time; 2026-12-14 is a Monday.
QDateTime Bj(int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(2026, 12, d), QTime(h, mi, s), QTimeZone(8 * 3600));
}
constexpr qint64 kMin = 60 * 1000;
constexpr int kFive = 5200; // 5 s and the fifth past the portal's 5-second answers

IniFile::Index IniOf(const QString& path)
{
    return IniFile::Index(IniFile::ReadHead(path));
}

// A session on the fixture's portal, its clock the test's.
struct OnPortal {
    PortalFixture fx;
    QDateTime now = Bj(14, 9, 40);
    Session::QuoteSession s;
    OnPortal()
    {
        s.SetClock([this] { return now.toUTC(); });
        s.UsePortal(IniOf(fx.Path("System.ini")), false);
    }
};

// A session on the built-in demo portal.
struct OnDemo {
    QTemporaryDir dir;
    QDateTime now = Bj(14, 9, 40); // before 09:45: the demo's date stops nothing
    Session::QuoteSession s;
    OnDemo()
    {
        IniFile::WriteString(dir.filePath("System.ini"), "Sources", "Order", "demo");
        s.SetClock([this] { return now.toUTC(); });
        s.UsePortal(IniOf(dir.filePath("System.ini")), false);
    }
};
} // namespace

class TstSession : public QObject
{
    Q_OBJECT

private slots:
    // Where quotes come from: the portal System.ini names, else the
    // built-in one (the demo when asked for).
    void portals()
    {
        OnPortal p;
        QVERIFY(!p.s.BuiltIn());
        QCOMPARE(p.s.Hosts().pageHost, "127.0.0.1:" + QByteArray::number(p.fx.portal.Port()));
        p.s.UsePortal(IniOf(p.fx.Path("System.ini")), true);
        QVERIFY(p.s.BuiltIn());
        QVERIFY(p.s.DemoSource());
        QCOMPARE(p.s.Hosts().pageHost, QByteArray("penwicket-portal.invalid"));
        OnDemo d;
        QVERIFY(d.s.BuiltIn() && d.s.DemoSource());
        QTemporaryDir live;
        Session::QuoteSession l;
        l.UsePortal(IniOf(live.filePath("System.ini")), false); // no file: the public sources
        QVERIFY(l.BuiltIn());
        QVERIFY(!l.DemoSource());
    }

    // What a page request comes to, each with its own outcome; a page that
    // lacks a figure keeps those read before it.
    void pages_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        QTest::addColumn<bool>("portalDown");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<Session::Outcome>("outcome");
        QTest::addColumn<int>("fields");
        QTest::newRow("a stock") << Portal::Faults{} << false << QByteArray("601939")
                                 << Session::Outcome::Ok << 14;
        QTest::newRow("never finishes (31 polls)")
            << Portal::Faults{.pageNeverFinishes = true} << false << QByteArray("601939")
            << Session::Outcome::TimedOut << 0;
        QTest::newRow("the last figure missing")
            << Portal::Faults{.omitElement = "itbh"} << false << QByteArray("601939")
            << Session::Outcome::Failed << 13;
        QTest::newRow("unknown code")
            << Portal::Faults{} << false << QByteArray("000000") << Session::Outcome::Failed << 0;
        QTest::newRow("page 404") << Portal::Faults{.page404 = true} << false
                                  << QByteArray("601939") << Session::Outcome::Failed << 0;
        QTest::newRow("nobody listens") << Portal::Faults{} << true << QByteArray("601939")
                                        << Session::Outcome::NetworkDown << 0;
    }
    void pages()
    {
        QFETCH(Portal::Faults, faults);
        QFETCH(bool, portalDown);
        QFETCH(QByteArray, code);
        QFETCH(Session::Outcome, outcome);
        QFETCH(int, fields);
        OnPortal p;
        p.s.SetPollLimit(30, 10);
        p.fx.portal.SetFaults(faults);
        if (portalDown) p.fx.portal.Stop();
        QVERIFY(!p.s.Waiting());
        bool waiting = false;
        const Session::Page page = [&] {
            const auto request = p.s.Begin();
            waiting = p.s.Waiting();
            return p.s.AskPage(request, code, Quote::QueryKind::Stock);
        }();
        QVERIFY(waiting);
        QVERIFY(!p.s.Waiting());
        QCOMPARE(page.outcome, outcome);
        QCOMPARE(int(page.fields.size()), fields);
        QCOMPARE(page.price.has_value(), outcome == Session::Outcome::Ok);
        QByteArray all;
        for (const QByteArray& f : page.fields)
            all += f + '|';
        // The demo's name is the top line's.
        QCOMPARE(Codec::FromGbk(all).contains(QStringLiteral("(演示)建设银行")), fields > 0);
        if (outcome == Session::Outcome::Ok) {
            QVERIFY(*page.price > 0);
            QVERIFY(page.html.contains("601939"));
            // The page engine is left blank for the next one.
            QVERIFY(!p.s.Engine().GetPageHtml().contains("601939"));
        }
    }

    // The chart of a page into the file, whole; a chart that fails leaves
    // no file and says so.
    void charts()
    {
        OnPortal p;
        const auto request = p.s.Begin();
        const Session::Page page = p.s.AskPage(request, "601939", Quote::QueryKind::Stock);
        QCOMPARE(page.outcome, Session::Outcome::Ok);
        const QByteArray address = Quote::ExtractChartUrl(
            page.html, false, p.s.Hosts().intradayChartHost, p.s.Hosts().klineChartHost, 0.5);
        const QString file = p.fx.Path("temp.tab");
        QCOMPARE(p.s.AskChart(request, address, file), Session::ChartOutcome::Ok);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), p.fx.portal.LastChart());
        f.close();
        QFile::remove(file);
        p.fx.portal.SetFaults(Portal::Faults{.chart404 = true});
        QCOMPARE(p.s.AskChart(request, address, file), Session::ChartOutcome::Failed);
        QVERIFY(!QFile::exists(file));
    }

    // A request begun while another waits takes over: the first ends as
    // soon as its wait does, with nothing of its page; the session's end
    // ends a wait the same way, long before the page would come.
    void oneRequestAtATime()
    {
        OnPortal p;
        p.fx.portal.SetFaults(Portal::Faults{.pageDelayMs = 1500});
        std::optional<Session::Outcome> inner;
        QTimer::singleShot(100, &p.s, [&] {
            p.fx.portal.SetFaults({});
            const auto request = p.s.Begin();
            inner = p.s.AskPage(request, "000001", Quote::QueryKind::Stock).outcome;
        });
        const auto outer = p.s.Begin();
        const Session::Page page = p.s.AskPage(outer, "601939", Quote::QueryKind::Stock);
        QCOMPARE(inner, Session::Outcome::Ok);
        QCOMPARE(page.outcome, Session::Outcome::Superseded);
        QVERIFY(page.fields.empty());
        QVERIFY(!outer.Current());

        p.fx.portal.SetFaults(Portal::Faults{.pageSilent = true});
        QTimer::singleShot(100, &p.s, [&] { p.s.Close(); });
        QElapsedTimer t;
        t.start();
        const auto last = p.s.Begin();
        QCOMPARE(p.s.AskPage(last, "601939", Quote::QueryKind::Stock).outcome,
                 Session::Outcome::Superseded);
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed())); // 30 s of polls else
        QVERIFY(!last.Current());
        p.fx.portal.SetFaults({});
    }

    // The refresh's one timer: armed only after a success while somebody
    // looks, an interval and a fifth apart inside the sessions, one shot to
    // the next session outside them, an interval later when a menu is
    // open, and once after the close.
    void refreshSchedule()
    {
        Session::QuoteSession s;
        QDateTime now = Bj(14, 9, 30);
        s.SetClock([&] { return now.toUTC(); });
        bool looked = true, busy = false;
        QList<QByteArray> ran;
        Session::QuoteSession::RefreshHooks hooks;
        hooks.looked = [&] { return looked; };
        hooks.busy = [&] { return busy; };
        hooks.run = [&](const QByteArray& code, Quote::QueryKind) {
            ran << code;
            return true;
        };
        s.SetRefreshHooks(hooks);
        s.SetRefreshSeconds(5);
        QTimer* timer = s.RefreshTimer();
        s.ScheduleRefresh();
        QVERIFY(!timer->isActive()); // nothing to repeat yet
        s.Succeeded("601939", Quote::QueryKind::Stock);
        s.AfterUserRequest();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), kFive);
        looked = false; // minimised, hidden, the figures hidden
        s.ScheduleRefresh();
        QVERIFY(!timer->isActive());
        s.RefreshTick();
        QVERIFY(ran.isEmpty());
        looked = true;
        s.ScheduleRefresh();
        QCOMPARE(timer->interval(), kFive);

        s.RefreshTick();
        QCOMPARE(ran, QList<QByteArray>{"601939"});
        QCOMPARE(timer->interval(), kFive);
        busy = true;
        s.RefreshTick();
        QCOMPARE(ran.size(), 1);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), kFive);
        busy = false;

        // Lunch: one shot to 13:00 and the interval after it.
        now = Bj(14, 11, 40);
        s.RefreshTick();
        QCOMPARE(ran.size(), 1);
        QCOMPARE(timer->interval(), int(80 * kMin));
        // Once after the close, then Tuesday's auction.
        now = Bj(14, 15, 2);
        s.RefreshTick();
        QCOMPARE(ran.size(), 2);
        QCOMPARE(timer->interval(), int((18 * 60 + 13) * kMin));
        s.RefreshTick();
        QCOMPARE(ran.size(), 2);
        // Saturday: Monday's auction.
        now = Bj(19, 10, 0);
        s.RefreshTick();
        QCOMPARE(ran.size(), 2);
        QCOMPARE(timer->interval(), int((47 * 60 + 15) * kMin));
        // Off, or the session's end: no timer at all.
        now = Bj(14, 10, 0);
        s.SetRefreshSeconds(0);
        s.ScheduleRefresh();
        QVERIFY(!timer->isActive());
        s.SetRefreshSeconds(5);
        s.ScheduleRefresh();
        QVERIFY(timer->isActive());
        s.Close();
        QVERIFY(!timer->isActive());
        s.ScheduleRefresh();
        QVERIFY(!timer->isActive());
    }

    // A user's command while a refresh waits for its chart: the refresh
    // ends at once, the tick arms nothing (the user's request does), and a
    // command when no refresh runs drops nothing.
    void userDropsTheRefresh()
    {
        OnPortal p;
        p.now = Bj(14, 10, 0);
        p.s.SetRefreshSeconds(5);
        QVERIFY(!p.s.DropRefresh());
        std::optional<Session::ChartOutcome> chart;
        qint64 took = -1;
        Session::QuoteSession::RefreshHooks hooks;
        hooks.run = [&](const QByteArray& code, Quote::QueryKind kind) {
            const auto request = p.s.Begin(true);
            const Session::Page page = p.s.AskPage(request, code, kind);
            if (page.outcome != Session::Outcome::Ok) return false;
            p.fx.portal.SetFaults(Portal::Faults{.chartTrickleMs = 200});
            QTimer::singleShot(300, &p.s, [&] { QVERIFY(p.s.DropRefresh()); });
            QElapsedTimer t;
            t.start();
            const QByteArray address = Quote::ExtractChartUrl(
                page.html, false, p.s.Hosts().intradayChartHost, p.s.Hosts().klineChartHost, 0.5);
            chart = p.s.AskChart(request, address, p.fx.Path("temp.tab"));
            took = t.elapsed();
            return chart == Session::ChartOutcome::Ok;
        };
        p.s.SetRefreshHooks(hooks);
        p.s.Succeeded("601939", Quote::QueryKind::Stock);
        p.s.RefreshTick();
        QCOMPARE(chart, Session::ChartOutcome::Superseded);
        QVERIFY2(took < 5000, QByteArray::number(took)); // the trickle would take minutes
        QVERIFY(!QFile::exists(p.fx.Path("temp.tab")));
        QVERIFY(!p.s.RefreshTimer()->isActive());
        QVERIFY(!p.s.Refreshing() && !p.s.RefreshDropped());
        p.fx.portal.SetFaults({});
    }

    // Figures of an older session, seen from 09:45 on, mean no trading
    // today: the refresh sleeps until the next day's auction. Before 09:45
    // the same page stops nothing.
    void noTradingToday()
    {
        for (int minute : {40, 50}) {
            OnPortal p;
            p.fx.portal.SetFaults(Portal::Faults{.sessionDate = QDate(2026, 12, 11)}); // Friday
            p.now = Bj(14, 9, minute);
            p.s.SetRefreshSeconds(5);
            {
                const auto request = p.s.Begin();
                QCOMPARE(p.s.AskPage(request, "601939", Quote::QueryKind::Stock).outcome,
                         Session::Outcome::Ok);
            }
            p.s.Succeeded("601939", Quote::QueryKind::Stock);
            p.s.AfterUserRequest();
            QVERIFY(p.s.RefreshTimer()->isActive());
            if (minute == 40) {
                QVERIFY(p.s.Holiday().isNull());
                QCOMPARE(p.s.RefreshTimer()->interval(), kFive);
            } else {
                QCOMPARE(p.s.Holiday(), QDate(2026, 12, 14));
                QCOMPARE(p.s.RefreshTimer()->interval(), int((23 * 60 + 25) * kMin));
            }
        }
    }

    // The wall clock set forward an hour while the steady one was not: the
    // refresh is measured again from the new time and the monitor restarts.
    void clockJumps()
    {
        OnDemo d;
        d.now = Bj(14, 8, 0);
        d.s.SetRefreshSeconds(5);
        d.s.Succeeded("601939", Quote::QueryKind::Stock);
        d.s.AfterUserRequest();
        QCOMPARE(d.s.RefreshTimer()->interval(), int(75 * kMin)); // the first due: 09:15
        Session::AlertMonitor m(d.s);
        m.SetLevels({{"600519", Alerts::Levels{1.0, {}}}});
        m.Start();
        QVERIFY(m.Timer()->remainingTime() > 50 * kMin); // 08:00: an hour, at most
        QSignalSpy jumped(&d.s, &Session::QuoteSession::clockJumped);
        QSignalSpy compared(d.s.ClockWatch(), &QTimer::timeout);
        d.s.SetClockWatchMs(50);
        QVERIFY(compared.wait(5000) && (compared.count() > 1 || compared.wait(5000)));
        QCOMPARE(jumped.count(), 0); // the clocks agree
        d.now = Bj(14, 10, 0);
        QVERIFY(jumped.wait(5000));
        QCOMPARE(d.s.RefreshTimer()->interval(), kFive);
        QVERIFY(m.Timer()->isActive());
        QCOMPARE(m.Timer()->interval(), 1000); // inside a session: soon
    }

    // A portal that trickles the list page a byte at a time: the check gives
    // it up at its deadline, and the next check asks again.
    void alertsDeadline()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        QList<QPointer<QTcpSocket>> peers;
        QTimer drip;
        drip.setInterval(100);
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* p = server.nextPendingConnection()) {
                ++connections;
                peers << p;
                p->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                         "Content-Length: 100000\r\n\r\n");
            }
            drip.start();
        });
        connect(&drip, &QTimer::timeout, &server, [&] {
            for (const auto& p : peers)
                if (p && p->state() == QAbstractSocket::ConnectedState) p->write("x");
        });
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        const QByteArray host = "127.0.0.1:" + QByteArray::number(server.serverPort());
        for (const char* key : {"PageHost", "IntradayChartHost", "KLineChartHost"})
            IniFile::WriteString(ini, "Portal", key, host);
        QDateTime now = Bj(14, 10, 0);
        Session::QuoteSession s;
        s.SetClock([&] { return now.toUTC(); });
        s.UsePortal(IniOf(ini), false);
        Session::AlertMonitor m(s);
        m.SetDeadlineMs(1500);
        m.SetIntervalMs(2000);
        m.SetLevels({{"600519", Alerts::Levels{1.0, {}}}, {"000002", Alerts::Levels{{}, 1.0}}});
        QElapsedTimer t;
        t.start();
        m.Tick();
        QVERIFY(m.Asking());
        QTRY_VERIFY_WITH_TIMEOUT(!m.Asking(), 10000);
        QVERIFY2(t.elapsed() >= 1400, QByteArray::number(t.elapsed()));
        QVERIFY(m.Timer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(connections >= 2, 10000); // the next check
        QVERIFY2(t.elapsed() < 8000, QByteArray::number(t.elapsed()));
        QTRY_VERIFY_WITH_TIMEOUT(!peers.first() ||
                                     peers.first()->state() == QAbstractSocket::UnconnectedState,
                                 5000);
    }

    // A list page that fails (refused, busy) waits for the next check; only
    // a portal with no list page (404) is asked one page per code.
    void alertsListFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("pages");
        QTest::newRow("429") << 429 << 0;
        QTest::newRow("500") << 500 << 0;
        QTest::newRow("no list page") << 0 << 2;
    }
    void alertsListFailures()
    {
        QFETCH(int, status);
        QFETCH(int, pages);
        OnPortal p; // 09:40: a page's date stops nothing yet
        Portal::Faults f;
        f.listStatus = status;
        p.fx.portal.SetFaults(f);
        Session::AlertMonitor m(p.s);
        m.SetLevels({{"600519", Alerts::Levels{1.0, {}}}, {"000002", Alerts::Levels{{}, 1.0}}});
        m.Tick();
        QTRY_VERIFY(!m.Asking());
        QCOMPARE(p.fx.portal.PageHits(), pages);
    }

    // The quiet check asks one list page for the alerts' codes and the more
    // ones, marks a code whose level its price crossed, says the list's
    // rows, and clears a mark once the code's figures are shown.
    void alertsMark()
    {
        OnDemo d;
        Session::AlertMonitor m(d.s);
        QVERIFY(m.Codes().isEmpty());
        m.Start();
        QVERIFY(!m.Timer()->isActive()); // nothing to check
        // 600519 is above 1 yuan: its upper level is crossed; 000002 is not
        // below 1 yuan.
        m.SetLevels({{"600519", Alerts::Levels{1.0, {}}}, {"000002", Alerts::Levels{{}, 1.0}}});
        QList<QByteArray> more{" 600519", "601939"};
        m.SetMoreCodes([&] { return more; });
        QCOMPARE(m.Codes(), (QList<QByteArray>{"000002", "600519", "601939"}));
        QSignalSpy marks(&m, &Session::AlertMonitor::marksChanged);
        QSignalSpy listed(&m, &Session::AlertMonitor::listSeen);
        m.Start();
        QVERIFY(m.Timer()->isActive());
        QCOMPARE(m.Timer()->interval(), 1000);
        m.Tick();
        QVERIFY(m.Asking());
        QTRY_VERIFY(!m.Asking());
        QCOMPARE(listed.count(), 1);
        QCOMPARE(listed[0][0].value<QList<QByteArray>>(),
                 (QList<QByteArray>{"000002", "600519", "601939"}));
        QCOMPARE(m.Marks(), QSet<QByteArray>{"600519"});
        QCOMPARE(marks.count(), 1);
        QCOMPARE(m.Timer()->interval(), 60 * 1000);
        // The same crossing again marks nothing new.
        m.Tick();
        QTRY_VERIFY(!m.Asking());
        QCOMPARE(marks.count(), 1);
        // Seen in the window's figures: the mark goes.
        m.SeePrice("600519", 2000, true);
        QVERIFY(m.Marks().isEmpty());
        QCOMPARE(marks.count(), 2);
        // Saturday: the tick asks nothing and waits, an hour at most.
        d.now = Bj(19, 10, 0);
        m.Tick();
        QVERIFY(!m.Asking());
        QCOMPARE(listed.count(), 2);
        QCOMPARE(m.Timer()->interval(), 3600 * 1000);
        // The session's end stops the checks.
        d.now = Bj(14, 9, 40);
        d.s.Close();
        m.Schedule();
        QVERIFY(!m.Timer()->isActive());
    }
};

QTEST_MAIN(TstSession)
#include "tst_session.moc"
