// The window at the desktop's scale (QT_SCALE_FACTOR, one run per factor):
// every text fits its control, and the built-in portal's chart has the
// screen's pixels at every zoom step rather than 545 x 300 stretched.
#include "Messages.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace
{
// The factor the desktop is at: QT_SCALE_FACTOR's, or under Windows the
// one the test is told its DPI setting makes.
double Factor()
{
    return qEnvironmentVariable(
               "PENWICKET_TEST_SCALE",
               qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")))
        .toDouble();
}

// The chart's pixels at each step, worked out by hand: the side in units
// times the factor, rounded up. Steps: as asked (545 x 300), 放大 (654 x
// 360), then 缩小 twice (523 x 288, 418 x 230), and at 150 % chosen in the
// menu (817 x 450).
struct Pixels {
    QSize standard, enlarged, reduced, menu150;
};
Pixels Expected(double f)
{
    if (f == 1.25) return {{682, 375}, {818, 450}, {523, 288}, {1022, 563}};
    if (f == 1.5) return {{818, 450}, {981, 540}, {627, 345}, {1226, 675}};
    if (f == 2) return {{1090, 600}, {1308, 720}, {836, 460}, {1634, 900}};
    return {{545, 300}, {654, 360}, {418, 230}, {817, 450}};
}

// A control whose text is wider than the room it has: "name: text".
QStringList Clipped(QWidget& window)
{
    QStringList out;
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&window) || l->text().isEmpty() || l->wordWrap()) continue;
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        if (need > l->contentsRect().width())
            out << QStringLiteral("%1 \"%2\" %3 > %4")
                       .arg(l->objectName(), l->text())
                       .arg(need)
                       .arg(l->contentsRect().width());
    }
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window) || b->text().isEmpty()) continue;
        // A tool button shows its text when it has no icon.
        if (qobject_cast<QToolButton*>(b) && !b->icon().isNull()) continue;
        // The text and the frame each side; the style's padding may give way.
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int need = b->fontMetrics().horizontalAdvance(b->text()) + 2 * frame;
        if (need > b->width())
            out << QStringLiteral("%1 \"%2\" %3 > %4")
                       .arg(b->objectName(), b->text())
                       .arg(need)
                       .arg(b->width());
    }
    return out;
}
} // namespace

class TstScaled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Penwicket"));
        // The platform the runner meant (wine drops QT_ variables on their
        // way: the runner says which it set, under a name that gets through).
        const QString want = qEnvironmentVariable("PENWICKET_WANT_PLATFORM");
        if (!want.isEmpty()) QCOMPARE(QGuiApplication::platformName(), want);
    }

    // The screen is at the factor asked: else the rest proves nothing.
    void screenAtTheFactor()
    {
        QWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.devicePixelRatioF(), Factor());
    }

    void textsFit()
    {
        QTemporaryDir dir;
        TFrm_Main w(FilePlaces::Beside(dir.path()), nullptr, true);
        Messages m;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The widest figures the demo shows: a stock, a fund at three
        // decimals, an index.
        for (const char* code : {"600519", "510300", "sh000300"}) {
            w.CB_Stock->setEditText(QString::fromLatin1(code));
            w.btn_Find->click();
            QCOMPARE(m.texts, QStringList());
            const QStringList clipped = Clipped(w);
            QVERIFY2(clipped.isEmpty(), qPrintable(code + QStringLiteral(": ") +
                                                   clipped.join(QStringLiteral("; "))));
        }
        QVERIFY2(w.menuBar()->sizeHint().width() <= w.menuBar()->width(),
                 qPrintable(QString::number(w.menuBar()->sizeHint().width())));
        QVERIFY(w.CB_Stock->sizeHint().height() <= w.CB_Stock->height() + 1);
    }

    void chartDrawnForTheScreen()
    {
        QTemporaryDir dir;
        TFrm_Main w(FilePlaces::Beside(dir.path()), nullptr, true);
        Messages m;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const Pixels want = Expected(Factor());
        auto pixels = [&w] { return w.Image1->Picture().size(); };

        w.CB_Stock->setEditText(QStringLiteral("600519"));
        w.btn_Find->click();
        QCOMPARE(w.Image1->size(), QSize(545, 300));
        QCOMPARE(pixels(), want.standard);

        // 放大: stretched at once, drawn anew at the new size soon after.
        w.btn_big->click();
        QCOMPARE(w.Image1->size(), QSize(654, 360));
        QTRY_COMPARE(pixels(), want.enlarged);
        w.btn_small->click();
        w.btn_small->click();
        QCOMPARE(w.Image1->size(), QSize(418, 230));
        QTRY_COMPARE(pixels(), want.reduced);

        // Black and white and the refresh keep the size and the pixels.
        w.NSingle->trigger();
        QCOMPARE(pixels(), want.reduced);
        w.SpeedButton3->click();
        QCOMPARE(w.Image1->size(), QSize(418, 230));
        QCOMPARE(pixels(), want.reduced);
        const QImage bw = w.Image1->Picture().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < bw.height(); y += 3)
            for (int x = 0; x < bw.width(); x += 3)
                QVERIFY(bw.pixel(x, y) == 0xFFFFFFFFu || bw.pixel(x, y) == 0xFF000000u);

        // The daily chart at a scale chosen in the menu: drawn at that size.
        w.N150->trigger();
        w.btn_DayKLine->click();
        QCOMPARE(w.Image1->size(), QSize(817, 450));
        QCOMPARE(pixels(), want.menu150);
        QCOMPARE(m.texts, QStringList());
    }
};

QTEST_MAIN(TstScaled)
#include "tst_scaled.moc"
