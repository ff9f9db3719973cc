// Waits that must end: a chart that trickles, a portal that never answers,
// and a key held down against a slow page. These run the real limits (about
// 30 s each), so they live apart from the quick fault tests.
#include "Files.h"
#include "Messages.h"
#include "PortalFixture.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

Q_DECLARE_METATYPE(Portal::Faults)

class TstDeadlines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    // Each stalled transfer ends with its own message within the wait's
    // bound, and the chart on screen stays.
    void stalledTransfers_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");
        Portal::Faults trickle;
        trickle.chartTrickleMs = 5000;
        QTest::newRow("chart trickles a byte every 5 s")
            << trickle << QStringLiteral("下载实时图片失败!") << 29000 << 35000;
        Portal::Faults silent;
        silent.pageSilent = true;
        QTest::newRow("portal accepts and never answers (3001 polls)")
            << silent << QStringLiteral("访问超时，请重试！") << 29000 << 40000;
    }
    void stalledTransfers()
    {
        QFETCH(Portal::Faults, faults);
        QFETCH(QString, message);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        const QImage before = w.Image1->Picture();
        fx.portal.SetFaults(faults);
        QElapsedTimer t;
        t.start();
        w.btn_Find->click();
        const qint64 ms = t.elapsed();
        qInfo("ended after %lld ms", ms);
        fx.portal.SetFaults({});
        QCOMPARE(m.texts, QStringList{message});
        QVERIFY2(ms >= atLeastMs && ms <= atMostMs, qPrintable(QString::number(ms)));
        QCOMPARE(w.Image1->Picture(), before);
        QVERIFY(w.btn_Find->isEnabled());
    }

    // F3 during a trickling chart closes the window at once, quietly.
    void hotKeyQuitDuringChart()
    {
        PortalFixture fx;
        auto* w = new TFrm_Main(fx.dir.path());
        w->show();
        Messages m;
        Portal::Faults trickle;
        trickle.chartTrickleMs = 60000;
        fx.portal.SetFaults(trickle);
        QTimer::singleShot(1000, w, [w] { w->WMHotKey(AtomF3); });
        QElapsedTimer t;
        t.start();
        w->btn_Find->click();
        QVERIFY(w->Closed());
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m.texts, QStringList());
        fx.portal.SetFaults({});
        delete w;
    }

    // Enter held down against a slow page: the presses that arrive during
    // the wait start nothing, so there is one request and no nesting.
    void enterHeldDown()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        w.show();
        Messages m;
        Portal::Faults slow;
        slow.pageDelayMs = 1500;
        fx.portal.SetFaults(slow);
        QLineEdit* edit = w.CB_Stock->lineEdit();
        // 5000 presses queued, as auto-repeat would deliver them over minutes.
        QTimer::singleShot(0, &w, [edit] {
            for (int i = 0; i < 5000; ++i)
                QCoreApplication::postEvent(
                    edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        });
        w.btn_Find->click();
        QCoreApplication::processEvents(); // any presses still queued arrive after the wait
        QCOMPARE(fx.portal.PageHits(), 1); // a nested request would have asked again
        QCOMPARE(m.texts, QStringList());
        QVERIFY(!w.Lab[1]->text().isEmpty());
        QCOMPARE(w.CB_Stock->count(), 1);
    }
};

QTEST_MAIN(TstDeadlines)
#include "tst_deadlines.moc"
