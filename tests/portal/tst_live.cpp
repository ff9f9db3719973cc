// The live sources through the stand-in upstream: fallback in the set order,
// a failing source left alone for 5 minutes, answers kept for 5 seconds,
// nothing asked while idle; and the program end to end with no portal of its
// own, showing the stand-in's figures and charts drawn from its series.
#include "Files.h"
#include "Messages.h"
#include "Portal.h"
#include "Upstream.h"
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "tray/TrayIcon.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "portal/ChartDraw.h"
#include "portal/LiveSource.h"
#include "portal/Service.h"
#include "portal/Source.h"
#include "settings/IniFile.h"
#include "text/Codec.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

using namespace Portal;

namespace
{
struct Live {
    Upstream up;
    qint64 now = 1000000;
    std::unique_ptr<LiveSource> source;

    explicit Live(const QList<QByteArray>& order = {"tencent", "eastmoney", "sina"})
    {
        SourceSettings s;
        s.order = order;
        s.tencentQuote = s.tencentData = s.tencentKLine = up.Base("tencent");
        s.eastmoneyQuote = s.eastmoneyData = up.Base("eastmoney");
        s.sinaQuote = s.sinaData = up.Base("sina");
        source = std::make_unique<LiveSource>(s);
        source->SetClock([this] { return now; });
        source->SetAnswerTimeoutMs(500);
    }
    Answer<QuoteFigures> Quote(const QByteArray& sym)
    {
        Answer<QuoteFigures> out;
        QEventLoop loop;
        bool done = false;
        const bool index = sym == "sh000001" || sym == "sz399001"; // as the index pages ask
        source->Quote({sym.left(2), sym.mid(2), index}, [&](Answer<QuoteFigures> a) {
            out = a;
            done = true;
            loop.quit();
        });
        if (!done) loop.exec();
        return out;
    }
};

QByteArray Recorded(const QString& name)
{
    return ReadAll(QStringLiteral(FIXTURES "/sources/") + name);
}

// An address where nothing listens: every connection is refused.
QByteArray ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return "http://127.0.0.1:" + QByteArray::number(s.serverPort());
}
} // namespace

Q_DECLARE_METATYPE(Upstream::Mode)
Q_DECLARE_METATYPE(Portal::Outcome)

// A device that draws nothing and keeps each text drawn on it, with where
// it starts (the baseline's left end) and the pen it was drawn with.
class TextRecorder : public QPaintDevice
{
public:
    struct Text {
        QString text;
        QPointF at;
        QColor colour;
    };
    explicit TextRecorder(QSize size) : size_(size), engine_(this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QList<Text> texts;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return reference_.logicalDpiX(); // the DPIs: those of a picture
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder* r) : QPaintEngine(AllFeatures), r_(r) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& s) override
        {
            if (s.state() & DirtyPen) pen_ = s.pen();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& ti) override
        {
            r_->texts.append({ti.text(), p, pen_.color()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder* r_;
        QPen pen_;
    };
    QSize size_;
    QImage reference_{1, 1, QImage::Format_RGB32};
    mutable Engine engine_;
};

class TstLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    // The first source fails in each way; the second answers. The first then
    // rests 30 s, and is asked again after them.
    void fallbackAndRest_data()
    {
        QTest::addColumn<Upstream::Mode>("mode");
        QTest::newRow("HTTP 500") << Upstream::Mode::Error500;
        QTest::newRow("dropped connection") << Upstream::Mode::Drop;
        QTest::newRow("stalled answer") << Upstream::Mode::Stall;
    }
    void fallbackAndRest()
    {
        QFETCH(Upstream::Mode, mode);
        Live live;
        live.up.SetMode("tencent", mode);
        auto a = live.Quote("sh601939");
        QCOMPARE(a.outcome, Outcome::Ok);
        QCOMPARE(a.value.name, QStringLiteral("建设银行"));
        QCOMPARE(live.up.Hits("tencent"), 1);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QCOMPARE(live.up.Hits("sina"), 0);
        live.up.SetMode("tencent", Upstream::Mode::Normal);
        live.now += 29000;
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 1); // still resting
        QCOMPARE(live.up.Hits("eastmoney"), 2);
        live.now += 2000;
        QCOMPARE(live.Quote("sh000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 2);
        QCOMPARE(live.up.Hits("eastmoney"), 2);
    }

    // Rests grow 30 s, 60 s, 2 min, then stay at 5 min; a success ends them.
    // The log hears of the first failure and of the cure, once each.
    void restsGrowAndHeal()
    {
        Live live({"tencent"});
        QList<QByteArray> log;
        live.source->SetStateLog([&](const QByteArray& line) { log << line; });
        live.up.SetMode("tencent", Upstream::Mode::Error500);
        const QByteArray host = live.up.Base("tencent");
        QList<qint64> rests;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(live.Quote("sh601939").outcome, Outcome::Failed);
            rests << live.source->Health().value(host).restUntil - live.now;
            live.now += rests.last(); // it is asked again once the rest is over
        }
        QCOMPARE(rests, (QList<qint64>{30000, 60000, 120000, 240000, 300000}));
        QCOMPARE(live.up.Hits("tencent"), 5);
        live.up.SetMode("tencent", Upstream::Mode::Normal);
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(live.source->Health().value(host).failures, 0);
        QCOMPARE(live.source->Health().value(host).restUntil, 0);
        QCOMPARE(log.size(), 2);
        QVERIFY2(log[0].startsWith("upstream " + host + " resting 30 s: status 500"), log[0]);
        QCOMPARE(log[1], "upstream " + host + " answers again");
    }

    void cacheAndUnknownCodes()
    {
        Live live;
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits(), 1); // two asks within 5 s: one upstream request
        // A cached answer is for its own code only.
        QCOMPARE(live.Quote("sz000001").value.name, QStringLiteral("平安银行"));
        QCOMPARE(live.up.Hits(), 2);
        live.now += LiveSource::kCacheMs;
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits(), 3);
        // Unknown to every source: all three are asked, none rests after.
        QCOMPARE(live.Quote("sh688999").outcome, Outcome::Unknown);
        QCOMPARE(live.up.Hits("tencent"), 4);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QCOMPARE(live.up.Hits("sina"), 1);
        live.now += LiveSource::kCacheMs;
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 5);
    }

    // A withdrawn stock's all-zero records mean "unknown code": the sources
    // that gave them stay healthy and are asked first for the next code.
    void withdrawnCodeKeepsSourcesHealthy()
    {
        Live live;
        QCOMPARE(live.Quote("sz002710").outcome, Outcome::Unknown);
        QCOMPARE(live.up.Hits("tencent"), 1);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QCOMPARE(live.up.Hits("sina"), 1);
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 2);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
    }

    // A record that cannot be used for its code (an index asked like a
    // stock, a bond whose volume is a unit off at every source) fails that
    // code only: nothing rests, and the next stock comes from the first
    // source, with the figures only it gives.
    void oddRecordRestsNothing_data()
    {
        QTest::addColumn<QByteArray>("odd");
        QTest::addColumn<bool>("figures"); // the odd page has them
        QTest::newRow("typed index") << QByteArray("/sz399001.html?StockCode=399001") << true;
        QTest::newRow("bond a unit off everywhere")
            << QByteArray("/sz127999.html?StockCode=127999") << false;
    }
    void oddRecordRestsNothing()
    {
        QFETCH(QByteArray, odd);
        QFETCH(bool, figures);
        Live live;
        Service service(*live.source);
        auto page = [&](const QByteArray& path) {
            Response r;
            QEventLoop loop;
            bool done = false;
            service.Answer(path, "h", [&](Response got) {
                r = got;
                done = true;
                loop.quit();
            });
            if (!done) loop.exec();
            return Codec::FromGbk(r.body);
        };
        QCOMPARE(page(odd).contains(QStringLiteral("id=\"itaa\"")), figures);
        for (const QByteArray& address : live.source->Addresses())
            QVERIFY2(live.source->Health().value(address).restUntil <= live.now, address);
        const int tencent = live.up.Hits("tencent"),
                  others = live.up.Hits("eastmoney") + live.up.Hits("sina");
        const QString stock = page("/sh601939.html?StockCode=601939");
        QVERIFY(stock.contains(QStringLiteral("建设银行")));
        QCOMPARE(live.up.Hits("tencent"), tencent + 1);
        QCOMPARE(live.up.Hits("eastmoney") + live.up.Hits("sina"), others);
        // Tencent's turnover rate, which Sina does not give.
        QVERIFY2(stock.contains(QStringLiteral("0.61%")), qPrintable(stock));
    }

    // A list of 20 codes in one page: one quote request to the first
    // source for all of them. With one unknown code among them, Tencent
    // voids the whole answer: Sina's one request answers the others, and
    // only the unknown code is asked alone.
    void listInOneRequest_data()
    {
        QTest::addColumn<bool>("withUnknown");
        QTest::newRow("all known") << false;
        QTest::newRow("one unknown") << true;
    }
    void listInOneRequest()
    {
        QFETCH(bool, withUnknown);
        QList<QByteArray> codes = {"600001"}; // suspended: the previous close, no change
        for (int i = 0; i < 19; ++i)
            codes << QByteArray(i % 2 == 0 ? "6006" : "0026") +
                         QByteArray::number(i).rightJustified(2, '0');
        if (withUnknown) codes[5] = "688999";
        Live live;
        Service service(*live.source);
        Response r;
        QEventLoop loop;
        bool done = false;
        service.Answer(ListPath(codes), "h", [&](Response got) {
            r = got;
            done = true;
            loop.quit();
        });
        if (!done) loop.exec();
        QCOMPARE(r.status, 200);
        const QString page = Codec::FromGbk(r.body);
        QCOMPARE(page.count(QStringLiteral("_state\">ok<")), withUnknown ? 19 : 20);
        QCOMPARE(page.count(QStringLiteral("_state\">unknown<")), withUnknown ? 1 : 0);
        QVERIFY(page.contains(QStringLiteral("<td id=\"600001_itaa\">5.50</td>")));
        QVERIFY(page.contains(QStringLiteral("<td id=\"600602_name\">自选02</td>")));
        // One unknown code voids Tencent's batch: Sina answers the others
        // and does not know it; Tencent is asked for that one alone, to
        // remember it. Eastmoney is not asked once two sources said so.
        QCOMPARE(live.up.Hits("tencent"), withUnknown ? 2 : 1);
        QCOMPARE(live.up.Hits("sina"), withUnknown ? 1 : 0);
        QCOMPARE(live.up.Hits("eastmoney"), 0);
        // Kept for 5 s, as a page's quote is: the same list asks nothing.
        const int before = live.up.Hits();
        done = false;
        service.Answer(ListPath(codes), "h", [&](Response) { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(live.up.Hits(), before); // an unknown code too
        // Then one request, the unknown code left out.
        live.now += 5000;
        done = false;
        service.Answer(ListPath(codes), "h", [&](Response got) {
            r = got;
            done = true;
        });
        QTRY_VERIFY(done);
        QCOMPARE(live.up.Hits(), before + 1);
        QVERIFY(!live.up.Requests().last().path.contains("688999"));
        QCOMPARE(Codec::FromGbk(r.body).count(QStringLiteral("_state\">unknown<")),
                 withUnknown ? 1 : 0);
    }

    // Codes that came in one answer expire together and are asked again in
    // one request, even when the clock ticked while they were stored (a
    // loaded relay once asked 600001 alone, then the other 19, 34 ms apart).
    void listExpiresWhole()
    {
        QList<QByteArray> codes = {"600001"};
        for (int i = 0; i < 19; ++i)
            codes << QByteArray(i % 2 == 0 ? "6006" : "0026") +
                         QByteArray::number(i).rightJustified(2, '0');
        Live live;
        bool ticking = true; // every reading of the clock a millisecond on
        live.source->SetClock([&] { return ticking ? live.now++ : live.now; });
        Service service(*live.source);
        auto ask = [&] {
            bool done = false;
            service.Answer(ListPath(codes), "h", [&](Response) { done = true; });
            QTRY_VERIFY(done);
        };
        ask();
        QCOMPARE(live.up.Hits(), 1);
        ticking = false;
        // From just before the first code's 5 s are up to just after the
        // last one's: the first request asked again asks for all 20.
        const qint64 stored = live.now;
        for (live.now = stored + 5000 - 60; live.up.Hits() == 1 && live.now < stored + 5060;
             ++live.now)
            ask();
        QCOMPARE(live.up.Hits(), 2);
        const QByteArray again = live.up.Requests().at(1).path;
        for (const QByteArray& c : codes)
            QVERIFY2(again.contains(c), again);
    }

    // 000300 is no Shenzhen stock: the CSI 300 of that number is shown, its
    // charts an index's. A prefix decides alone.
    void indexInsteadOfUnknownStock()
    {
        DemoSource demo;
        Service service(demo);
        auto page = [&](const QByteArray& path) {
            Response r;
            service.Answer(path, "h", [&](Response got) { r = got; });
            return Codec::FromGbk(r.body);
        };
        const QString csi = page("/sz000300.html?StockCode=000300");
        QVERIFY2(csi.contains(QStringLiteral("000300-(演示)沪深300")), qPrintable(csi));
        QVERIFY(csi.contains(QStringLiteral("/r/zs000300.png")));
        QVERIFY(page("/sz000300.html?StockCode=sz000300").contains(QStringLiteral("没有找到代码")));
        QVERIFY(page("/sz000001.html?StockCode=000001").contains(QStringLiteral("平安银行")));
    }

    // What a chart address's size asks for, within bounds.
    void chartSizes_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ratio");
        QTest::newRow("none") << QByteArray("0.123") << 545 << 300 << 1.0;
        QTest::newRow("enlarged at 150 %") << QByteArray("0.5&w=654&h=360&x=1.5") << 654 << 360
                                           << 1.5;
        QTest::newRow("no ratio") << QByteArray("w=418&h=230") << 418 << 230 << 1.0;
        QTest::newRow("raised to the smallest, proportions kept")
            << QByteArray("w=100&h=55&x=2") << 273 << 150 << 2.0;
        QTest::newRow("brought down to the largest")
            << QByteArray("w=8192&h=4509") << 4096 << 2255 << 0.0; // ratio: the pixel budget
        QTest::newRow("absurd proportions") << QByteArray("w=99999&h=1") << 4096 << 150 << 0.0;
        QTest::newRow("ratio above four") << QByteArray("w=545&h=300&x=100") << 545 << 300 << 4.0;
        QTest::newRow("ratio below one") << QByteArray("w=545&h=300&x=0.5") << 545 << 300 << 1.0;
        QTest::newRow("ratio not a number") << QByteArray("w=545&h=300&x=nan") << 545 << 300
                                            << 1.0;
        QTest::newRow("width missing") << QByteArray("h=360&x=2") << 545 << 300 << 1.0;
        QTest::newRow("negative") << QByteArray("w=-654&h=360") << 545 << 300 << 1.0;
        QTest::newRow("six digits") << QByteArray("w=100000&h=360") << 545 << 300 << 1.0;
        QTest::newRow("zero") << QByteArray("w=0&h=360") << 545 << 300 << 1.0;
    }
    void chartSizes()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, ratio);
        const ChartSize size = ChartSizeOf(query);
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
        if (ratio > 0)
            QCOMPARE(size.ratio, ratio);
        else // 8 million pixels at most
            QVERIFY(size.width * size.ratio * size.height * size.ratio <= 8.0e6 + 1);
    }

    // The program's own portal draws a chart at the size and for the screen
    // its address asks; a shared one draws the standard picture whatever is
    // asked. The finer picture has its labels where the standard one has
    // them, each twice as tall.
    void chartsDrawnForTheScreenAsked()
    {
        DemoSource demo;
        auto chart = [&](bool sized, const QByteArray& path) {
            Service service(demo);
            service.SetSizedCharts(sized);
            Response r;
            service.Answer(path, "h", [&](Response got) { r = got; });
            return QImage::fromData(r.body, "PNG");
        };
        const QByteArray path = "/r/sh600519.png?0.25&w=654&h=360&x=1.5";
        QCOMPARE(chart(true, path).size(), QSize(981, 540));
        QCOMPARE(chart(true, "/k/sh600519.png?0.25&w=654&h=360&x=1.5").size(), QSize(981, 540));
        QCOMPARE(chart(false, path).size(), QSize(545, 300));
        QCOMPARE(chart(true, "/r/sh600519.png?0.25").size(), QSize(545, 300));

        const MinuteSeries s = UpThenDown();
        const QImage one = QImage::fromData(DrawIntraday(s));
        const QImage two = QImage::fromData(DrawIntraday(s, 545, 300, 2, 2.0));
        QCOMPARE(two.size(), QSize(1090, 600));
        // The close's label, left of the pane on row 98 (196 at twice).
        auto inkRows = [](const QImage& img, int from, int to, int right) {
            int first = -1, last = -1;
            for (int y = from; y <= to; ++y)
                for (int x = 0; x < right; ++x)
                    if (Dark(img.pixelColor(x, y))) {
                        if (first < 0) first = y;
                        last = y;
                        break;
                    }
            return QPair<int, int>(first, last);
        };
        const auto a = inkRows(one, 88, 108, 48), b = inkRows(two, 176, 216, 96);
        QVERIFY(a.first > 0 && b.first > 0);
        const int tall = a.second - a.first + 1, tall2 = b.second - b.first + 1;
        QVERIFY2(tall2 >= 2 * tall - 2 && tall2 <= 2 * tall + 2,
                 qPrintable(QStringLiteral("%1 and %2 rows").arg(tall).arg(tall2)));
        QVERIFY(std::abs((b.first + b.second) / 2 - 2 * ((a.first + a.second) / 2)) <= 3);
    }

    // The three verdicts of a whole request, by what every source did.
    void verdicts_data()
    {
        QTest::addColumn<Upstream::Mode>("mode");
        QTest::addColumn<bool>("refused"); // nothing listens at all
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("every source answers 500")
            << Upstream::Mode::Error500 << false << Outcome::Failed;
        QTest::newRow("every connection dropped")
            << Upstream::Mode::Drop << false << Outcome::Unreachable;
        QTest::newRow("every connection held open")
            << Upstream::Mode::Stall << false << Outcome::Unreachable;
        QTest::newRow("every connection refused")
            << Upstream::Mode::Normal << true << Outcome::Unreachable;
    }
    void verdicts()
    {
        QFETCH(Upstream::Mode, mode);
        QFETCH(bool, refused);
        QFETCH(Outcome, outcome);
        Live live;
        if (refused) {
            SourceSettings s;
            s.tencentQuote = s.eastmoneyQuote = s.sinaQuote = ClosedPort();
            live.source = std::make_unique<LiveSource>(s);
            live.source->SetClock([&live] { return live.now; });
        }
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, mode);
        QCOMPARE(live.Quote("sh601939").outcome, outcome);
        QCOMPARE(live.up.Hits(), refused ? 0 : 3);
    }

    // Redirects stay within the address asked, and there are at most 3: a
    // redirect elsewhere or a loop is that source's failure, and the next
    // source answers.
    void redirectsStayHome_data()
    {
        QTest::addColumn<Upstream::Mode>("mode");
        QTest::addColumn<int>("asked"); // requests the first source got
        QTest::newRow("to another host") << Upstream::Mode::RedirectAway << 1;
        QTest::newRow("a loop on the same host") << Upstream::Mode::RedirectLoop << 4;
    }
    void redirectsStayHome()
    {
        QFETCH(Upstream::Mode, mode);
        QFETCH(int, asked);
        Live live;
        Upstream elsewhere("127.0.0.2");
        live.up.SetRedirectAway(elsewhere.Origin());
        live.up.SetMode("tencent", mode);
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        // Qt now and then sends one request a second time over a fresh
        // connection; never more.
        QVERIFY2(live.up.Hits("tencent") >= asked && live.up.Hits("tencent") <= asked + 1,
                 QByteArray::number(live.up.Hits("tencent")));
        QCOMPARE(elsewhere.Hits(), 0);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QVERIFY(live.source->Health().value(live.up.Base("tencent")).failures > 0);
    }

    // A Wi-Fi blip: every address fails once and rests. The network is back
    // at the next ask: the address whose rest ends first is asked anyway.
    void networkBackAtOnce()
    {
        Live live;
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, Upstream::Mode::Drop);
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Unreachable);
        QCOMPARE(live.up.Hits(), 3);
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, Upstream::Mode::Normal);
        live.now += 1000;
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 2);
        QCOMPARE(live.up.Hits(), 4);
        // Tencent is healthy again; the others wait out their rests.
        live.now += 5000;
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 3);
    }

    // A source that has not answered in the hedge time gets company; the
    // first good answer wins and the slow one is dropped, not counted.
    void slowSourceGetsCompany()
    {
        Live live;
        live.source->SetAnswerTimeoutMs(60000);
        live.source->SetHedgeMs(200);
        live.up.SetMode("tencent", Upstream::Mode::Stall);
        QElapsedTimer t;
        t.start();
        const auto a = live.Quote("sh601939");
        QCOMPARE(a.outcome, Outcome::Ok);
        QVERIFY2(t.elapsed() < 30000, QByteArray::number(t.elapsed()));
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QCOMPARE(live.source->Health().value(live.up.Base("tencent")).failures, 0);
        live.up.SetMode("tencent", Upstream::Mode::Normal);
    }

    // Two addresses for one key, the first dropping every connection: the
    // second answers, and the next ask starts with it.
    void spareAddresses()
    {
        Upstream bad;
        bad.SetMode("tencent", Upstream::Mode::Drop);
        Live live({"tencent"});
        SourceSettings s;
        s.order = {"tencent"};
        s.tencentQuote = bad.Base("tencent") + ", " + live.up.Base("tencent") + "/";
        live.source = std::make_unique<LiveSource>(s);
        live.source->SetClock([&live] { return live.now; });
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(bad.Hits(), 1);
        QCOMPARE(live.up.Hits(), 1);
        live.now += 60 * 60 * 1000; // long after any rest
        bad.SetMode("tencent", Upstream::Mode::Normal);
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(bad.Hits(), 1);
        QCOMPARE(live.up.Hits(), 2);
    }

    // What every request carries: a desktop browser's User-Agent, Chinese
    // first, and the Referer each source expects.
    void headersOnEveryRequest()
    {
        for (const QByteArray source : {"tencent", "eastmoney", "sina"}) {
            Live one({source});
            QCOMPARE(one.Quote("sh601939").outcome, Outcome::Ok);
            QEventLoop loop;
            int left = 2;
            const Symbol sym{"sh", "601939", false};
            one.source->Minutes(sym, [&](Answer<MinuteSeries>) {
                if (--left == 0) loop.quit();
            });
            one.source->Daily(sym, [&](Answer<std::vector<DailyRow>>) {
                if (--left == 0) loop.quit();
            });
            if (left > 0) loop.exec();
            const QByteArray referer = source == "sina"        ? "https://finance.sina.com.cn/"
                                       : source == "eastmoney" ? "https://quote.eastmoney.com/"
                                                               : "";
            const auto seen = one.up.Requests();
            QCOMPARE(seen.size(), 3); // the quote, the minutes and the daily rows
            for (const auto& r : seen) {
                QVERIFY2(r.userAgent.startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)") &&
                             r.userAgent.contains("Chrome/"),
                         r.userAgent.constData());
                QCOMPARE(r.language, QByteArray("zh-CN,zh;q=0.9"));
                QCOMPARE(r.referer, referer);
            }
        }
    }

    // Ten asks for one code at once make one upstream request.
    void sharedInFlight()
    {
        Live live;
        int answered = 0;
        for (int i = 0; i < 10; ++i)
            live.source->Quote({"sh", "601939", false}, [&](Answer<QuoteFigures> a) {
                answered += a.outcome == Outcome::Ok;
            });
        QTRY_COMPARE(answered, 10);
        QCOMPARE(live.up.Hits(), 1);
    }

    // The second request forms, asked when the first fails.
    void secondForms_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("Tencent daily") << QByteArray("tencent") << QByteArray("/fqkline/")
                                       << QByteArray("/appstock/app/newfqkline/get");
        QTest::newRow("Sina daily") << QByteArray("sina") << QByteArray("jsonp_v2")
                                    << QByteArray("/cn/api/json_v2.php/CN_MarketData.getKLineData");
    }
    void secondForms()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, failing);
        QFETCH(QByteArray, second);
        Live live({source});
        live.up.FailPaths(failing);
        Answer<std::vector<DailyRow>> rows;
        QEventLoop loop;
        live.source->Daily({"sh", "601939", false}, [&](Answer<std::vector<DailyRow>> a) {
            rows = a;
            loop.quit();
        });
        if (rows.value.empty() && rows.outcome != Outcome::Ok) loop.exec();
        QCOMPARE(rows.outcome, Outcome::Ok);
        QCOMPARE(rows.value.size(), size_t(120));
        const auto seen = live.up.Requests();
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].path.contains(failing));
        QCOMPARE(seen[1].path, second);
    }

    // Sina's minutes carry no previous close: the quote just fetched gives
    // it, so that the chart has its reference line.
    void minutesTakePreviousCloseFromTheQuote()
    {
        Live live({"sina"});
        const Symbol sym{"sh", "601939", false};
        auto minutes = [&] {
            Answer<MinuteSeries> m;
            QEventLoop loop;
            live.source->Minutes(sym, [&](Answer<MinuteSeries> a) {
                m = a;
                loop.quit();
            });
            if (m.outcome != Outcome::Ok) loop.exec();
            return m;
        };
        QVERIFY(!minutes().value.prevClose); // no quote asked yet
        live.now += LiveSource::kCacheMs;
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Ok);
        QCOMPARE(minutes().value.prevClose.value_or(-1), 7.02);
    }

    // The charts as drawn, read back pixel by pixel. The intraday price pane
    // spans columns 52 to 492 and rows 8 to 188 of the 545 x 300 picture;
    // its five scale rows are 8, 53, 98, 143 and 188, the previous close in
    // the middle (98); the 240-minute clock puts 11:30/13:00 at column
    // 52 + 440 * 120 / 240 = 272, and 10:00 at 52 + 440 * 30 / 240 = 107.
    static bool Dark(const QColor& c) { return c.red() + c.green() + c.blue() < 383; }

    // Close 10.00; the morning at 10.50, the afternoon at 9.50.
    static MinuteSeries UpThenDown()
    {
        MinuteSeries s;
        s.prevClose = 10.0;
        for (int hhmm : {930, 1000, 1130})
            s.points.push_back({hhmm, 10.5, 100, 10.3});
        for (int hhmm : {1300, 1400, 1500})
            s.points.push_back({hhmm, 9.5, 100, 10.1});
        return s;
    }

    // The reference line lies at the previous close, not at the first
    // minute's price: a day that opened 5 % up and stayed there.
    void referenceLineAtThePreviousClose()
    {
        MinuteSeries s;
        s.prevClose = 10.0;
        for (int hhmm : {930, 1000, 1100, 1130, 1300, 1400, 1500})
            s.points.push_back({hhmm, 10.5, 100, 10.5});
        const QImage img = QImage::fromData(DrawIntraday(s));
        QCOMPARE(img.size(), QSize(545, 300));
        auto reference = [&](int row) {
            int n = 0;
            for (int x = 52; x <= 492; ++x)
                n += img.pixelColor(x, row) == QColor(110, 110, 110);
            return n;
        };
        QVERIFY2(reference(98) > 150, QByteArray::number(reference(98)));
        for (int row = 8; row <= 188; ++row)
            if (row != 98) QCOMPARE(reference(row), 0);
    }

    // Five price labels left of the pane on the scale's rows, red above the
    // close, black at it, green below; and the clock under the pane with
    // 11:30/13:00 centred on its column.
    void intradayLabels()
    {
        const MinuteSeries s = UpThenDown();
        const QImage img = QImage::fromData(DrawIntraday(s));
        // Rows of the left margin with text in them, as bands.
        QList<QPair<int, int>> bands;
        for (int y = 0; y < 200; ++y) {
            bool ink = false;
            for (int x = 0; x < 48 && !ink; ++x)
                ink = Dark(img.pixelColor(x, y));
            if (!ink) continue;
            if (!bands.isEmpty() && bands.last().second >= y - 2) // one light row inside a glyph
                bands.last().second = y;
            else
                bands.append({y, y});
        }
        QString seen;
        for (const auto& b : bands)
            seen += QStringLiteral("%1-%2 ").arg(b.first).arg(b.second);
        QVERIFY2(bands.size() == 5, qPrintable(seen));
        const int rows[5] = {8, 53, 98, 143, 188};
        for (int i = 0; i < 5; ++i) {
            const int mid = (bands[i].first + bands[i].second) / 2;
            QVERIFY2(std::abs(mid - rows[i]) <= 3,
                     qPrintable(QStringLiteral("label %1 at %2").arg(i).arg(mid)));
            QVERIFY(bands[i].second - bands[i].first + 1 >=
                    8); // text at least 11 px: 8 rows of ink
            int red = 0, green = 0, black = 0;
            for (int y = bands[i].first; y <= bands[i].second; ++y)
                for (int x = 0; x < 48; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (!Dark(c)) continue;
                    red += c.red() > c.green() + 80;
                    green += c.green() > c.red() + 60;
                    black += c.red() < 90 && c.green() < 90 && c.blue() < 90;
                }
            QVERIFY2(i < 2   ? red > 0 && green == 0
                     : i > 2 ? green > 0 && red == 0
                             : red + green == 0 && black > 0,
                     qPrintable(
                         QStringLiteral("label %1: %2 red, %3 green").arg(i).arg(red).arg(green)));
        }
        // The clock's middle label spans symmetrically around column 272.
        int from = -1, to = -1;
        for (int x = 200; x < 345; ++x)
            for (int y = 190; y < 206; ++y)
                if (Dark(img.pixelColor(x, y))) {
                    if (from < 0) from = x;
                    to = x;
                }
        QVERIFY2(std::abs((from + to) / 2 - 272) <= 2,
                 qPrintable(QStringLiteral("%1..%2").arg(from).arg(to)));
        // The price falls from 10.5 to 9.5 at that same column: the price
        // line crosses the close's row there and nowhere else.
        auto priceLine = [&](int x) {
            const QColor c = img.pixelColor(x, 98);
            return c.blue() > 120 && c.red() < 120 && c.green() < 140;
        };
        QVERIFY(priceLine(271) || priceLine(272) || priceLine(273));
        for (int x : {107, 200, 262, 282, 400})
            QVERIFY2(!priceLine(x), QByteArray::number(x));
    }

    // A fund's scale is in its own step, 0.001: close 4.242, the day
    // between 4.221 and 4.251, so a span of 0.0212 (0.5 %) that rounds up
    // to 0.024 in steps of 0.002 for its half; the legend of its daily
    // chart the same.
    void fundScalesAtThreeDecimals()
    {
        MinuteSeries s;
        s.prevClose = 4.242;
        for (auto [hhmm, price] :
             {std::pair{930, 4.240}, {1000, 4.251}, {1400, 4.221}, {1500, 4.236}})
            s.points.push_back({hhmm, price, 100, price});
        TextRecorder rec(QSize(545, 300));
        {
            QPainter p(&rec);
            PaintIntraday(p, s, 545, 300, 3);
        }
        QStringList left;
        for (const auto& t : rec.texts)
            if (t.at.y() < 200 && t.at.x() < 52) left << t.text;
        QCOMPARE(left, (QStringList{"4.266", "4.254", "4.242", "4.230", "4.218"}));
        std::vector<DailyRow> rows;
        for (int i = 0; i < 5; ++i)
            rows.push_back({QDate(2026, 12, 7 + i), 4.2, 4.236, 4.25, 4.19, 1000});
        QCOMPARE(DailyLegend(rows, 3), QStringLiteral("MA5 4.236"));
    }

    // The scale's texts and places, read from what is drawn: the change
    // from the close on the right of the pane, rising at the top; the
    // prices on the left. Close 10.00, span 0.52 (the comment above).
    void intradayScaleTexts()
    {
        TextRecorder rec(QSize(545, 300));
        {
            QPainter p(&rec);
            PaintIntraday(p, UpThenDown());
        }
        QList<TextRecorder::Text> right, left;
        for (const auto& t : rec.texts) {
            if (t.at.y() > 200) continue; // the clock and the volume pane
            if (t.at.x() > 492)
                right.append(t);
            else if (t.at.x() < 52)
                left.append(t);
        }
        auto byHeight = [](QList<TextRecorder::Text>& l) {
            std::sort(l.begin(), l.end(),
                      [](const auto& a, const auto& b) { return a.at.y() < b.at.y(); });
        };
        byHeight(right);
        byHeight(left);
        const QStringList percents = {QStringLiteral("+5.20%"), QStringLiteral("+2.60%"),
                                      QStringLiteral("0.00%"), QStringLiteral("\u22122.60%"),
                                      QStringLiteral("\u22125.20%")};
        const QStringList prices = {QStringLiteral("10.52"), QStringLiteral("10.26"),
                                    QStringLiteral("10.00"), QStringLiteral("9.74"),
                                    QStringLiteral("9.48")};
        QStringList seenRight, seenLeft;
        for (const auto& t : right)
            seenRight << t.text;
        for (const auto& t : left)
            seenLeft << t.text;
        QCOMPARE(seenRight, percents);
        QCOMPARE(seenLeft, prices);
        const int rows[5] = {8, 53, 98, 143, 188};
        for (int i = 0; i < 5; ++i) {
            // Each text's baseline a few pixels under the middle of its row
            // (kept inside the picture at the top), level with its price.
            const double base = right[i].at.y();
            QVERIFY2(base >= rows[i] && base <= rows[i] + 9,
                     qPrintable(QStringLiteral("%1 at %2").arg(percents[i]).arg(base)));
            QCOMPARE(left[i].at.y(), base);
            QVERIFY(right[i].at.x() >= 496 && right[i].at.x() < 545);
            const QColor c = right[i].colour;
            QVERIFY2(i < 2   ? c.red() > c.green() + 80
                     : i > 2 ? c.green() > c.red() + 60
                             : c.red() < 90 && c.green() < 90 && c.blue() < 90,
                     qPrintable(percents[i] + c.name()));
            QCOMPARE(left[i].colour, c);
        }
    }

    // Black and white keeps the price line and the dashed average line, apart,
    // and drops the grid.
    void blackAndWhiteKeepsTheLines()
    {
        MinuteSeries s;
        s.prevClose = 10.0;
        for (int m = 0; m <= 120; ++m)
            s.points.push_back({930 + m / 60 * 100 + m % 60, 10.5, 100, 10.2});
        const QImage colour = QImage::fromData(DrawIntraday(s));
        const QImage bw = Chart::ToMonochrome(colour);
        // y(v) = 8 + (10.52 - v) / 1.04 * 180: the price at row 11.5, the
        // average at row 63.4.
        auto blackNear = [&](int row, int x0, int x1) {
            int n = 0;
            for (int x = x0; x <= x1; ++x)
                for (int y = row - 1; y <= row + 1; ++y)
                    n += bw.pixelColor(x, y) == QColor(Qt::black);
            return n;
        };
        QVERIFY(blackNear(11, 104, 110) >= 5);
        QVERIFY(blackNear(63, 100, 114) >= 4);     // dashed: some of it
        QVERIFY(blackNear(63, 100, 114) < 15 * 3); // and gaps
        // The five price labels keep their strokes: most of each label's
        // dark pixels are still black.
        for (int row : {8, 53, 98, 143, 188}) {
            int before = 0, after = 0;
            for (int y = row - 6; y <= row + 6; ++y)
                for (int x = 0; x < 48; ++x) {
                    before += Dark(colour.pixelColor(x, y));
                    after += bw.pixelColor(x, y) == QColor(Qt::black);
                }
            QVERIFY2(
                before > 20 && after * 10 >= before * 8,
                qPrintable(QStringLiteral("row %1: %2 of %3").arg(row).arg(after).arg(before)));
        }
        // Row 53 is a grid row: there in colour, gone in black and white.
        int grid = 0, left = 0;
        for (int x = 300; x <= 330; ++x) {
            grid += colour.pixelColor(x, 53) == QColor(225, 225, 225);
            left += bw.pixelColor(x, 53) == QColor(Qt::black);
        }
        QVERIFY(grid > 5);
        QCOMPARE(left, 0);
    }

    // Black and white by the rule the picture menu uses (R+G+B below 383:
    // black), written out here, and text found in it: the text drawn in
    // black, solid, at the charts' label font, must appear pixel for pixel
    // somewhere in the area, strokes and gaps alike.
    static QImage Threshold(const QImage& colour)
    {
        QImage bw(colour.size(), QImage::Format_RGB32);
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x)
                bw.setPixel(x, y,
                            Dark(colour.pixelColor(x, y)) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        return bw;
    }
    static bool Finds(const QImage& bw, const QString& text, const QRect& area)
    {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPixelSize(11);
        f.setStyleStrategy(QFont::NoAntialias);
        f.setHintingPreference(QFont::PreferFullHinting);
        const QFontMetrics fm(f);
        QImage ref(fm.horizontalAdvance(text) + 4, fm.height() + 4, QImage::Format_RGB32);
        ref.fill(Qt::white);
        {
            QPainter p(&ref);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(2, 2 + fm.ascent(), text);
        }
        QRect ink;
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x)
                if (ref.pixel(x, y) == qRgb(0, 0, 0)) ink |= QRect(x, y, 1, 1);
        if (ink.isEmpty()) return false;
        for (int oy = area.top(); oy + ink.height() <= area.bottom() + 1; ++oy)
            for (int ox = area.left(); ox + ink.width() <= area.right() + 1; ++ox) {
                bool same = true;
                for (int y = 0; y < ink.height() && same; ++y)
                    for (int x = 0; x < ink.width() && same; ++x)
                        same = (ref.pixel(ink.left() + x, ink.top() + y) == qRgb(0, 0, 0)) ==
                               (bw.pixel(ox + x, oy + y) == qRgb(0, 0, 0));
                if (same) return true;
            }
        return false;
    }

    // In black and white the intraday chart still says which way: "+" on
    // the two upper percentages, the minus sign on the two lower ones, the
    // five prices whole. Close 10.00, the day from 10.50 to 9.50: the span
    // is 0.50 x 1.04 = 0.52, so 10.52 / +5.20 % at the top.
    void blackAndWhiteKeepsTheSigns()
    {
        const MinuteSeries s = UpThenDown();
        const QImage bw = Threshold(QImage::fromData(DrawIntraday(s)));
        const QRect right(493, 0, 52, 200), left(0, 0, 52, 200);
        const QString minus(QChar(0x2212));
        for (const QString& t :
             {QStringLiteral("+5.20%"), QStringLiteral("+2.60%"), QStringLiteral("0.00%"),
              minus + QStringLiteral("2.60%"), minus + QStringLiteral("5.20%")})
            QVERIFY2(Finds(bw, t, right), qPrintable(t));
        for (const char* t : {"10.52", "10.26", "10.00", "9.74", "9.48"})
            QVERIFY2(Finds(bw, QString::fromLatin1(t), left), t);
        // Not found where it is not: the sign matters.
        QVERIFY(!Finds(bw, QStringLiteral("+5.20%"), QRect(493, 100, 52, 100)));
    }

    // The daily chart in black and white: the legend's three values readable,
    // and the three averages told apart by their strokes in the legend:
    // solid, dashed, dotted. Closes 1 to 20 make MA5 18.00, MA10 15.50 and
    // MA20 10.50; the last candle's high, 20.50, is marked.
    void blackAndWhiteKeepsTheLegend()
    {
        std::vector<DailyRow> rows;
        for (int i = 1; i <= 20; ++i)
            rows.push_back(
                {QDate(2026, 11, 1).addDays(i), i - 0.5, double(i), i + 0.5, i - 1.0, 100});
        const QImage bw = Threshold(QImage::fromData(DrawDaily(rows)));
        const QRect legend(0, 0, 545, 22);
        for (const char* t : {"MA5 18.00", "MA10 15.50", "MA20 10.50"})
            QVERIFY2(Finds(bw, QString::fromLatin1(t), legend), t);
        QVERIFY(Finds(bw, QStringLiteral("20.50"), QRect(0, 22, 545, 180)));
        // The strokes before the names, along the row of the longest black
        // run (the solid one): a run of 12 or more, dashes of 3 to 5 with
        // short gaps, and single dots.
        int best = -1, most = 0;
        for (int y = 0; y < 22; ++y) {
            int run = 0;
            for (int x = 0; x < 545; ++x) {
                run = bw.pixel(x, y) == qRgb(0, 0, 0) ? run + 1 : 0;
                if (run > most) most = run, best = y;
            }
        }
        QVERIFY2(most >= 12, qPrintable(QString::number(most)));
        QString pattern;
        for (int x = 0; x < 545; ++x)
            pattern += bw.pixel(x, best) == qRgb(0, 0, 0) ? QLatin1Char('#') : QLatin1Char('.');
        QVERIFY2(pattern.contains(QRegularExpression(QStringLiteral("(#{3,5}\\.{1,3}){2,}#"))),
                 qPrintable(pattern));
        QVERIFY2(pattern.contains(QRegularExpression(QStringLiteral("\\.(#\\.{1,2}){4,}"))),
                 qPrintable(pattern));
    }

    // A stock sealed at its limit down from the open: every minute after the
    // first is unchanged, and its volume bars stay green like the first.
    void unchangedMinutesKeepTheLastColour()
    {
        MinuteSeries s;
        s.prevClose = 10.0;
        for (int m = 0; m <= 60; ++m)
            s.points.push_back({930 + m / 60 * 100 + m % 60, 9.0, 1000, 9.0});
        const QImage img = QImage::fromData(DrawIntraday(s));
        const ChartPanes pane = IntradayPanes();
        int red = 0, green = 0;
        for (int x = pane.volume.left() + 1; x < pane.volume.right(); ++x)
            for (int y = pane.volume.top() + 1; y < pane.volume.bottom(); ++y) {
                const QColor c = img.pixelColor(x, y);
                red += c == QColor(220, 40, 40);
                green += c == QColor(0, 150, 60);
            }
        QVERIFY(green > 100);
        QCOMPARE(red, 0);
    }

    // A quiet stock's left labels never repeat: close 2.00, a day between
    // 1.995 and 2.005 gives 2.02, 2.01, 2.00, 1.99, 1.98, each once.
    void quietStockLabelsDiffer()
    {
        MinuteSeries s;
        s.prevClose = 2.0;
        for (int hhmm : {930, 1000, 1100, 1300, 1500})
            s.points.push_back({hhmm, hhmm % 200 ? 2.005 : 1.995, 100, 2.0});
        const QImage bw = Threshold(QImage::fromData(DrawIntraday(s)));
        for (const char* t : {"2.02", "2.01", "2.00", "1.99", "1.98"})
            QVERIFY2(Finds(bw, QString::fromLatin1(t), QRect(0, 0, 52, 200)), t);
    }

    // The demo agrees with itself, on a weekday and at the weekend, for
    // stocks and indexes: the minutes start at the open and end at the
    // price, all within the high and the low; the daily rows are trading
    // days, the last is the quote, the one before it closes at 昨收.
    void demoAgreesWithItself_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<bool>("index");
        QTest::addColumn<QDate>("date");
        for (const QDate d : {QDate(2026, 12, 16), QDate(2026, 12, 19), QDate(2026, 12, 20)})
            for (const char* code : {"600519", "000002", "601939", "300750"})
                QTest::addRow("%s %s", code, qPrintable(d.toString(Qt::ISODate)))
                    << QByteArray(code) << false << d;
        QTest::newRow("上证指数") << QByteArray("000001") << true << QDate(2026, 12, 16);
        QTest::newRow("深证成指") << QByteArray("399001") << true << QDate(2026, 12, 20);
    }
    void demoAgreesWithItself()
    {
        QFETCH(QByteArray, code);
        QFETCH(bool, index);
        QFETCH(QDate, date);
        const int day = static_cast<int>(date.toJulianDay());
        const QuoteFigures q = DemoQuote(code, day, index);
        // Saturday the 19th and Sunday the 20th show Friday the 18th.
        const QDate session = date.dayOfWeek() > 5 ? QDate(2026, 12, 18) : date;
        QCOMPARE(q.time.date(), session);
        QVERIFY(q.low <= std::min(q.open, q.price) && q.high >= std::max(q.open, q.price));
        if (index) QVERIFY2(q.prevClose > 1000, qPrintable(QString::number(q.prevClose)));
        const MinuteSeries m = DemoMinutes(code, day, index);
        QCOMPARE(m.points.size(), size_t(241));
        QCOMPARE(m.points.front().price, q.open);
        QCOMPARE(m.points.back().price, q.price);
        QCOMPARE(m.prevClose.value_or(-1), q.prevClose);
        QCOMPARE(m.date, session);
        double volume = 0;
        for (const MinutePoint& p : m.points) {
            QVERIFY2(p.price >= q.low && p.price <= q.high, qPrintable(QString::number(p.price)));
            volume += p.volume;
        }
        QVERIFY(std::abs(volume - q.volumeLots) <= 241); // each minute rounded to a lot
        const std::vector<DailyRow> rows = DemoDaily(code, day, index);
        QCOMPARE(rows.size(), size_t(140));
        const DailyRow& last = rows.back();
        QCOMPARE(last.date, session);
        QCOMPARE(last.close, q.price);
        QCOMPARE(last.open, q.open);
        QCOMPARE(last.high, q.high);
        QCOMPARE(last.low, q.low);
        QCOMPARE(rows[rows.size() - 2].close, q.prevClose);
        for (size_t i = 0; i < rows.size(); ++i) {
            QVERIFY2(rows[i].date.dayOfWeek() <= 5, qPrintable(rows[i].date.toString()));
            if (i > 0) QVERIFY(rows[i - 1].date < rows[i].date);
            QVERIFY(rows[i].low <= std::min(rows[i].open, rows[i].close));
            QVERIFY(rows[i].high >= std::max(rows[i].open, rows[i].close));
            if (index) QVERIFY(rows[i].low > 1000);
        }
    }

    // A demo a trader believes: the well-known codes about their real
    // level, 昨收 the session before's close (over a weekend too), an ETF
    // a thousandth of its index and moving with it, and a number no board
    // has unknown, as the live sources say.
    void demoTradersBelieve()
    {
        const int mon = static_cast<int>(QDate(2026, 12, 14).toJulianDay());
        const int fri = static_cast<int>(QDate(2026, 12, 11).toJulianDay());
        // The levels, about where the real ones trade.
        const struct {
            const char* code;
            double low, high;
        } levels[] = {{"600519", 1200, 1800}, {"601939", 5, 10}, {"600036", 28, 50}};
        for (const auto& l : levels) {
            const double p = DemoQuote(l.code, mon).price;
            QVERIFY2(p >= l.low && p <= l.high, qPrintable(QStringLiteral("%1 at %2").arg(l.code).arg(p)));
        }
        // 昨收 chained over three sessions, Friday to Monday across the weekend.
        for (const char* code : {"000002", "600519", "300750"}) {
            const QuoteFigures f = DemoQuote(code, fri), m = DemoQuote(code, mon),
                               t = DemoQuote(code, mon + 1);
            QCOMPARE(m.prevClose, f.price);
            QCOMPARE(t.prevClose, m.price);
            QVERIFY(f.prevClose != m.prevClose); // 昨收 is each day's own
        }
        // 510300 is a thousandth of the CSI 300, its change the index's.
        const QuoteFigures etf = DemoQuote("510300", mon), csi = DemoQuote("000300", mon, true);
        QVERIFY2(std::abs(etf.price - csi.price / 1000) <= 0.0005,
                 qPrintable(QStringLiteral("%1 %2").arg(etf.price).arg(csi.price)));
        QVERIFY2(std::abs(etf.changePct - csi.changePct) < 0.05,
                 qPrintable(QStringLiteral("%1 %2").arg(etf.changePct).arg(csi.changePct)));
        QVERIFY(etf.name.endsWith(QStringLiteral("300ETF")));
        // 999999: no board has it.
        DemoSource demo;
        Answer<QuoteFigures> got;
        demo.Quote(Symbol{"sh", "999999", false}, [&](Answer<QuoteFigures> a) { got = a; });
        QCOMPARE(got.outcome, Outcome::Unknown);
        demo.Quote(Symbol{"sh", "600519", false}, [&](Answer<QuoteFigures> a) { got = a; });
        QCOMPARE(got.outcome, Outcome::Ok);
    }

    // The daily legend gives each average's last value: closes 1 to 20 make
    // MA5 (16+17+18+19+20)/5 = 18, MA10 (11+...+20)/10 = 15.5, MA20 10.5.
    void dailyLegendAndLevels()
    {
        std::vector<DailyRow> rows;
        for (int i = 1; i <= 20; ++i)
            rows.push_back(
                {QDate(2026, 11, 1).addDays(i), i - 0.5, double(i), i + 0.5, i - 1.0, 100});
        QCOMPARE(DailyLegend(rows), QStringLiteral("MA5 18.00  MA10 15.50  MA20 10.50"));
        rows.resize(7);
        QCOMPARE(DailyLegend(rows), QStringLiteral("MA5 5.00"));
        QCOMPARE(RoundLevels(11.65, 17.2), (std::vector<double>{10, 12, 14, 16, 18}));
        QCOMPARE(RoundLevels(3385.2, 3410.1), (std::vector<double>{3380, 3390, 3400, 3410, 3420}));
        std::vector<long> cents;
        for (double v : RoundLevels(7.01, 7.16))
            cents.push_back(std::lround(v * 100));
        QCOMPARE(cents, (std::vector<long>{700, 705, 710, 715, 720}));
    }

    // Small enough to send: the demo's busiest pictures stay under 60 KB.
    void picturesStaySmall()
    {
        for (const QByteArray code : {"600519", "000002", "601939"}) {
            QVERIFY(DrawIntraday(DemoMinutes(code, Today())).size() < 60 * 1024);
            QVERIFY(DrawDaily(DemoDaily(code, Today())).size() < 60 * 1024);
        }
    }

    // Sina's intraday chart comes from its one-minute rows.
    void sinaOneMinuteRows()
    {
        Live live({"sina"});
        Answer<MinuteSeries> m;
        QEventLoop loop;
        live.source->Minutes({"sh", "601939", false}, [&](Answer<MinuteSeries> a) {
            m = a;
            loop.quit();
        });
        if (m.outcome != Outcome::Ok) loop.exec();
        QCOMPARE(m.outcome, Outcome::Ok);
        QCOMPARE(m.value.points.size(), size_t(241));
        QVERIFY(live.up.Requests().value(0).path.contains("jsonp_v2"));
    }

    // Beijing codes come on a Shenzhen path and are asked as "bj".
    void beijingCodes()
    {
        for (const QByteArray source : {"tencent", "eastmoney", "sina"}) {
            Live live({source});
            Service service(*live.source);
            Response page;
            QEventLoop loop;
            service.Answer("/sz430047.html?StockCode=430047", "h", [&](Response r) {
                page = r;
                loop.quit();
            });
            if (page.body.isEmpty()) loop.exec();
            QCOMPARE(page.status, 200);
            QVERIFY(Codec::FromGbk(page.body).contains(QStringLiteral("诺思兰德")));
            const QByteArray path = live.up.Requests().value(0).path;
            QVERIFY2(path == "/q=bj430047" || path == "/list=bj430047" ||
                         path == "/api/qt/stock/get",
                     path.constData());
        }
        QCOMPARE(SymbolFor("sz", "830799")->market, QByteArray("bj"));
        QCOMPARE(SymbolFor("sz", "920118")->market, QByteArray("bj"));
        QCOMPARE(SymbolFor("sz", "900901")->market, QByteArray("sz"));
        QCOMPARE(SymbolFor("sz", "000001")->market, QByteArray("sz"));
    }

    void sinaGetsItsReferer()
    {
        Live live({"sina"});
        const auto a = live.Quote("sh601939");
        QCOMPARE(a.outcome, Outcome::Ok);
        QCOMPARE(live.up.Forbidden(), 0);
        QVERIFY(!a.value.pe); // Sina gives none
    }

    // The program with no portal of its own and [Sources] at the stand-in.
    void programEndToEnd()
    {
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("System.ini"), "tencent,eastmoney,sina");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(w.Quotes().BuiltIn());
        Messages m;
        QTest::qWait(300);
        QCOMPARE(up.Hits(), 0); // nothing asked at start or while idle

        w.CB_Stock->setEditText(QStringLiteral("601939"));
        QTest::keyClick(w.CB_Stock->lineEdit(), Qt::Key_Return);
        QCOMPARE(m.texts, QStringList());
        QStringList labels;
        for (QLabel* l : w.Lab)
            labels << l->text();
        QCOMPARE(labels, QStringList({"建设银行", "现价:7.13", "增量:+0.11", "增幅:+1.57%",
                                      "成交:153.2万(手)", "总额:108937(万)", "今开:7.05",
                                      "昨收:7.02", "最高:7.16", "最低:7.01", "换手:0.61%",
                                      "市盈:4.90", "量比:1.07", "振幅:2.14%"}));
        QCOMPARE(w.Lab[1]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        const Symbol sym{"sh", "601939", false};
        const auto tencent = MakeAdapter("tencent", SourceSettings());
        MinuteSeries minutes =
            tencent->ParseMinutes(Recorded("tencent/minute_sh601939.json"), sym).value;
        QCOMPARE(ReadAll(dir.filePath("temp.tab")), DrawIntraday(minutes));
        QCOMPARE(IniFile::ReadString(dir.filePath("System.ini"), "Stock", "CodeList", ""),
                 Codec::ToGbk(QStringLiteral("601939 | 建设银行")));
        QCOMPARE(up.Hits("tencent"), 2); // the quote and the minutes, nothing more

        w.btn_DayKLine->click();
        QCOMPARE(m.texts, QStringList());
        const auto rows = tencent->ParseDaily(Recorded("tencent/daily_sh601939.json"), sym).value;
        QCOMPARE(ReadAll(dir.filePath("temp.tab")), DrawDaily(rows));
        QCOMPARE(up.Hits("tencent"), 3); // the quote came from the cache

        // A falling stock from the second source, the first one refusing.
        up.SetMode("tencent", Upstream::Mode::Error500);
        w.CB_Stock->setEditText(QStringLiteral("000001"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[2]->text(), QStringLiteral("增量:-0.19"));
        QCOMPARE(w.Lab[1]->palette().color(QPalette::WindowText), QColor(0, 128, 0));

        // An unknown code: the message, and the chart file left alone.
        const QByteArray chart = ReadAll(dir.filePath("temp.tab"));
        w.CB_Stock->setEditText(QStringLiteral("688999"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{QStringLiteral("获取失败，可能对应的代码不存在！")});
        QCOMPARE(ReadAll(dir.filePath("temp.tab")), chart);
        QCOMPARE(w.CB_Stock->count(), 2);

        // The index buttons draw the indexes' minutes.
        m.texts.clear();
        w.SpeedButton8->click();
        QCOMPARE(m.texts, QStringList());
        const auto eastmoney = MakeAdapter("eastmoney", SourceSettings());
        const MinuteSeries index =
            eastmoney
                ->ParseMinutes(Recorded("eastmoney/minute_0.399001.json"), {"sz", "399001", true})
                .value;
        QCOMPARE(ReadAll(dir.filePath("temp.tab")), DrawIntraday(index));
    }

    // The quiet alerts of 20 codes, through the built-in portal: one list
    // page a minute, one quote request to the first source for all of them,
    // and a crossing marks the caption.
    void alertsInOneRequest()
    {
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        IniFile::WriteString(ini, "Alerts", "601939", "7,"); // 7.13 crosses 7
        for (int i = 0; i < 19; ++i)
            IniFile::WriteString(ini, "Alerts",
                                 QByteArray(i % 2 == 0 ? "6006" : "0026") +
                                     QByteArray::number(i).rightJustified(2, '0'),
                                 "1000,");
        TFrm_Main w(dir.path());
        // Monday 2026-12-14, 09:40 in Beijing, before the holiday rule looks.
        const QDateTime at(QDate(2026, 12, 14), QTime(9, 40), QTimeZone(8 * 3600));
        w.Quotes().SetClock([at] { return at.toUTC(); });
        w.Monitor().Timer()->stop();
        w.Monitor().SetIntervalMs(3600 * 1000);
        w.Monitor().Tick();
        QTRY_VERIFY(!w.Monitor().Asking());
        QCOMPARE(up.Hits("tencent"), 1);
        w.Monitor().Tick(); // within the 5 s the answers are kept: nothing asked
        QTRY_VERIFY(!w.Monitor().Asking());
        QCOMPARE(up.Hits("tencent"), 1);
        QCOMPARE(up.Hits("eastmoney") + up.Hits("sina"), 0);
        QVERIFY(w.windowTitle().startsWith(QLatin1Char('*')));
    }

    // The watch list as a note: one list page for 20 codes (one Tencent
    // request), the user's text, cursor, undo and modified state untouched
    // while the note is shown and after, a save writing the user's text, a
    // failed turn greying the figures, an unknown code in its row.
    void watchNote()
    {
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        QByteArray section = "[Watch]\r\n; mine\r\n600001=1000,5.00\r\nnot a code\r\n";
        for (int i = 0; i < 19; ++i)
            section += QByteArray(i % 2 == 0 ? "6006" : "0026") +
                       QByteArray::number(i).rightJustified(2, '0') + "=\r\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::Append));
            f.write(section);
        }
        TFrm_Main w(dir.path());
        // Monday 2026-12-14, 10:00 in Beijing.
        const QDateTime at(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600));
        w.Quotes().SetClock([at] { return at.toUTC(); });
        // The sources' own clock, which the test moves on past their rests.
        QVERIFY(w.Quotes().Live());
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 skipped = 0;
        w.Quotes().Live()->SetClock([&] { return 1000000 + elapsed.elapsed() + skipped; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.WatchList().size(), size_t(20));

        w.Memo1->setPlainText(QStringLiteral("第一行\n第二行"));
        w.Memo1->document()->setModified(false);
        w.Memo1->setFocus();
        QTextCursor c = w.Memo1->textCursor();
        c.setPosition(2);
        w.Memo1->setTextCursor(c);
        QTest::keyClicks(w.Memo1, QStringLiteral("xy"));
        const QString text = w.Memo1->toPlainText();
        QCOMPARE(text, QStringLiteral("第一xy行\n第二行"));
        // A selection, which a cut or a delete reaching the hidden text would take.
        c = w.Memo1->textCursor();
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        w.Memo1->setTextCursor(c);

        w.watchNoteAction->trigger();
        QVERIFY(w.WatchShown());
        QVERIFY(w.Memo1->isHidden());
        QVERIFY(w.WatchNote->isReadOnly());
        QTRY_VERIFY(!w.WatchAsking());
        QCOMPARE(up.Hits("tencent"), 1);
        QCOMPARE(up.Hits("sina") + up.Hits("eastmoney"), 0);
        const QString note = w.WatchNote->toPlainText();
        QVERIFY2(note.contains(QStringLiteral("600001  ")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("5.50")), qPrintable(note));
        QVERIFY(note.contains(QStringLiteral("自选02")));
        // 1000 x (5.50 - 5.00), and a suspended stock gained nothing today.
        QVERIFY2(note.contains(QStringLiteral("累计 +500.00")), qPrintable(note));
        QVERIFY(note.contains(QStringLiteral("今日 0.00")));
        // Header, 20 rows, totals; laid out in two lines a row for a narrow
        // window, the header and the one holding take two lines each.
        const bool oneLine = note.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("持仓"));
        QCOMPARE(note.count(QLatin1Char('\n')), oneLine ? 22 : 24);
        // Figures of another session than the clock's day: that session's
        // close, with no time of asking beside its date.
        QVERIFY2(note.endsWith(QStringLiteral("  12-15 收盘\n")), qPrintable(note.right(40)));

        // Typing, deleting and cutting reach neither the note nor the text.
        QTest::keyClicks(w.WatchNote, QStringLiteral("zz"));
        w.N13->trigger();
        w.N12->trigger();
        QCOMPARE(w.WatchNote->toPlainText(), note);
        // A save while the note is shown writes the user's text.
        const QString saved = dir.filePath("saved.txt");
        w.SaveTextTo(saved);
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(Codec::FromGbk(f.readAll()),
                 QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));

        // A failed turn: the figures stay, greyed.
        for (const char* src : {"tencent", "eastmoney", "sina"})
            up.SetMode(src, Upstream::Mode::Drop);
        QTest::qWait(5200); // past the 5 s the answers are kept
        w.SpeedButton3->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.WatchAsking(), 30000);
        // The figures stay; the totals line says why, in a word.
        // Every source failed and rests 30 s: the note says when it asks again.
        QString failed = note;
        failed.insert(failed.size() - 1, QStringLiteral("  无法连接，30 秒后再试"));
        QCOMPARE(w.WatchNote->toPlainText().right(60), failed.right(60));
        QCOMPARE(w.WatchNote->toPlainText(), failed);
        QCOMPARE(w.WatchNote->palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::Disabled, QPalette::Text));

        // F4's item again: the text as it was, cursor and undo included.
        w.watchNoteAction->trigger();
        QVERIFY(!w.WatchShown());
        QVERIFY(!w.Memo1->isHidden());
        QCOMPARE(w.Memo1->toPlainText(), text);
        QCOMPARE(w.Memo1->textCursor().position(), 4);
        QCOMPARE(w.Memo1->textCursor().anchor(), 0);
        QVERIFY(w.Memo1->document()->isModified());
        QVERIFY(w.Memo1->document()->isUndoAvailable());
        w.Memo1->undo();
        QCOMPARE(w.Memo1->toPlainText(), QStringLiteral("第一行\n第二行"));

        // Until then nothing is asked, however often the note is shown.
        const int hits = up.Hits();
        for (int i = 0; i < 4; ++i) {
            w.watchNoteAction->trigger();
            QTRY_VERIFY(!w.WatchAsking());
        }
        QCOMPARE(up.Hits(), hits);
        QVERIFY(!w.WatchShown());

        // A code no source knows keeps its row; the file keeps its other lines.
        for (const char* src : {"tencent", "eastmoney", "sina"})
            up.SetMode(src, Upstream::Mode::Normal);
        skipped += 31000; // the rests are over
        std::vector<Watch::Holding> list = w.WatchList();
        list.insert(list.begin() + 1, Watch::Holding{"688999", 100.0, std::nullopt});
        w.SetWatchList(list, {{"688999", "50,"}});
        w.watchNoteAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.WatchNote->toPlainText().contains(QStringLiteral("未知代码")),
                                 30000);
        QVERIFY(w.WatchNote->toPlainText().contains(
            QRegularExpression(QStringLiteral("\n688999  未知代码 +—"))));
        QFile settings(ini);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray file = settings.readAll();
        QVERIFY2(file.contains("[Watch]\r\n; mine\r\n600001=1000,5.00\r\n688999=100,\r\n600600=\r\n"),
                 file.constData());
        QVERIFY(file.contains("not a code\r\n"));
        QVERIFY(file.contains("688999=50,"));
    }

    // The list's dialog: lines pasted from a spreadsheet (a header skipped
    // and counted), a cell that refuses what is not a number, 确定 writing
    // [Watch] in the table's order and the levels to [Alerts].
    void watchDialog()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        WriteFile(ini, "[Watch]\r\n601939=1000,7\r\n[Alerts]\r\n000001=12,\r\n");
        TFrm_Main w(dir.path());
        QString message;
        QStringList cell;
        QTimer::singleShot(0, &w, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d && d->objectName() == QLatin1String("WatchDialog"));
            auto* table = d->findChild<QTableWidget*>(QStringLiteral("WatchTable"));
            QApplication::clipboard()->setText(QStringLiteral(
                "代码\t持仓\t成本\r\n600519\t100\t1450.5\r\n510300,2000,x\r\nsh000300\r\n"
                "601939\t5\r\n"));
            d->findChild<QPushButton*>(QStringLiteral("WatchPaste"))->click();
            message = d->findChild<QLabel*>(QStringLiteral("WatchMessage"))->text();
            QCOMPARE(table->rowCount(), 4); // 601939, 600519, sh000300, the empty row
            // The quantity cell of 601939 takes digits only.
            table->setCurrentCell(0, 2);
            table->editItem(table->item(0, 2));
            auto* edit = table->viewport()->findChild<QLineEdit*>();
            if (!edit) {
                d->close();
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("2x0-0"));
            cell << edit->text();
            table->setCurrentCell(1, 2); // moving on commits the cell
            cell << table->item(0, 2)->text();
            // sh000300 first, with an upper level.
            table->setCurrentCell(2, 0);
            d->findChild<QPushButton*>(QStringLiteral("WatchUp"))->click();
            d->findChild<QPushButton*>(QStringLiteral("WatchUp"))->click();
            table->item(0, 4)->setText(QStringLiteral("4100"));
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        w.watchListAction->trigger();
        QCOMPARE(message, QStringLiteral("已粘贴 2 行，跳过 2 行（不是代码或数字）：“代码 持仓 成本”、"
                                         "“510300,2000,x”，1 个代码已在列表中"));
        QCOMPARE(cell, (QStringList{"200", "200"}));
        const std::vector<Watch::Holding> want = {{"sh000300", std::nullopt, std::nullopt},
                                                  {"601939", 200.0, 7.0},
                                                  {"600519", 100.0, 1450.5}};
        QVERIFY(w.WatchList() == want);
        QCOMPARE(ReadAll(ini),
                 QByteArray("[Watch]\r\nsh000300=\r\n601939=200,7\r\n600519=100,1450.5\r\n"
                            "[Alerts]\r\n000001=12,\r\nsh000300=4100,\r\n"));
    }

    // Groups in the dialog: a new one named and filled, a row moved up out
    // of it into the group before, one pasted under "[name]", 复制 giving
    // what 粘贴 reads; an index with a quantity refused. The file written
    // by an older copy (one [Watch]) keeps every byte but the lines changed,
    // and the next 确定 that changes nothing writes nothing.
    void watchGroupsDialog()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        const QByteArray older = "; mine\r\n[Watch]\r\n601939 = 1000,7\r\n600519=\r\n"
                                 "[Stock]\r\nCodeList=601939 | X\r\n";
        WriteFile(ini, older);
        TFrm_Main w(dir.path());
        QCOMPARE(w.WatchGroups().size(), size_t(1));
        QCOMPARE(w.WatchGroups()[0].name, QStringLiteral("自选"));
        QStringList said;
        QString copied;
        QTimer::singleShot(0, &w, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            auto* table = d->findChild<QTableWidget*>(QStringLiteral("WatchTable"));
            auto* message = d->findChild<QLabel*>(QStringLiteral("WatchMessage"));
            auto* groups = d->findChild<QComboBox*>(QStringLiteral("WatchGroup"));
            auto* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QVERIFY(!d->findChild<QPushButton*>(QStringLiteral("WatchGroupRemove"))->isEnabled());
            d->findChild<QPushButton*>(QStringLiteral("WatchGroupAdd"))->click();
            QCOMPARE(groups->currentIndex(), 1);
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("WatchGroupName"));
            name->setText(QStringLiteral("华泰"));
            table->item(0, 0)->setText(QStringLiteral("600519"));
            table->item(0, 2)->setText(QStringLiteral("200"));
            table->item(0, 3)->setText(QStringLiteral("1500"));
            table->item(1, 0)->setText(QStringLiteral("600036"));
            // 600036 up out of 华泰: the last row of 自选.
            table->setCurrentCell(1, 0);
            d->findChild<QPushButton*>(QStringLiteral("WatchUp"))->click();
            table->setCurrentCell(0, 0);
            d->findChild<QPushButton*>(QStringLiteral("WatchUp"))->click();
            said << groups->currentText() << QString::number(table->currentRow());
            // An index takes no holding.
            table->item(3, 0)->setText(QStringLiteral("sh000001"));
            table->item(3, 2)->setText(QStringLiteral("5"));
            ok->click();
            said << message->text();
            table->item(3, 2)->setText(QString());
            QApplication::clipboard()->setText(QStringLiteral("[招商]\n600036 300 35\n601939 100"));
            d->findChild<QPushButton*>(QStringLiteral("WatchPaste"))->click();
            said << message->text() << QString::number(groups->count());
            d->findChild<QPushButton*>(QStringLiteral("WatchCopy"))->click();
            copied = QApplication::clipboard()->text();
            ok->click();
        });
        w.watchListAction->trigger();
        QCOMPARE(said, (QStringList{QStringLiteral("自选"), QStringLiteral("2"),
                                    QStringLiteral("“自选”第 4 行：指数不能有持仓和成本"),
                                    QStringLiteral("已粘贴 2 行"), QStringLiteral("3")}));
        QCOMPARE(copied, QStringLiteral("601939 1000 7\r\n600519\r\n600036\r\nsh000001\r\n"
                                        "[华泰]\r\n600519 200 1500\r\n"
                                        "[招商]\r\n600036 300 35\r\n601939 100\r\n"));
        QCOMPARE(w.WatchGroups().size(), size_t(3));
        // The first group's unchanged line as it was written; the new groups
        // at the end, their names in the Chinese code page.
        QCOMPARE(ReadAll(ini),
                 QByteArray("; mine\r\n[Watch]\r\n601939 = 1000,7\r\n600519=\r\n600036=\r\n"
                            "sh000001=\r\n[Stock]\r\nCodeList=601939 | X\r\n"
                            "[Watch2]\r\nName=\xbb\xaa\xcc\xa9\r\n600519=200,1500\r\n"
                            "[Watch3]\r\nName=\xd5\xd0\xc9\xcc\r\n600036=300,35\r\n601939=100,\r\n"));
        // Read back by a new window: the same groups; 确定 unchanged writes nothing.
        TFrm_Main again(dir.path());
        QVERIFY(again.WatchGroups() == w.WatchGroups());
        const int writes = IniFile::Replacements();
        QTimer::singleShot(0, &again, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        again.watchListAction->trigger();
        QCOMPARE(IniFile::Replacements(), writes);
        // The middle group deleted: the last moves into its section.
        QTimer::singleShot(0, &again, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            d->findChild<QComboBox*>(QStringLiteral("WatchGroup"))->setCurrentIndex(1);
            d->findChild<QPushButton*>(QStringLiteral("WatchGroupRemove"))->click();
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        again.watchListAction->trigger();
        QCOMPARE(again.WatchGroups().size(), size_t(2));
        QCOMPARE(again.WatchGroups()[1].name, QStringLiteral("招商"));
        QVERIFY(ReadAll(ini).endsWith(
            "[Watch2]\r\nName=\xd5\xd0\xc9\xcc\r\n600036=300,35\r\n601939=100,\r\n[Watch3]\r\n"));
        QVERIFY(ReadAll(ini).startsWith(older.left(older.indexOf("[Stock]"))));
    }

    // The tray's tip: the first group's codes, or with 托盘显示全部分组 every
    // group's, a code in two of them once.
    void watchTipOfTheGroups()
    {
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        WriteFile(ini, ReadAll(ini) + "[WatchView]\r\nTray=1\r\n[Watch]\r\n601939=100,7\r\n"
                                      "[Watch2]\r\nName=B\r\n600001=\r\n601939=5,\r\n");
        TFrm_Main w(dir.path());
        const QDateTime at(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600));
        w.Quotes().SetClock([at] { return at.toUTC(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.watchNoteAction->trigger();
        QTRY_VERIFY(!w.WatchAsking());
        QCOMPARE(up.Hits("tencent"), 1);
        QCOMPARE(w.TrayIcon->Hint(), QStringLiteral("JSYH +1.57%"));
        QVERIFY(!w.watchTrayAllAction->isChecked());
        w.watchTrayAllAction->trigger();
        QCOMPARE(IniFile::Find(ReadAll(ini), "WatchView", "TrayAll").value_or("-"),
                 QByteArray("1"));
        QVERIFY2(w.TrayIcon->Hint().startsWith(QStringLiteral("JSYH +1.57% · NJG ")),
                 qPrintable(w.TrayIcon->Hint()));
        QCOMPARE(w.TrayIcon->Hint().count(QStringLiteral("JSYH")), 1);
    }

    // 确定 refuses a quantity or cost no holding has and an upper level
    // below the lower one, naming the row; the file is not written.
    void watchDialogRefuses()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        WriteFile(ini, "[Watch]\r\n601939=1000,7\r\n600519=\r\n");
        TFrm_Main w(dir.path());
        QStringList said;
        bool stillOpen = false;
        QTimer::singleShot(0, &w, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            auto* table = d->findChild<QTableWidget*>(QStringLiteral("WatchTable"));
            auto* message = d->findChild<QLabel*>(QStringLiteral("WatchMessage"));
            auto* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // Tab from 代码 skips the name, which is filled in.
            table->setFocus();
            table->setCurrentCell(0, 0);
            QTest::keyClick(table, Qt::Key_Tab);
            said << QString::number(table->currentColumn());
            QTest::keyClick(table, Qt::Key_Backtab);
            said << QString::number(table->currentColumn());
            table->item(1, 2)->setText(QStringLiteral("1e308"));
            ok->click();
            said << message->text();
            table->item(1, 2)->setText(QStringLiteral("100"));
            table->item(0, 4)->setText(QStringLiteral("5.30"));
            table->item(0, 5)->setText(QStringLiteral("21.10"));
            ok->click();
            said << message->text();
            stillOpen = d->isVisible();
            d->close();
        });
        w.watchListAction->trigger();
        QCOMPARE(said, (QStringList{QStringLiteral("2"), QStringLiteral("0"),
                                    QStringLiteral("第 2 行：持仓须为 0 至 1e12，成本须为 0 至 100000"),
                                    QStringLiteral("第 1 行：上限须高于下限")}));
        QVERIFY(stillOpen);
        QCOMPARE(ReadAll(ini), QByteArray("[Watch]\r\n601939=1000,7\r\n600519=\r\n"));
    }

    // 确定 writes what the dialog changed, once, into the file as it is
    // then: a line edited by hand while the program ran stays as written;
    // 33 changed alerts are one replacement of the file, not 33.
    void watchDialogKeepsHandEdits()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        QByteArray alerts = "[Alerts]\r\n";
        for (int i = 0; i < 33; ++i)
            alerts += QByteArray::number(600100 + i) + "=20,\r\n";
        WriteFile(ini, "[Watch]\r\n600519=100,10\r\n601939 = +5,.5\r\n000002=1e-320,\r\n" +
                           alerts);
        TFrm_Main w(dir.path());
        // Edited by hand meanwhile.
        QByteArray file = ReadAll(ini);
        file.replace("600519=100,10", "600519=300,15");
        WriteFile(ini, file);
        auto run = [&](const std::function<void(QTableWidget*)>& change) {
            QTimer::singleShot(0, &w, [&] {
                QWidget* d = QApplication::activeModalWidget();
                QVERIFY(d);
                change(d->findChild<QTableWidget*>(QStringLiteral("WatchTable")));
                d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            w.watchListAction->trigger();
        };
        // Nothing changed: nothing written.
        int writes = IniFile::Replacements();
        run([](QTableWidget*) {});
        QCOMPARE(IniFile::Replacements(), writes);
        QCOMPARE(ReadAll(ini), file);
        // 000002 changed: that line only, the hand edit and the other forms stay.
        run([](QTableWidget* t) { t->item(2, 2)->setText(QStringLiteral("200")); });
        QCOMPARE(IniFile::Replacements(), writes + 1);
        QByteArray want = file;
        want.replace("000002=1e-320,", "000002=200,");
        QCOMPARE(ReadAll(ini), want);
        // Moved up: the list's lines anew, each unchanged one as the file has it.
        run([](QTableWidget* t) {
            t->setCurrentCell(1, 0);
            t->window()->findChild<QPushButton*>(QStringLiteral("WatchUp"))->click();
        });
        QCOMPARE(ReadAll(ini).left(ReadAll(ini).indexOf("[Alerts]")),
                 QByteArray("[Watch]\r\n601939=+5,.5\r\n600519=300,15\r\n000002=200,\r\n"));
        // Every alert's upper level changed: one replacement.
        writes = IniFile::Replacements();
        run([](QTableWidget* t) {
            for (int i = 0; i < 33; ++i) {
                t->item(t->rowCount() - 1, 0)->setText(QString::number(600100 + i));
                t->item(t->rowCount() - 2, 4)->setText(QStringLiteral("30"));
            }
        });
        QCOMPARE(IniFile::Replacements(), writes + 1);
        QVERIFY(ReadAll(ini).contains("600132=30,"));
    }

    // A clipboard of 3.3 MB (300,000 lines of codes): the dialog takes the
    // 60 the list may hold from its first 256 KB and says so, at once.
    void watchPasteHuge()
    {
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        QString message;
        int rows = 0;
        QElapsedTimer t;
        QTimer::singleShot(0, &w, [&] {
            QWidget* d = QApplication::activeModalWidget();
            QVERIFY(d);
            // 1,000 codes over and over: 600000 to 600999.
            QString text;
            text.reserve(300000 * 11);
            for (int i = 0; i < 300000; ++i)
                text += QStringLiteral("600%1 1 1\n").arg(i % 1000, 3, 10, QLatin1Char('0'));
            QApplication::clipboard()->setText(text);
            t.start();
            d->findChild<QPushButton*>(QStringLiteral("WatchPaste"))->click();
            message = d->findChild<QLabel*>(QStringLiteral("WatchMessage"))->text();
            rows = d->findChild<QTableWidget*>(QStringLiteral("WatchTable"))->rowCount();
            d->close();
        });
        w.watchListAction->trigger();
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed())); // a ceiling, not a speed
        QCOMPARE(rows, 61);
        // 262,144 bytes cut at the last line break at or before them (byte
        // 262,140): 23,831 lines of 11 characters, 1,000 codes among them,
        // 60 taken.
        QCOMPARE(message, QStringLiteral("已粘贴 60 行，22831 个代码已在列表中，自选股最多 60 "
                                         "个代码，其余 940 行未粘贴（剪贴板只读取前 256 KB）"));
        QVERIFY(w.WatchList().empty()); // closed: nothing written
    }

    // A portal that sends the list page a byte every 200 ms (never silent
    // long enough for the engine's own timeout): the note gives the page up
    // at its deadline, greys what it has, and closes the connection.
    void watchTricklingPortal()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> peer;
        QTimer drip;
        drip.setInterval(200);
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            peer = server.nextPendingConnection();
            peer->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n");
            drip.start();
        });
        connect(&drip, &QTimer::timeout, &server, [&] {
            if (peer && peer->state() == QAbstractSocket::ConnectedState) peer->write("x");
        });
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        const QByteArray host = "127.0.0.1:" + QByteArray::number(server.serverPort());
        for (const char* key : {"PageHost", "IntradayChartHost", "KLineChartHost"})
            IniFile::WriteString(ini, "Portal", key, host);
        IniFile::WriteString(ini, "Watch", "601939", "100,7");
        TFrm_Main w(dir.path());
        w.SetWatchDeadlineMs(2000);
        w.show();
        QElapsedTimer t;
        t.start();
        w.ShowWatch(true);
        QVERIFY(w.WatchAsking());
        QTRY_VERIFY_WITH_TIMEOUT(!w.WatchAsking(), 20000);
        QVERIFY2(t.elapsed() >= 1900, QByteArray::number(t.elapsed()));
        QCOMPARE(w.WatchNote->palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        QVERIFY(w.WatchNote->toPlainText().contains(QStringLiteral("601939")));
        QTRY_VERIFY(!peer || peer->state() == QAbstractSocket::UnconnectedState);
    }

    // No source can be reached: the program says the network is down, not
    // that the code is unknown, within 8 s, and keeps answering meanwhile
    // (F2 during the wait). The next Enter after the network is back works.
    void networkDownEndToEnd_data()
    {
        QTest::addColumn<Upstream::Mode>("mode");
        QTest::addColumn<bool>("index"); // the Shanghai index: its chart waits, not its page
        QTest::newRow("every connection dropped") << Upstream::Mode::Drop << false;
        QTest::newRow("every connection held open") << Upstream::Mode::Stall << false;
        QTest::newRow("index chart, connections held open") << Upstream::Mode::Stall << true;
    }
    void networkDownEndToEnd()
    {
        QFETCH(Upstream::Mode, mode);
        QFETCH(bool, index);
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("System.ini"), "tencent,eastmoney,sina");
        TFrm_Main w(dir.path());
        w.show();
        Messages m;
        for (const char* s : {"tencent", "eastmoney", "sina"})
            up.SetMode(s, mode);
        QElapsedTimer t;
        t.start();
        qint64 f2At = -1;
        QTimer::singleShot(1000, &w, [&] {
            const bool hidden = w.Pnl_Image->isHidden();
            w.WMHotKey(AtomF2);
            if (w.Pnl_Image->isHidden() != hidden) f2At = t.elapsed();
        });
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        if (index)
            w.SpeedButton7->click();
        else
            QTest::keyClick(w.CB_Stock->lineEdit(), Qt::Key_Return);
        const qint64 took = t.elapsed();
        qInfo("Enter to the network message: %lld ms", took);
        QCOMPARE(m.texts, QStringList{QStringLiteral("无法连接行情服务器，请检查网络！")});
        QVERIFY2(took < 8000, QByteArray::number(took));
        if (mode == Upstream::Mode::Stall) {
            QVERIFY2(f2At >= 0 && f2At < took, QByteArray::number(f2At)); // during the wait
            w.WMHotKey(AtomF2);
        }

        for (const char* s : {"tencent", "eastmoney", "sina"})
            up.SetMode(s, Upstream::Mode::Normal);
        m.texts.clear();
        t.start();
        QTest::keyClick(w.CB_Stock->lineEdit(), Qt::Key_Return);
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("建设银行"));
        QVERIFY(!w.Image1->Picture().isNull());
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed()));
    }

    // The same through penwicket-portal: its page says the sources are out
    // of reach, and the program shows the network message.
    void networkDownThroughRelay()
    {
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("relay.ini"), "tencent,eastmoney,sina");
        LiveSource live(ReadSources(IniFile::Index(IniFile::ReadHead(dir.filePath("relay.ini")))));
        Service service(live);
        Server relay;
        relay.SetService(&service);
        QVERIFY(relay.Start("127.0.0.1", 0));
        const QByteArray host = "127.0.0.1:" + QByteArray::number(relay.Port());
        for (const char* k : {"PageHost", "IntradayChartHost", "KLineChartHost"})
            IniFile::WriteString(dir.filePath("System.ini"), "Portal", k, host);
        TFrm_Main w(dir.path());
        QVERIFY(!w.Quotes().BuiltIn());
        Messages m;
        for (const char* s : {"tencent", "eastmoney", "sina"})
            up.SetMode(s, Upstream::Mode::Drop);
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{QStringLiteral("无法连接行情服务器，请检查网络！")});
        // An unknown code is still an unknown code.
        for (const char* s : {"tencent", "eastmoney", "sina"})
            up.SetMode(s, Upstream::Mode::Normal);
        m.texts.clear();
        w.CB_Stock->setEditText(QStringLiteral("688999"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{QStringLiteral("获取失败，可能对应的代码不存在！")});
        relay.Stop();
    }

    // Ten clients asking the relay for one page at once: one upstream request.
    void relaySharesUpstreamRequests()
    {
        Upstream up;
        SourceSettings s;
        s.order = {"tencent"};
        s.tencentQuote = s.tencentData = up.Base("tencent");
        LiveSource live(s);
        Service service(live);
        Server relay;
        relay.SetService(&service);
        QVERIFY(relay.Start("127.0.0.1", 0));
        up.SetDelayMs(1000); // all ten arrive while it waits
        std::atomic<int> ok{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 10; ++i)
            clients.emplace_back([&] {
                httplib::Client c("127.0.0.1", relay.Port());
                c.set_read_timeout(20, 0);
                auto r = c.Get("/sh601939.html?StockCode=601939");
                if (r && r->status == 200 && r->body.find("itaa") != std::string::npos) ++ok;
            });
        QTRY_COMPARE_WITH_TIMEOUT(ok.load(), 10, 15000);
        for (auto& c : clients)
            c.join();
        QCOMPARE(up.Hits("tencent"), 1);
        relay.Stop();
    }

    void builtInDemo()
    {
        QTemporaryDir dir;
        IniFile::WriteString(dir.filePath("System.ini"), "Sources", "Order", "demo");
        TFrm_Main w(dir.path());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("(演示)建设银行")); // made up, and it says so
        QVERIFY(!w.Image1->Picture().isNull());
        QVERIFY(!ReadAll(dir.filePath("System.ini")).contains("CodeList"));
        w.CB_Stock->setEditText(QStringLiteral("000000"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{QStringLiteral("获取失败，可能对应的代码不存在！")});
    }

    // --demo on the command line: the demo for this run, whatever System.ini
    // says (here a portal of its own), and nothing written about it.
    void demoFromTheCommandLine()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        IniFile::WriteString(ini, "Portal", "PageHost", "127.0.0.1:1");
        const QByteArray before = ReadAll(ini);
        TFrm_Main w(FilePlaces::Beside(dir.path()), nullptr, true);
        QVERIFY(w.Quotes().BuiltIn());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("(演示)建设银行"));
        // The demo's names stay out of the history a live run reads back:
        // the box keeps the code for this session, System.ini is untouched.
        QCOMPARE(w.CB_Stock->itemText(w.CB_Stock->count() - 1),
                 QStringLiteral("601939 | (演示)建设银行"));
        QCOMPARE(ReadAll(ini), before);
    }
};

QTEST_MAIN(TstLive)
#include "tst_live.moc"
