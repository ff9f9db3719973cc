#include "tray/TrayIcon.h"

#include <QApplication>
#include <QMenu>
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
            QCOMPARE(s, &t);
            ++clicks;
        };
        t.OnDblClick = [&](QObject*) { ++doubles; };
        QCOMPARE(t.ClickTimer()->interval(), QApplication::doubleClickInterval());
        t.ClickTimer()->setInterval(50);
        t.LeftButtonDown();
        QCOMPARE(clicks, 0);
        t.LeftButtonDown(); // a running timer keeps its countdown
        QTest::qWait(150);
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
        t.LeftDoubleClick();
        QTest::qWait(150);
        QCOMPARE(clicks, 0);
        QCOMPARE(doubles, 1);
    }

    void withoutDblClickFiresAtOnce()
    {
        TTrayIcon t(nullptr);
        int clicks = 0;
        t.OnClick = [&](QObject*) { ++clicks; };
        t.LeftButtonDown();
        QCOMPARE(clicks, 1);
        QVERIFY(!t.ClickTimer()->isActive());
    }

    void destroyedMenuIsForgotten()
    {
        TTrayIcon t(nullptr);
        auto* menu = new QMenu;
        t.SetPopupMenu(menu);
        QCOMPARE(t.PopupMenu(), menu);
        delete menu;
        QVERIFY(!t.PopupMenu());
        t.RightButtonDown(); // does nothing, and does not crash
    }
};

QTEST_MAIN(TstTray)
#include "tst_tray.moc"
