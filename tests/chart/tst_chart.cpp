/*
 * Checks the chart's resizing, recolouring, fading and loading, partly by calling the Chart
 * functions directly and partly by pressing the controls of a real main window. Tests that open a
 * window give it a temporary folder of their own, so stored settings cannot pass from one test to
 * the next. The folder is declared before the window and therefore outlives it. Expected sizes
 * follow from steps of 1.2 and 0.8 with the fraction dropped, and much of what is tested is where
 * that rounding or the upper bound stops a change.
 */
#include "Messages.h"
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "settings/IniFile.h"
#include "text/Error.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TstChart : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first, and a failure here keeps the other tests from running.
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Penwicket"));
        // The platform the runner meant (wine drops QT_ variables on their
        // way: the runner says which it set, under a name that gets through).
        const QString want = qEnvironmentVariable("PENWICKET_WANT_PLATFORM");
        // Without the variable, whatever platform Qt picked is accepted.
        if (!want.isEmpty()) QCOMPARE(QGuiApplication::platformName(), want);
    }

    void resizeSide_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("enlarge");
        QTest::addColumn<int>("result");
        // Sides of 4 and less cannot grow: 4 x 1.2 = 4.8 is cut back to 4, while 5 x 1.2 = 6 gets
        // through.
        const int up[][2] = {{100, 120}, {545, 654}, {10, 12}, {5, 6}, {4, 4},
                             {3, 3},     {2, 2},     {1, 1},   {0, 0}};
        for (auto& r : up)
            QTest::addRow("enlarge %d", r[0]) << r[0] << true << r[1];
        // Reducing has no such floor: 2 x 0.8 = 1.6 gives 1, then 0.8 gives 0.
        const int down[][2] = {{654, 523}, {100, 80}, {5, 4}, {2, 1}, {1, 0}, {0, 0}};
        for (auto& r : down)
            QTest::addRow("reduce %d", r[0]) << r[0] << false << r[1];
        // 15000 x 1.2 = 18000 passes the bound, and the side stays as it was instead of being
        // clipped to the bound.
        QTest::newRow("cap stops growth") << 15000 << true << 15000;
        // 13653 x 1.2 = 16383.6, cut to 16383, still fits.
        QTest::newRow("cap exact") << 13653 << true << 16383;
    }
    void resizeSide()
    {
        QFETCH(int, size);
        QFETCH(bool, enlarge);
        QFETCH(int, result);
        QCOMPARE(Chart::ResizeSide(size, enlarge ? Chart::kEnlarge : Chart::kReduce), result);
    }

    void enlargeKeepsProportions()
    {
        // One side would pass the bound: neither grows.
        QCOMPARE(Chart::ResizeBoth({14000, 300}, Chart::kEnlarge), QSize(14000, 300));
        // The same with the sides swapped, so that a check of the width alone would fail.
        QCOMPARE(Chart::ResizeBoth({300, 14000}, Chart::kEnlarge), QSize(300, 14000));
        QCOMPARE(Chart::ResizeBoth({545, 300}, Chart::kEnlarge), QSize(654, 360));
        // The bound holds back growth only: a large picture can still be made smaller.
        QCOMPARE(Chart::ResizeBoth({14000, 300}, Chart::kReduce), QSize(11200, 240));
    }

    void commandsOnTheWindow()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        // Before any chart: the empty control from its layout size.
        w.btn_big->click();
        // One step of 1.2 makes this from 1152 by 864, fractions dropped.
        QCOMPARE(w.Image1->size(), QSize(1382, 1036));
        QCOMPARE(w.Pnl_Image->size(), w.Image1->size());
        // Resizing must not open a hidden panel.
        QVERIFY(w.Pnl_Image->isHidden());
        w.Image1->resize(545, 545);
        // A click on the picture enlarges it: 545 becomes 654, and the reduce button then makes
        // 523 of that. Without the click the result would be 436. It also shows that one step down
        // does not undo one step up.
        w.Image1Click();
        w.btn_small->click();
        QCOMPARE(w.Image1->size(), QSize(523, 523));
        // About 24 steps bring 523 down to 0; the others check that it stays there.
        for (int i = 0; i < 40; ++i)
            w.btn_small->click();
        QCOMPARE(w.Image1->size(), QSize(0, 0));
        // Zero times any factor is zero, so the button cannot bring the picture back.
        w.btn_big->click();
        QCOMPARE(w.Image1->size(), QSize(0, 0));

        w.btn_HideShow->click();
        QVERIFY(!w.Pnl_Image->isHidden());
        // The tool tip names what the next click does, so it says hide while the panel is shown
        // and show while it is hidden.
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("隐藏图片"));
        w.btn_HideShow->click();
        QVERIFY(w.Pnl_Image->isHidden());
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("显示图片"));
    }

    void sixtyEnlargesStayQuickAndCapped()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QImage chart(545, 300, QImage::Format_RGB32);
        chart.fill(Qt::red);
        w.Image1->SetPicture(chart);
        w.Pnl_Image->resize(w.Image1->size());
        w.Pnl_Image->show();
        w.show();
        // Started after show(), so that building the window is not counted.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 60; ++i) {
            w.btn_big->click();
            // Lets the window handle its pending events, painting included, after each click;
            // otherwise the loop would time little more than the arithmetic.
            QCoreApplication::processEvents();
        }
        QVERIFY(w.Image1->width() <= Chart::kMaxSide && w.Image1->height() <= Chart::kMaxSide);
        // Proves that growth ended at the bound and not earlier: a width of 16384 / 1.2 or less
        // would have had room for another step. From 545 the width gets to about 14455 in 18
        // clicks, and the remaining clicks change nothing.
        QVERIFY(w.Image1->width() > 16384 / 1.2);
        // Painting a huge stretched control draws only what is exposed.
        w.repaint();
        // Scaling whole bitmaps of that size took minutes; bench_chart has the speed.
        QVERIFY2(t.elapsed() < 30000, "enlarging should not scale whole bitmaps");
    }

    void scaleMenuKeepsChart()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.Image1->resize(300, 200);
        w.N150->trigger();
        // Choosing an initial scale leaves the chart already shown at its size.
        QCOMPARE(w.Image1->size(), QSize(300, 200));
        QVERIFY(w.N150->isChecked() && !w.N100->isChecked());
        QCOMPARE(w.ScaleText, QByteArray("1.5"));
        // Read back while the window is still open: the choice must reach the file at once, not
        // when the program closes.
        QCOMPARE(IniFile::ReadString(dir.filePath("System.ini"), "Size", "Scale", ""),
                 QByteArray("1.5"));
    }

    void monochromePixels()
    {
        QImage img(6, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, qRgb(255, 255, 255));
        img.setPixel(1, 0, qRgb(220, 220, 220)); // light grey grid
        // Pure red and pure green each sum to 255 over the three channels, well under the
        // threshold, so coloured lines turn black. The light grey grid sums to 660 and vanishes
        // into white.
        img.setPixel(2, 0, qRgb(255, 0, 0));
        img.setPixel(3, 0, qRgb(0, 255, 0));
        img.setPixel(4, 0, qRgb(80, 80, 80));
        img.setPixel(5, 0, qRgba(0, 0, 0, 0)); // transparent shows white
        const QImage m = Chart::ToMonochrome(img);
        const QRgb white = 0xFFFFFFFF, black = 0xFF000000;
        const QRgb want[] = {white, white, black, black, black, white};
        for (int x = 0; x < 6; ++x)
            QCOMPARE(m.pixel(x, 0), want[x]);
        // The two pixels lie on either side of the threshold: a channel sum of 383 is white, 382
        // is black.
        QImage edge(2, 1, QImage::Format_RGB32);
        edge.setPixel(0, 0, qRgb(128, 128, 127)); // sum 383
        edge.setPixel(1, 0, qRgb(128, 127, 127)); // sum 382
        const QImage e = Chart::ToMonochrome(edge);
        QCOMPARE(e.pixel(0, 0), white);
        QCOMPARE(e.pixel(1, 0), black);
    }

    void fadePixels()
    {
        QCOMPARE(Chart::AlphaFor("0.8"), 204);
        // 0.5 x 255 = 127.5 is cut, not rounded up. Factors outside 0 to 1 are clamped, as the
        // last two checks show.
        QCOMPARE(Chart::AlphaFor("0.5"), 127);
        QCOMPARE(Chart::AlphaFor("0.2"), 51);
        QCOMPARE(Chart::AlphaFor("1.5"), 255);
        QCOMPARE(Chart::AlphaFor("-1"), 0);
        QImage img(3, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, qRgb(0, 0, 0));
        img.setPixel(1, 0, qRgb(255, 255, 255));
        img.setPixel(2, 0, qRgba(0, 0, 0, 0));
        const QImage f = Chart::ApplyTransparency(img, 127);
        // Black at alpha 127 over white gives 255 - 127 = 128; one unit either way is left for
        // rounding.
        QVERIFY(qAbs(qRed(f.pixel(0, 0)) - 128) <= 1);
        QCOMPARE(f.pixel(1, 0), 0xFFFFFFFFu);
        // A transparent pixel comes out as opaque white, whatever colour is stored under its zero
        // alpha.
        QCOMPARE(f.pixel(2, 0), 0xFFFFFFFFu);
        // Every value within one unit of the formula, at every alpha.
        QImage ramp(256, 1, QImage::Format_RGB32);
        for (int v = 0; v < 256; ++v)
            ramp.setPixel(v, 0, qRgb(v, v, v));
        for (int a : {0, 51, 127, 204, 255}) {
            const QImage r = Chart::ApplyTransparency(ramp, a);
            for (int v = 0; v < 256; ++v) {
                // The blend over white: v = 100 at alpha 51 gives 20 + 204 = 224. Alpha 0 must
                // give white throughout, and 255 must leave the ramp unchanged.
                const double exact = v * a / 255.0 + 255.0 * (255 - a) / 255.0;
                QVERIFY(std::abs(qRed(r.pixel(v, 0)) - exact) <= 1.0);
            }
        }
        // Black and white, then faded: grey and white only.
        const QImage both = Chart::ApplyTransparency(Chart::ToMonochrome(img), 127);
        QVERIFY(qAbs(qRed(both.pixel(0, 0)) - 128) <= 1);
        QCOMPARE(both.pixel(1, 0), 0xFFFFFFFFu);
    }

    void chartFileChecks()
    {
        QImage img(20, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(img.save(&buf, "PNG"));
        QString why;
        QCOMPARE(Chart::LoadChart(png, &why).size(), QSize(20, 10));
        QVERIFY(!Chart::PngChunksFit(png.left(png.size() - 1))); // IEND cut
        // Without its first byte the data no longer starts with the PNG signature.
        QVERIFY(!Chart::PngChunksFit(png.mid(1)));
        QVERIFY(!Chart::PngChunksFit(QByteArray()));
        // A web page in place of a picture must give a null image.
        QVERIFY(Chart::LoadChart("<html>moved</html>", &why).isNull());
        // Found by fuzzing: 555 bytes whose text chunk claims far more than
        // the file holds kept the decoder busy for seconds and 1.7 GB.
        QFile f(QStringLiteral(FIXTURES "/png/lying-text-chunk.png"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QElapsedTimer t;
        t.start();
        QVERIFY(Chart::LoadChart(f.readAll(), &why).isNull());
        // The time limit matters as much as the null result: the file has to be refused before the
        // decoder works through it.
        QVERIFY(t.elapsed() < 10000);
    }

    void badFactorLeavesPicture()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::black);
        w.Image1->SetPicture(img);
        Messages m;
        // The decimal comma makes the factor unreadable. Guard turns the error into a message, and
        // the comparison below shows that the picture was not touched before the factor was read.
        w.Guard([&] { w.ApplyTransparency("0,5", w.Image1); });
        QCOMPARE(m.texts, QStringList{"'0,5' is not a valid floating point value"});
        QCOMPARE(w.Image1->Picture(), img);
        w.ApplyTransparency("1.00", w.Image1); // not "1.0": re-drawn, unchanged
        QCOMPARE(w.Image1->Picture().pixel(0, 0), 0xFF000000u);
    }
};

QTEST_MAIN(TstChart)
#include "tst_chart.moc"
