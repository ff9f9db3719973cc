/*
 * Drives the main window by clicks, keys and direct requests against a demo portal held by a
 * fixture, then compares labels, picture, temp.tab, System.ini and messages with what the portal
 * serves. In each test the fixture comes first and the window second, because the window works in
 * the fixture's directory and asks its portal. A click or QueryStock returns only when its request
 * has ended, so the checks can follow directly. The wait inside runs events, which lets a QTimer
 * start another request or close the window halfway through. Faults are set on the portal, and the
 * texts in Messages show whether a request ended quietly or complained.
 */
#include "Files.h"
#include "Messages.h"
#include "PortalFixture.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace
{

// Copies the texts in the order of w.Lab, so entry i belongs to w.Lab[i]. The result is a
// snapshot: a later request does not change a list taken before it.
QStringList Labels(TFrm_Main& w)
{
    QStringList l;
    for (QLabel* lab : w.Lab)
        l << lab->text();
    return l;
}

// Finds the darkest channel value by starting at the maximum and lowering it pixel by pixel. Pure
// white gives 255, one pure red pixel gives 0, and an image without pixels also gives 255.
int MinChannel(const QImage& img)
{
    int m = 255;
    const QImage i = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x) {
            const QRgb p = i.pixel(x, y);
            m = std::min({m, qRed(p), qGreen(p), qBlue(p)});
        }
    return m;
}
// What a failed request leaves in temp.tab.
enum class TempTab { Kept, Gone, Replaced };
} // namespace

// Test columns travel through QVariant, so addColumn and QFETCH need these types declared. The
// macro has to stand at global scope, which is why it follows the closing of the unnamed
// namespace.
Q_DECLARE_METATYPE(Portal::Faults)
Q_DECLARE_METATYPE(TempTab)

class TstQuery : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot once before the first test, so the name is in place before any window
    // is built.
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    void stockRequestEndToEnd()
    {
        PortalFixture fx;
        // Written before the window is built, so the very first request already has to use the
        // scale.
        fx.Set("Size", "Scale", "1.5");
        TFrm_Main w(fx.dir.path());
        Messages m;
        // The blanks around the code must be dropped: CurCode and the history entry below are
        // compared without them.
        w.CB_Stock->setEditText(QStringLiteral(" 601939 "));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        // The expected figures come from the generator itself, for the same code and day, so no
        // price is fixed in the test.
        const Portal::QuoteFigures q = Portal::DemoQuote("601939", Portal::Today());
        const QStringList labels = Labels(w);
        QCOMPARE(labels[0], QStringLiteral("(演示)建设银行"));
        QCOMPARE(labels[1], QStringLiteral("现价:") + QString::number(q.price, 'f', 2));
        QVERIFY(labels[2].startsWith(QStringLiteral("增量:")));
        QVERIFY(labels[3].startsWith(QStringLiteral("增幅:")) && labels[3].endsWith('%'));
        QVERIFY(labels[4].startsWith(QStringLiteral("成交:")) &&
                labels[4].endsWith(QStringLiteral("(手)")));
        QVERIFY(labels[5].startsWith(QStringLiteral("总额:")) &&
                labels[5].endsWith(QStringLiteral("(万)")));
        const char* caps[] = {
            "今开:", "昨收:", "最高:", "最低:", "换手:", "市盈:", "量比:", "振幅:"};
        // The captions belong to labels 6 to 13: i = 0 checks labels[6], the open, and i = 7
        // checks labels[13], the amplitude.
        for (int i = 0; i < 8; ++i)
            QVERIFY2(labels[6 + i].startsWith(QString::fromUtf8(caps[i])),
                     qPrintable(labels[6 + i]));
        QCOMPARE(labels[7], QStringLiteral("昨收:") + QString::number(q.prevClose, 'f', 2));
        // A change of exactly 0 takes the second branch, so an unchanged price is expected in red.
        const QColor want = q.change < 0 ? QColor(0, 128, 0) : QColor(255, 0, 0);
        for (int i : {1, 2, 3})
            QCOMPARE(w.Lab[i]->palette().color(QPalette::WindowText), want);
        QCOMPARE(ReadAll(fx.Path("temp.tab")), fx.portal.LastChart());
        // The division is done on integers and drops the half: 545 * 3 / 2 is 1635 / 2 = 817, and
        // 300 * 3 / 2 is 450.
        QCOMPARE(w.Image1->size(), QSize(545 * 3 / 2, 300 * 3 / 2));
        QCOMPARE(w.Pnl_Image->size(), w.Image1->size());
        QVERIFY(w.Image1->Stretch() && !w.Image1->AutoSize());
        QVERIFY(!w.Pnl_Image->isHidden());
        QCOMPARE(w.btn_HideShow->toolTip(), QStringLiteral("隐藏图片"));
        QVERIFY(w.btn_Find->isEnabled());
        // The ini file holds GBK bytes, so the expected entry is encoded before the comparison.
        // The entry is the code, a bar and the name as the first label shows it.
        QCOMPARE(IniFile::ReadString(fx.Path("System.ini"), "Stock", "CodeList", ""),
                 Codec::ToGbk(QStringLiteral("601939 | (演示)建设银行")));
        QCOMPARE(w.CurCode, QByteArray("601939"));
        // Scaling concerns the display only: the kept image still has its 545 x 300 pixels while
        // Image1 is 817 x 450.
        QCOMPARE(w.PngImage->size(), QSize(545, 300));

        // The same code again: true, and neither list nor file changes.
        QFile::remove(fx.Path("System.ini"));
        QVERIFY(w.QueryStock("601939", Quote::QueryKind::Stock));
        QCOMPARE(w.CB_Stock->count(), 1);
        // The file was deleted just before the repeated request, so its absence shows that nothing
        // was written. Comparing contents could not tell an untouched file from one rewritten with
        // the same bytes.
        QVERIFY(!QFile::exists(fx.Path("System.ini")));
    }

    // Each chart button shows the portal's own chart of its kind, byte for
    // byte in temp.tab and pixel for pixel on the picture: in colour, as
    // nothing else was chosen.
    void eachButtonShowsItsChartInColour()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        const int day = Portal::Today();
        const QByteArray intraday = Portal::DemoChart("sh601939", false, day, 545, 300);
        const QByteArray daily = Portal::DemoChart("sh601939", true, day, 545, 300);
        // If both charts were equal, the comparisons below could not tell which button had asked
        // for which kind.
        QVERIFY(intraday != daily);
        // QImage's equality also looks at the pixel format, so both the shown and the decoded
        // picture are brought to RGB32 before they are compared.
        auto shown = [&w] { return w.Image1->Picture().convertToFormat(QImage::Format_RGB32); };
        auto decoded = [](const QByteArray& png) {
            return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
        };
        w.btn_DayKLine->click();
        QCOMPARE(ReadAll(fx.Path("temp.tab")), daily);
        QCOMPARE(shown(), decoded(daily));
        // No code is typed in this test, so the window has to start with 601939 for the charts to
        // match. This second request must also replace the file and the picture that the daily
        // chart left.
        w.btn_Find->click();
        QCOMPARE(ReadAll(fx.Path("temp.tab")), intraday);
        QCOMPARE(shown(), decoded(intraday));
        int coloured = 0; // the price line and the bars are not grey
        const QImage img = shown();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                // The comparison binds tighter than +=, so each pixel adds 1 or 0. Pure red has a
                // spread of 255 and counts; a grey of 128, 128, 128 has a spread of 0 and does
                // not.
                coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) -
                                std::min({qRed(p), qGreen(p), qBlue(p)}) >
                            60;
            }
        QVERIFY2(coloured > 200, qPrintable(QString::number(coloured)));
        QCOMPARE(m.texts, QStringList());
    }

    // The demo has a code that falls and one that rises every day.
    void changeColours_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("falls");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("falling: green") << "000002" << true << QColor(0, 128, 0);
        QTest::newRow("rising: red") << "600519" << false << QColor(255, 0, 0);
    }
    void changeColours()
    {
        QFETCH(QString, code);
        QFETCH(bool, falls);
        QFETCH(QColor, colour);
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.CB_Stock->setEditText(code);
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[2]->text().startsWith(QStringLiteral("增量:-")), falls);
        // The equality works both ways: labels 1 to 3 must have the colour, and the other eleven
        // must not have it.
        for (int i = 0; i < 14; ++i)
            QCOMPARE(w.Lab[i]->palette().color(QPalette::WindowText) == colour, i >= 1 && i <= 3);
    }

    // A stock request comes first, so that there are figures to clear and a history that could
    // change. Both index buttons must then empty all fourteen labels, captions included, and leave
    // the list and System.ini as they were.
    void indexRequestsLeaveLabelsAndHistory()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        QVERIFY(!w.Lab[1]->text().isEmpty());
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        w.SpeedButton7->click();
        QCOMPARE(w.CurCode, QByteArray("1"));
        QCOMPARE(Labels(w), QStringList(14, QString()));
        w.SpeedButton8->click();
        QCOMPARE(w.CurKind, Quote::QueryKind::ShenzhenIndex);
        QCOMPARE(Labels(w), QStringList(14, QString()));
        QCOMPARE(ReadAll(fx.Path("System.ini")), ini);
        QCOMPARE(w.CB_Stock->count(), 1);
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Image1->size(), QSize(545, 300));
    }

    // Each fault of the portal, the message it gives and what the request
    // leaves behind: the figures of a page that arrived stay (all fourteen,
    // or the first thirteen when the last element is missing), and temp.tab
    // is gone when the chart download failed, or holds the bad bytes.
    void failures_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        QTest::addColumn<bool>("portalDown");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("figuresShown");
        QTest::addColumn<TempTab>("tempTab");
        const QString notFound = QStringLiteral("获取失败，可能对应的代码不存在！");
        const QString noChart = QStringLiteral("下载实时图片失败!");
        const QString notPng = QStringLiteral("Chart image is not a valid PNG");
        QTest::newRow("timeout") << Portal::Faults{.pageNeverFinishes = true} << false << "601939"
                                 << "访问超时，请重试！" << 0 << TempTab::Kept;
        QTest::newRow("missing itbh") << Portal::Faults{.omitElement = "itbh"} << false << "601939"
                                      << notFound << 13 << TempTab::Kept;
        QTest::newRow("missing itaa") << Portal::Faults{.omitElement = "itaa"} << false << "601939"
                                      << notFound << 0 << TempTab::Kept;
        QTest::newRow("unknown code")
            << Portal::Faults{} << false << "000000" << notFound << 0 << TempTab::Kept;
        QTest::newRow("page 404") << Portal::Faults{.page404 = true} << false << "601939"
                                  << notFound << 0 << TempTab::Kept;
        QTest::newRow("chart 404") << Portal::Faults{.chart404 = true} << false << "601939"
                                   << noChart << 14 << TempTab::Gone;
        QTest::newRow("? beyond 100") << Portal::Faults{.queryBeyond100 = true} << false << "601939"
                                      << noChart << 14 << TempTab::Gone;
        QTest::newRow("not png") << Portal::Faults{.chartNotPng = true} << false << "601939"
                                 << notPng << 14 << TempTab::Replaced;
        QTest::newRow("truncated png") << Portal::Faults{.chartTruncated = true} << false
                                       << "601939" << notPng << 14 << TempTab::Replaced;
        // Nothing listens where the portal should be: the network's fault,
        // and the program says so rather than blaming the code.
        QTest::newRow("portal down")
            << Portal::Faults{} << true << "601939"
            << QStringLiteral("无法连接行情服务器，请检查网络！") << 0 << TempTab::Kept;
    }
    void failures()
    {
        QFETCH(Portal::Faults, faults);
        QFETCH(bool, portalDown);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, figuresShown);
        QFETCH(TempTab, tempTab);
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        // A chart on screen first, so we can see it is kept.
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        const QImage before = w.Image1->Picture();
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        const QByteArray chartBefore = ReadAll(fx.Path("temp.tab"));
        // At most 30 checks with pauses of 10 ms let the request give up after roughly 300 ms.
        // Only the row whose page never finishes needs this; the others keep the window's normal
        // limit.
        if (faults.pageNeverFinishes) w.Quotes().SetPollLimit(30, 10);
        if (portalDown) fx.portal.Stop();
        fx.portal.SetFaults(faults);
        w.CB_Stock->setEditText(code);
        w.btn_Find->click();
        QCOMPARE(m.texts.size(), 1);
        // Only the beginning is compared, so a message may go on with details after the expected
        // words.
        QVERIFY2(m.texts[0].startsWith(message), qPrintable(m.texts[0]));
        QVERIFY(w.btn_Find->isEnabled());
        // The code asked for becomes the current one even though its request failed.
        QCOMPARE(w.CurCode, code.toLatin1());
        QCOMPARE(w.Image1->Picture(), before);
        QCOMPARE(ReadAll(fx.Path("System.ini")), ini);
        const QStringList labels = Labels(w);
        // A label must be empty exactly from index figuresShown on. With 13, labels 0 to 12 are
        // filled and label 13 is empty; with 0, the figures of the first request must all have
        // been cleared.
        for (int i = 0; i < 14; ++i)
            QVERIFY2(labels[i].isEmpty() == (i >= figuresShown), qPrintable(labels[i]));
        switch (tempTab) {
        case TempTab::Kept:
            QCOMPARE(ReadAll(fx.Path("temp.tab")), chartBefore);
            break;
        case TempTab::Gone:
            QVERIFY(!QFile::exists(fx.Path("temp.tab")));
            break;
        // A chart that arrives but does not decode has already been written to temp.tab, while the
        // picture on screen stays the old one. Existence is checked first, so that new bytes are
        // told apart from a removed file.
        case TempTab::Replaced:
            QVERIFY(QFile::exists(fx.Path("temp.tab")));
            QVERIFY(ReadAll(fx.Path("temp.tab")) != chartBefore);
            break;
        }
        fx.portal.SetFaults({}); // let a hanging transfer go
    }

    // The code is what stands before the bar, and here nothing does. The request must end with its
    // message before the portal is asked, yet the chosen chart kind stays changed and the button
    // is usable again.
    void emptyCode()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        const int hits = fx.portal.PageHits();
        w.CB_Stock->setEditText(QStringLiteral("| 建设银行"));
        w.btn_DayKLine->click();
        QCOMPARE(m.texts, QStringList{"选择或输入股票代码"});
        QVERIFY(w.btn_DayKLine->isEnabled());
        QVERIFY(w.IsKLine);
        QCOMPARE(fx.portal.PageHits(), hits);
    }

    void enterInCodeBoxAndKLine()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        w.show();
        Messages m;
        const int hits = fx.portal.PageHits();
        w.btn_DayKLine->click();
        QVERIFY(w.IsKLine);
        QTest::keyClick(w.CB_Stock->lineEdit(), Qt::Key_Return);
        QVERIFY(!w.IsKLine);
        // One page for the daily chart and one for Return, which works like the find button and so
        // also turns IsKLine off.
        QCOMPARE(fx.portal.PageHits(), hits + 2);
        QTest::keyClick(w.CB_Stock, Qt::Key_Enter); // the keypad's Enter, sent to the box
        QCOMPARE(fx.portal.PageHits(), hits + 3);
        QCOMPARE(w.CB_Stock->count(), 1); // Enter adds no item of its own
        QCOMPARE(m.texts, QStringList());
    }

    // The pause between page checks ends when the page arrives: with a
    // minute's pause the request still ends long before the first pause would.
    void pauseEndsWhenThePageArrives()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.Quotes().SetPollLimit(3000, 60000);
        QElapsedTimer t;
        t.start();
        QVERIFY(w.QueryStock("601939", Quote::QueryKind::Stock));
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m.texts, QStringList());
    }

    // The outer page is held back for 600 ms. After 100 ms the timer runs inside the outer wait
    // and makes a complete request for another code. When control returns to the outer request, it
    // has been overtaken: it must return false, show no message and leave labels, picture and
    // history to the inner one.
    void nestedRequestEndsOuterQuietly()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        Portal::Faults slow;
        slow.pageDelayMs = 600;
        fx.portal.SetFaults(slow);
        // Starting at false also makes the test fail if the timer never fires during the wait.
        bool inner = false;
        QTimer::singleShot(100, &w, [&] {
            fx.portal.SetFaults({});
            w.CB_Stock->setEditText(QStringLiteral("600000"));
            inner = w.QueryStock("600000", Quote::QueryKind::Stock);
        });
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        const bool outer = w.QueryStock("601939", Quote::QueryKind::Stock);
        QVERIFY(inner);
        QVERIFY(!outer);
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("(演示)浦发银行"));
        QCOMPARE(w.CB_Stock->count(), 1);
        QVERIFY(!w.Image1->Picture().isNull());
    }

    // Closes the window 50 ms into a request whose page takes 500 ms. The request must notice this
    // when its wait ends and return false without a message, a chart file or a history entry.
    void closingDuringWait()
    {
        PortalFixture fx;
        // Held by pointer and deleted by hand at the end, because the checks still read members
        // after the window has closed. Closing must therefore not delete the object.
        auto* w = new TFrm_Main(fx.dir.path());
        w->show();
        Messages m;
        Portal::Faults slow;
        slow.pageDelayMs = 500;
        fx.portal.SetFaults(slow);
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        QTimer::singleShot(50, w, [w] { w->N9->trigger(); });
        QVERIFY(!w->QueryStock("601939", Quote::QueryKind::Stock));
        QVERIFY(w->Closed());
        QVERIFY(!w->PngImage);
        QCOMPARE(m.texts, QStringList());
        QVERIFY(!QFile::exists(fx.Path("temp.tab")));
        QCOMPARE(ReadAll(fx.Path("System.ini")), ini);
        delete w;
    }

    void toneAndFade()
    {
        PortalFixture fx;
        fx.Set("Transparent", "TransValue", "0.5");
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        // Half fade mixes each channel evenly with 255, so even black ends at 127 or 128 and
        // nothing darker may remain.
        QVERIFY(MinChannel(w.Image1->Picture()) >= 127); // faded toward white
        w.SpeedButton7->click();
        QVERIFY(MinChannel(w.Image1->Picture()) < 100); // index charts are not faded
        w.NSingle->trigger();
        w.N_T100->trigger();
        QVERIFY(MinChannel(w.Image1->Picture()) < 100); // menus do not re-render
        w.SpeedButton3->click(); // refresh: black and white applies, size kept
        const QImage bw = w.Image1->Picture().convertToFormat(QImage::Format_RGB32);
        // RGB32 pixels carry 0xFF in the top byte, so these two values are exactly white and
        // black. Steps of 7 and 5 take a sample instead of every pixel.
        for (int y = 0; y < bw.height(); y += 7)
            for (int x = 0; x < bw.width(); x += 5)
                QVERIFY(bw.pixel(x, y) == 0xFFFFFFFFu || bw.pixel(x, y) == 0xFF000000u);
        // 刷新 keeps a stock chart's fade, as the automatic refresh does.
        w.N_T50->trigger();
        // Black and white is still chosen, so the chart has black pixels, and only the fade can
        // lift them to 127.
        w.btn_Find->click();
        QVERIFY(MinChannel(w.Image1->Picture()) >= 127);
        w.SpeedButton3->click();
        QVERIFY(MinChannel(w.Image1->Picture()) >= 127);
        QCOMPARE(m.texts, QStringList());
    }

    void refreshKeepsSizeAndScalesAfterFailedIndex()
    {
        PortalFixture fx;
        fx.Set("Size", "Scale", "1.5");
        TFrm_Main w(fx.dir.path());
        Messages m;
        // An index request that fails before any chart: the empty panel is
        // shown at the layout size times the scale.
        Portal::Faults down;
        down.page404 = true;
        fx.portal.SetFaults(down);
        w.SpeedButton7->click();
        QVERIFY(!w.Pnl_Image->isHidden());
        // At the scale of 1.5 this corresponds to a layout size of 1152 x 864. No chart has been
        // loaded, so the panel cannot take its size from one.
        QCOMPARE(w.Image1->size(), QSize(1728, 1296));
        fx.portal.SetFaults({});
        w.btn_Find->click();
        w.btn_big->click();
        const QSize shown = w.Image1->size();
        w.SpeedButton3->click();
        QCOMPARE(w.Image1->size(), shown);
        QCOMPARE(w.Pnl_Image->size(), shown);
        // The single message belongs to the index request that failed; the later stock request and
        // the refresh add none.
        QCOMPARE(m.texts.size(), 1);
    }

    // A scale that is not a number ends the request with an error partway through. The button and
    // the wait cursor must be put back on that way out too, or the window would stay blocked.
    void badScaleTextRestoresButton()
    {
        PortalFixture fx;
        fx.Set("Size", "Scale", "big");
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{"'big' is not a valid floating point value"});
        QVERIFY(w.btn_Find->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

// Supplies a main with a QApplication, which the widgets need. The include after it brings in the
// moc output, as the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstQuery)
#include "tst_query.moc"
