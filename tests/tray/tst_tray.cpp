/*
 * Checks how a tray icon tells a single left click from a double one, and what the other buttons
 * do. Direct cases call the button handlers; a table-driven case emits activated() on the inner
 * QSystemTrayIcon instead. Where OnDblClick is set, the click timer is cut to 50 ms and must stop
 * before the counters are read, since a held-back click arrives only when it runs out.
 */
#include "tray/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

class TstTray : public QObject
{
    Q_OBJECT

private slots:
    void singleClickWaitsForDoubleClickTime()
    {
        TTrayIcon t(nullptr);
        int clicks = 0, doubles = 0;
        t.OnClick = [&](QObject* s) {
            // A failed QCOMPARE returns from this lambda only, so the count stays 0 and the check
            // on clicks fails too.
            QCOMPARE(s, &t);
            ++clicks;
        };
        t.OnDblClick = [&](QObject*) { ++doubles; };
        QCOMPARE(t.ClickTimer()->interval(), QApplication::doubleClickInterval());
        t.ClickTimer()->setInterval(50);
        t.LeftButtonDown();
        // No event loop has run yet, so a count of 0 shows that the press itself does not call
        // OnClick.
        QCOMPARE(clicks, 0);
        t.LeftButtonDown(); // a running timer keeps its countdown
        QTRY_VERIFY(!t.ClickTimer()->isActive()); // the single click, if any, has fired
        QCOMPARE(clicks, 1);
        QCOMPARE(doubles, 0);
    }

    void doubleClickFiresOnlyDblClick()
    {
        TTrayIcon t(nullptr);
        int clicks = 0, doubles = 0;
        t.OnClick = [&](QObject*) { ++clicks; };
        t.OnDblClick = [&](QObject*) { ++doubles; };
        t.ClickTimer()->setInterval(50);
        t.LeftButtonDown(); // Qt: Trigger, then DoubleClick
        // This has to cancel the countdown the press began; otherwise OnClick would follow 50 ms
        // later and clicks would be 1.
        t.LeftDoubleClick();
        QTRY_VERIFY(!t.ClickTimer()->isActive()); // the single click, if any, has fired
        QCOMPARE(clicks, 0);
        QCOMPARE(doubles, 1);
    }

    void withoutDblClickFiresAtOnce()
    {
        TTrayIcon t(nullptr);
        int clicks = 0;
        // OnDblClick stays unset, so there is nothing to wait for: the count must be 1 before any
        // event loop runs.
        t.OnClick = [&](QObject*) { ++clicks; };
        t.LeftButtonDown();
        QCOMPARE(clicks, 1);
        QVERIFY(!t.ClickTimer()->isActive());
    }

    // The clicks as Qt reports them, through its icon's activated() signal:
    // what reaches OnClick, OnDblClick and the menu.
    void routedFromQtsSignal_data()
    {
        // The reasons are stored as plain ints and cast back to the enum when emitted.
        QTest::addColumn<QList<int>>("reasons");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("doubles");
        QTest::addColumn<bool>("menuShown");
        using R = QSystemTrayIcon::ActivationReason;
        QTest::newRow("single click") << QList<int>{R::Trigger} << 1 << 0 << false;
        QTest::newRow("double click") << QList<int>{R::Trigger, R::DoubleClick} << 0 << 1 << false;
        QTest::newRow("right click") << QList<int>{R::Context} << 0 << 0 << true;
        QTest::newRow("middle click") << QList<int>{R::MiddleClick} << 0 << 0 << false;
    }
    void routedFromQtsSignal()
    {
        QFETCH(QList<int>, reasons);
        QFETCH(int, clicks);
        QFETCH(int, doubles);
        QFETCH(bool, menuShown);
        TTrayIcon t(nullptr);
        QMenu menu;
        menu.addAction(QStringLiteral("显示"));
        t.SetPopupMenu(&menu);
        int c = 0, d = 0;
        t.OnClick = [&](QObject*) { ++c; };
        t.OnDblClick = [&](QObject*) { ++d; };
        t.ClickTimer()->setInterval(50);
        for (int r : reasons)
            emit t.SystemIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(r));
        QTRY_VERIFY(!t.ClickTimer()->isActive()); // the single click, if any, has fired
        QCOMPARE(c, clicks);
        QCOMPARE(d, doubles);
        QCOMPARE(menu.isVisible(), menuShown);
        menu.close();
    }

    void destroyedMenuIsForgotten()
    {
        TTrayIcon t(nullptr);
        auto* menu = new QMenu;
        t.SetPopupMenu(menu);
        QCOMPARE(t.PopupMenu(), menu);
        delete menu;
        // The pointer must clear itself when the menu dies, or the right click below would use a
        // deleted object.
        QVERIFY(!t.PopupMenu());
        t.RightButtonDown(); // does nothing, and does not crash
    }
};

QTEST_MAIN(TstTray)
#include "tst_tray.moc"
