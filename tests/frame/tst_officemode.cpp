// Office mode and the quiet alerts on the loopback portal, the clock set by
// the test: what the figures, the name, the chart and the history show, what
// is written, when the alert codes are asked and what a crossing marks.
#include "Files.h"
#include "Messages.h"
#include "PortalFixture.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>

namespace
{
// Beijing wall time; 2026-12-14 is a Monday.
QDateTime Bj(int h, int mi, int day = 14)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, mi), QTimeZone(8 * 3600));
}
const QString kPlain = QStringLiteral("新建 文本文件.txt - 记事本");
const QString kMarked = QStringLiteral("*新建 文本文件.txt - 记事本");
const QColor kRed(255, 0, 0), kGreen(0, 128, 0);

QColor TextColour(const QLabel* l)
{
    return l->palette().color(QPalette::WindowText);
}
// Every pixel black or white.
bool BlackAndWhite(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            if (p != 0 && p != 0xFFFFFF) return false;
        }
    return true;
}

// The program on the fixture's portal at a Beijing time the test moves; its
// own minute timer out of the way, so that each check is the test's. Before
// 09:45: the stand-in's session date is the real today's, which from 09:45
// on would tell the program that the test's Monday has no trading.
struct Office {
    PortalFixture fx;
    std::unique_ptr<TFrm_Main> w;
    QDateTime now = Bj(9, 40);
    void Start()
    {
        w = std::make_unique<TFrm_Main>(fx.dir.path());
        w->Quotes().SetClock([this] { return now.toUTC(); });
        w->Monitor().Timer()->stop();
        w->Monitor().SetIntervalMs(3600 * 1000);
        w->show();
    }
    // n alert lines from the code first on, each with the value, after
    // what System.ini holds.
    void AddAlerts(int n, int first, const QByteArray& value)
    {
        QByteArray ini = ReadAll(fx.Path("System.ini")) + "[Alerts]\r\n";
        for (int i = 0; i < n; ++i)
            ini += QByteArray::number(first + i) + '=' + value + "\r\n";
        WriteFile(fx.Path("System.ini"), ini);
    }
    void Price(double p)
    {
        Portal::Faults f;
        f.price = p;
        fx.portal.SetFaults(f);
    }
    // One quiet check that must ask nothing: whether to ask is decided in
    // the tick itself, so nothing queued right after it means no request.
    bool Quiet()
    {
        const int before = fx.portal.PageHits();
        w->Monitor().Tick();
        return !w->Monitor().Asking() && fx.portal.PageHits() == before;
    }
    // One quiet check; true when it asked the portal for a page and has
    // read the answer.
    bool Check(int waitMs = 30000)
    {
        const int before = fx.portal.PageHits();
        w->Monitor().Tick();
        return QTest::qWaitFor(
            [&] { return fx.portal.PageHits() > before && !w->Monitor().Asking(); }, waitMs);
    }
};
} // namespace

class TstOfficeMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    // The tick shows at once what is on the window without the colours and
    // the names, asks nothing, and writes [Office] Mode and nothing else.
    void officeMode()
    {
        Office o;
        o.fx.Set("Alias", "600519", "MT");
        o.fx.Set("Stock", "CodeList",
                 Codec::ToGbk(
                     QStringLiteral("600519 | 贵州茅台#601939 | 建设银行#000002 | (演示)万科A")));
        o.Start();
        Messages m;
        QVERIFY(o.w->QueryStock("601939", Quote::QueryKind::Stock));
        o.w->CB_Stock->setCurrentIndex(0); // the box's line shows an older item
        QCOMPARE(o.w->CB_Stock->currentText(), QStringLiteral("600519 | 贵州茅台"));
        const QColor coloured = TextColour(o.w->Lab[1]);
        QVERIFY(coloured == kRed || coloured == kGreen);
        QCOMPARE(o.w->Lab[0]->text(), QStringLiteral("(演示)建设银行"));
        QVERIFY(!BlackAndWhite(o.w->Image1->Picture()));
        const QByteArray ini = ReadAll(o.fx.Path("System.ini"));
        const int pages = o.fx.portal.PageHits(), charts = o.fx.portal.ChartHits();

        o.w->officeModeAction->trigger();
        QVERIFY(o.w->OfficeMode());
        const QColor windowText = QApplication::palette(o.w->Lab[1]).color(QPalette::WindowText);
        for (int i = 0; i < 14; ++i)
            QCOMPARE(TextColour(o.w->Lab[i]), windowText);
        QCOMPARE(o.w->Lab[0]->text(), QStringLiteral("(演示)JSYH"));
        QVERIFY(o.w->Lab[2]->text().startsWith(QStringLiteral("增量:"))); // the sign stays
        QVERIFY(BlackAndWhite(o.w->Image1->Picture()));
        QCOMPARE(o.w->CB_Stock->itemText(0), QStringLiteral("600519 | MT"));
        QCOMPARE(o.w->CB_Stock->itemText(1), QStringLiteral("601939 | JSYH"));
        QCOMPARE(o.w->HistoryItemAt(1), QStringLiteral("601939 | 建设银行"));
        QCOMPARE(o.w->CB_Stock->currentText(), QStringLiteral("600519 | MT")); // and follows
        QCOMPARE(o.w->CB_Stock->itemText(2), QStringLiteral("000002 | (演示)WKA"));
        QCOMPARE(o.fx.portal.PageHits(), pages);
        QCOMPARE(o.fx.portal.ChartHits(), charts);
        QCOMPARE(ReadAll(o.fx.Path("System.ini")), ini + "[Office]\r\nMode=1\r\n");
        QCOMPARE(o.w->MultiColor, true); // the stored colour choice is the user's

        // A new answer in office mode, and a code recorded: the history file
        // keeps the names.
        QVERIFY(o.w->QueryStock("600519", Quote::QueryKind::Stock));
        QCOMPARE(o.w->Lab[0]->text(), QStringLiteral("(演示)MT"));
        QCOMPARE(TextColour(o.w->Lab[1]), windowText);
        QVERIFY(BlackAndWhite(o.w->Image1->Picture()));
        QVERIFY(IniFile::Find(ReadAll(o.fx.Path("System.ini")), "Stock", "CodeList")
                    ->contains(Codec::ToGbk(QStringLiteral("贵州茅台"))));

        // Off again: the colours and the names come back.
        o.w->officeModeAction->trigger();
        QVERIFY(!o.w->OfficeMode());
        const QColor back = TextColour(o.w->Lab[1]);
        QVERIFY(back == kRed || back == kGreen);
        QCOMPARE(o.w->Lab[0]->text(), QStringLiteral("(演示)贵州茅台"));
        QVERIFY(!BlackAndWhite(o.w->Image1->Picture()));
        QCOMPARE(o.w->CB_Stock->itemText(0), QStringLiteral("600519 | 贵州茅台"));
        QCOMPARE(o.w->CB_Stock->itemText(1), QStringLiteral("601939 | 建设银行"));
        QCOMPARE(o.w->CB_Stock->currentText(), QStringLiteral("600519 | 贵州茅台"));
        QCOMPARE(IniFile::Find(ReadAll(o.fx.Path("System.ini")), "Office", "Mode").value_or("-"),
                 QByteArray("0"));
        QCOMPARE(m.texts, QStringList());

        // Read back at the next start.
        o.w->officeModeAction->trigger();
        o.w.reset();
        o.Start();
        QVERIFY(o.w->OfficeMode());
        QVERIFY(o.w->officeModeAction->isChecked());
    }

    // A crossing marks the caption and the tray's tool tip; the mark stays
    // until the user sees the code's figures or saves; no second mark while
    // the price stays past the level, a new one after it came back 0.5 %.
    void alertCrossing()
    {
        Office o;
        o.fx.Set("Alerts", "601939", "10,");
        o.Price(9.5);
        o.Start();
        Messages m;
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kPlain);
        o.Price(10.2);
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kMarked);
        QCOMPARE(o.w->TrayIcon->Hint(), kMarked);
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kMarked);
        // The user asks for the code: the figures are seen, the mark goes.
        QVERIFY(o.w->QueryStock("601939", Quote::QueryKind::Stock));
        QCOMPARE(o.w->windowTitle(), kPlain);
        QCOMPARE(o.w->TrayIcon->Hint(), QString());
        QVERIFY(o.Check()); // still 10.2: no second mark
        QCOMPARE(o.w->windowTitle(), kPlain);
        o.Price(9.96); // back, but not 0.5 %
        QVERIFY(o.Check());
        o.Price(10.1);
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kPlain);
        o.Price(9.94); // 0.5 % back: armed again
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kPlain);
        o.Price(10.0);
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kMarked);
        QCOMPARE(m.texts, QStringList());
    }

    // No alert, no request; none outside the sessions; a pre-open 0.00 and
    // a failed request say nothing.
    void alertsStayQuiet()
    {
        {
            Office o;
            o.Start();
            QVERIFY(!o.w->Monitor().Timer()->isActive());
            QVERIFY(o.Quiet());
            QCOMPARE(o.fx.portal.PageHits(), 0);
            QVERIFY(!o.w->Monitor().Timer()->isActive());
        }
        Office o;
        o.fx.Set("Alerts", "601939", "10,9");
        o.Price(0);
        o.now = Bj(9, 20);
        o.Start();
        Messages m;
        for (const QDateTime& at : {Bj(9, 20), Bj(12, 0), Bj(15, 0), Bj(10, 0, 19)}) {
            o.now = at;
            QVERIFY2(o.Quiet(), qPrintable(at.toString()));
            QVERIFY(o.w->Monitor().Timer()->isActive()); // waiting for the next session
        }
        QCOMPARE(o.w->Monitor().Timer()->remainingTime() > 0, true);
        o.now = Bj(9, 20);
        o.w->Monitor().Tick();
        QVERIFY(std::abs(o.w->Monitor().Timer()->remainingTime() - 10 * 60 * 1000) < 2000);
        o.now = Bj(9, 31);
        QVERIFY(o.Check()); // 0.00 before the first trade: under 9, but no alert
        QCOMPARE(o.w->windowTitle(), kPlain);
        Portal::Faults broken;
        broken.page404 = true;
        o.fx.portal.SetFaults(broken);
        QVERIFY(o.Check());
        QCOMPARE(o.w->windowTitle(), kPlain);
        o.Price(8.5);
        QVERIFY(o.Check()); // the next minute asks again
        QCOMPARE(o.w->windowTitle(), kMarked);
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(o.w->Monitor().Marks().size(), 1);
    }

    // 3,000 alert codes: each minute's quiet check asks for the first 60
    // only, then stops until the next minute; the dialog says so.
    void quietChecksCapped()
    {
        Office o;
        o.AddAlerts(3000, 600000, "100,1");
        o.Start();
        const int before = o.fx.portal.PageHits();
        QVERIFY(o.Check());
        QTRY_VERIFY(!o.w->Monitor().Asking());
        QCOMPARE(o.fx.portal.PageHits() - before, 60);
        QVERIFY(o.Check()); // the next minute: 60 again
        QTRY_VERIFY(!o.w->Monitor().Asking());
        QCOMPARE(o.fx.portal.PageHits() - before, 120);
        QString said;
        QTimer::singleShot(0, o.w.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            if (auto* cap = dialog->findChild<QLabel*>(QStringLiteral("AlertsCap")))
                said = cap->text();
            dialog->close();
        });
        o.w->alertsAction->trigger();
        QCOMPARE(said, QStringLiteral("最多查询前 60 个代码，其余 2940 个不会查询"));
    }

    // 价格提醒's 确定 is one replacement of the file, whatever it changed, and
    // a line edited by hand meanwhile that the dialog left alone stays as
    // it was written.
    void alertsDialogWritesOnce()
    {
        Office o;
        o.AddAlerts(33, 600100, "20,10");
        o.Start();
        QByteArray file = ReadAll(o.fx.Path("System.ini"));
        file.replace("600132=20,10", "600132 = 25 ,10"); // by hand, meanwhile
        WriteFile(o.fx.Path("System.ini"), file);
        const int writes = IniFile::Replacements();
        QTimer::singleShot(0, o.w.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            auto* t = dialog->findChild<QTableWidget*>(QStringLiteral("AlertsTable"));
            for (int r = 0; r < 32; ++r)
                t->item(r, 1)->setText(QStringLiteral("30"));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        o.w->alertsAction->trigger();
        QCOMPARE(IniFile::Replacements(), writes + 1);
        const QByteArray after = ReadAll(o.fx.Path("System.ini"));
        QVERIFY(after.contains("\r\n600100=30,10\r\n"));
        QVERIFY(after.contains("\r\n600131=30,10\r\n"));
        QVERIFY(after.contains("\r\n600132 = 25 ,10\r\n"));
    }

    // A weekday the market does not trade: from 09:45 on, a page that says
    // the figures are Friday's ends the quiet checks until the next session.
    void holidayStopsTheQuietChecks()
    {
        Office o;
        o.fx.Set("Alerts", "601939", "10,9");
        o.fx.Set("Alerts", "600519", "10,9");
        Portal::Faults f;
        f.sessionDate = QDate(2026, 12, 11); // Friday
        o.fx.portal.SetFaults(f);
        o.now = Bj(9, 50);
        o.Start();
        QVERIFY(o.Check());
        QTRY_VERIFY(!o.w->Monitor().Asking());
        const int hits = o.fx.portal.PageHits();
        QCOMPARE(hits, 1); // the first page said it: the second code waits
        o.now = Bj(10, 30);
        QVERIFY(o.Quiet());
        QCOMPARE(o.fx.portal.PageHits(), hits);
        QVERIFY(o.w->Monitor().Timer()->remainingTime() > 60 * 1000); // the next day's session
    }

    // Before the session the first check waits for 09:30, measured on the
    // wall clock. The clock then jumps into the session (a resume from
    // sleep at 10:00, a clock set by hand): the watch sees it and the
    // first quiet check follows at once, not an hour later.
    void clockJumpIntoTheSession()
    {
        Office o;
        o.fx.Set("Alerts", "601939", "10,9");
        Portal::Faults f;
        f.sessionDate = QDate(2026, 12, 14); // the pages are of the test's Monday
        o.fx.portal.SetFaults(f);
        o.now = Bj(8, 0);
        o.Start();
        o.w->Monitor().SetIntervalMs(60 * 1000);
        o.w->Monitor().Tick();
        QVERIFY(o.w->Monitor().Timer()->remainingTime() > 50 * 60 * 1000); // an hour, at most
        o.w->Quotes().SetClockWatchMs(200);
        o.now = Bj(10, 0);
        QTRY_VERIFY_WITH_TIMEOUT(o.fx.portal.PageHits() >= 1, 10000);
        QVERIFY2(
            o.w->Monitor().Timer()->remainingTime() <= 70 * 1000, // a coarse timer: 5 % late
            QByteArray::number(o.w->Monitor().Timer()->remainingTime())); // every minute from now
    }
};

QTEST_MAIN(TstOfficeMode)
#include "tst_officemode.moc"
