// The live sources through the stand-in upstream: fallback in the set order,
// a failing source left alone for 5 minutes, answers kept for 5 seconds,
// nothing asked while idle; and the program end to end with no portal of its
// own, showing the stand-in's figures and charts drawn from its series.
#include "Files.h"
#include "Messages.h"
#include "Upstream.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "portal/ChartDraw.h"
#include "portal/LiveSource.h"
#include "text/Codec.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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
        s.tencentQuote = s.tencentData = up.Base("tencent");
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
        source->Quote({sym.left(2), sym.mid(2), false}, [&](Answer<QuoteFigures> a) {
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
} // namespace

Q_DECLARE_METATYPE(Upstream::Mode)

class TstLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    // The first source fails in each way; the second answers. The first is
    // then left alone for 5 minutes, and asked again after them.
    void fallbackAndSkip_data()
    {
        QTest::addColumn<Upstream::Mode>("mode");
        QTest::newRow("HTTP 500") << Upstream::Mode::Error500;
        QTest::newRow("dropped connection") << Upstream::Mode::Drop;
        QTest::newRow("stalled answer") << Upstream::Mode::Stall;
    }
    void fallbackAndSkip()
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
        live.now += LiveSource::kSkipMs - 1000;
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 1); // still skipped
        QCOMPARE(live.up.Hits("eastmoney"), 2);
        live.now += 2000;
        QCOMPARE(live.Quote("sh000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 2);
        QCOMPARE(live.up.Hits("eastmoney"), 2);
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
        // Unknown to every source: all three are asked, none is skipped after.
        QCOMPARE(live.Quote("sh688999").outcome, Outcome::Unknown);
        QCOMPARE(live.up.Hits("tencent"), 4);
        QCOMPARE(live.up.Hits("eastmoney"), 1);
        QCOMPARE(live.up.Hits("sina"), 1);
        live.now += LiveSource::kCacheMs;
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Ok);
        QCOMPARE(live.up.Hits("tencent"), 5);
    }

    void everySourceFails()
    {
        Live live;
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, Upstream::Mode::Error500);
        QCOMPARE(live.Quote("sh601939").outcome, Outcome::Failed);
        QCOMPARE(live.up.Hits(), 3);
        // All are left alone now: nothing more is asked for 5 minutes.
        QCOMPARE(live.Quote("sz000001").outcome, Outcome::Failed);
        QCOMPARE(live.up.Hits(), 3);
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
        QVERIFY(w.BuiltInPortal());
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
                                      "成交:1532087(手)", "总额:108937(万)", "今开:7.05",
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
        w.CB_Stock->setEditText(QStringLiteral("000000"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList{QStringLiteral("获取失败，可能对应的代码不存在！")});
    }
};

QTEST_MAIN(TstLive)
#include "tst_live.moc"
