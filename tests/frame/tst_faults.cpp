// The program under faults: a portal that dies mid-transfer, trickles, sends
// 50 MB or a PNG that claims 30000 x 30000 pixels, bad GBK bytes, and folders
// that refuse writes. Each time nothing is lost and the program goes on.
#include "Files.h"
#include "Messages.h"
#include "PeakMemory.h"
#include "PortalFixture.h"
#include "ReadOnly.h"
#include "Slack.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>

#include <ctime>

namespace
{
quint32 Crc32(const QByteArray& d)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : d) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out;
    auto be32 = [&out](quint32 v) {
        for (int s = 24; s >= 0; s -= 8)
            out += static_cast<char>((v >> s) & 0xFF);
    };
    be32(static_cast<quint32>(data.size()));
    out += type + data;
    be32(Crc32(type + data));
    return out;
}
// A well-formed PNG header that claims 30000 x 30000 RGBA pixels.
QByteArray HugePng()
{
    QByteArray ihdr;
    for (quint32 v : {30000u, 30000u})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += static_cast<char>((v >> s) & 0xFF);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) +
           Chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + Chunk("IEND", {});
}
// A zlib stream of n bytes drawn from four letters: it inflates about four
// times, too little for Qt's own bomb check, so only our cap can stop it.
QByteArray Inflating(qsizetype n, bool zeros)
{
    QByteArray data(n, 'a');
    if (!zeros) {
        quint32 x = 2463534242u;
        for (char& c : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = "acgt"[x & 3];
        }
    }
    return qCompress(data, 6).mid(4); // qCompress puts the length in front
}
} // namespace

Q_DECLARE_METATYPE(Portal::Faults)

class TstFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Penwicket")); }

    void transferFaults_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        QTest::addColumn<int>("pollLimit"); // 0: the program's own
        QTest::addColumn<bool>("tempTabUnwritable");
        QTest::addColumn<QString>("message");
        const QString notFound = QStringLiteral("获取失败，可能对应的代码不存在！");
        const QString noChart = QStringLiteral("下载实时图片失败!");
        QTest::newRow("portal dies mid-page")
            << Portal::Faults{.cutPageHalfway = true} << 0 << false << notFound;
        QTest::newRow("portal dies mid-chart")
            << Portal::Faults{.cutChartHalfway = true} << 0 << false << noChart;
        QTest::newRow("page trickles a byte a second")
            << Portal::Faults{.trickleMs = 1000} << 50 << false << "访问超时，请重试！";
        QTest::newRow("50 MB page")
            << Portal::Faults{.padPageTo = 50 * 1024 * 1024} << 0 << false << notFound;
        QTest::newRow("png claims 30000x30000") << Portal::Faults{.chartBytes = HugePng()} << 0
                                                << false << "Chart image is not a valid PNG";
        QTest::newRow("temp.tab cannot be written") << Portal::Faults{} << 0 << true << noChart;
    }
    void transferFaults()
    {
        QFETCH(Portal::Faults, faults);
        QFETCH(int, pollLimit);
        QFETCH(bool, tempTabUnwritable);
        QFETCH(QString, message);
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click(); // a good chart and history first
        QCOMPARE(m.texts, QStringList());
        const QImage before = w.Image1->Picture();
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        if (pollLimit > 0) w.Quotes().SetPollLimit(pollLimit, 10);
        if (tempTabUnwritable) MakeUnwritable(fx.dir.path(), "temp.tab");
        fx.portal.SetFaults(faults);
        w.CB_Stock->setEditText(QStringLiteral("600000"));
        QElapsedTimer t;
        t.start();
        w.btn_Find->click();
        MakeWritable(fx.dir.path());
        QCOMPARE(m.texts.size(), 1);
        QVERIFY2(m.texts[0].startsWith(message), qPrintable(m.texts[0]));
        QVERIFY(t.elapsed() < 20000);
        QCOMPARE(w.Image1->Picture(), before);
        QCOMPARE(ReadAll(fx.Path("System.ini")), ini);
        QVERIFY(w.btn_Find->isEnabled());
        // And the program goes on: the next request works.
        fx.portal.SetFaults({});
        if (tempTabUnwritable) QDir(fx.Path("temp.tab")).removeRecursively();
        m.texts.clear();
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.CB_Stock->count(), 2);
    }

    // Answers that would cost without bound: each ends with its message (or
    // succeeds, for the deep page), quickly and within about twice its cap.
    void boundedCost_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        QTest::addColumn<QString>("message"); // empty: the request succeeds
        QTest::addColumn<int>("maxRiseMb");
        QTest::addColumn<int>("maxMs");
        const QString pageFailed = QStringLiteral("获取失败，可能对应的代码不存在！");
        const QString chartFailed = QStringLiteral("下载实时图片失败!");
        Portal::Faults f;
        f.endlessPage = true;
        QTest::newRow("endless chunked page (cap 8 MB)") << f << pageFailed << 24 << 5000;
        f = {};
        f.endlessChart = true;
        QTest::newRow("endless chunked chart (cap 16 MB)") << f << chartFailed << 40 << 5000;
        f = {};
        f.chartBytes = Inflating(40 * 1024 * 1024, false);
        f.chartEncoding = "deflate";
        QTest::newRow("chart inflating to 40 MB") << f << chartFailed << 40 << 5000;
        f.chartBytes = Inflating(400 * 1024 * 1024, true);
        QTest::newRow("chart inflating to 400 MB of zeros") << f << chartFailed << 40 << 5000;
        f = {};
        f.nestDepth = 100000;
        QTest::newRow("page of 100000 nested tags (1 MB)") << f << QString() << 100 << 1000;
    }
    void boundedCost()
    {
        QFETCH(Portal::Faults, faults);
        QFETCH(QString, message);
        QFETCH(int, maxRiseMb);
        QFETCH(int, maxMs);
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        fx.portal.SetFaults(faults);
        // A page that succeeds is asked for once first, so that the time is
        // the program's and not our portal's making of it.
        if (message.isEmpty()) w.btn_Find->click();
        m.texts.clear();
        PeakMemory peak;
        peak.Reset();
        // The program's own time: CPU time of this thread, which other
        // programs on a busy machine do not inflate; the wall clock only
        // guards against a hang.
        auto cpuMs = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        };
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = cpuMs();
        w.btn_Find->click();
        const qint64 ms = cpuMs() - cpu0;
        QVERIFY(t.elapsed() < 20000);
        const qint64 rise = peak.RiseMb();
        fx.portal.SetFaults({});
        qInfo("%lld ms of CPU, %lld ms in all, peak rose %lld MB", ms, t.elapsed(), rise);
        QCOMPARE(m.texts, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY2(rise <= maxRiseMb * kMemorySlack, qPrintable(QString::number(rise)));
        QVERIFY2(ms <= maxMs * kTimeSlack, qPrintable(QString::number(ms)));
        if (message.isEmpty()) QVERIFY(!w.Lab[1]->text().isEmpty());
    }

    // A page in UTF-8 that says so with a BOM against its header, or only in
    // a <meta> after the first 1024 bytes, reads as a browser reads it.
    void pageCharsets_data()
    {
        QTest::addColumn<Portal::Faults>("faults");
        Portal::Faults f;
        f.utf8WithBom = true;
        QTest::newRow("UTF-8 BOM, header says gb2312") << f;
        f = {};
        f.utf8LateMeta = true;
        QTest::newRow("UTF-8, <meta> after 1024 bytes") << f;
    }
    void pageCharsets()
    {
        QFETCH(Portal::Faults, faults);
        PortalFixture fx;
        fx.portal.SetFaults(faults);
        TFrm_Main w(fx.dir.path());
        Messages m;
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("(演示)建设银行"));
        QCOMPARE(w.CB_Stock->itemText(0), QStringLiteral("601939 | (演示)建设银行"));
    }

    void badGbkBytes()
    {
        PortalFixture fx;
        // System.ini with bytes that are not GBK: read, shown, kept on write.
        const QByteArray junk("\x81\x20\xFF\xFE", 4);
        QByteArray ini = ReadAll(fx.Path("System.ini"));
        ini += "[Stock]\r\nCodeList=" + junk + " | x\r\n[Mine]\r\nk=" + junk + "\r\n";
        WriteFile(fx.Path("System.ini"), ini);
        TFrm_Main w(fx.dir.path());
        QCOMPARE(w.CB_Stock->count(), 1);
        Messages m;
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QVERIFY(ReadAll(fx.Path("System.ini")).contains("k=" + junk + "\r\n"));
        // A page with bytes that are no GBK characters still reads.
        Portal::Faults f;
        f.badGbkInPage = true;
        fx.portal.SetFaults(f);
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        QVERIFY(w.Lab[0]->text().endsWith(QStringLiteral("建设银行")));
        QVERIFY(w.Lab[0]->text().contains(QChar(0xFFFD)));
        // A dropped file with bad bytes loads with replacement characters.
        const QString dropped = fx.Path("bad.txt");
        WriteFile(dropped, "ok " + junk + " end");
        w.MemoDropFiles({dropped});
        QVERIFY(w.Memo1->toPlainText().startsWith(QStringLiteral("ok ")));
        QVERIFY(w.Memo1->toPlainText().endsWith(QStringLiteral(" end")));
    }

    void readOnlyFolderForSettingsAndDefaultText()
    {
        PortalFixture fx;
        TFrm_Main w(fx.dir.path());
        Messages m;
        const QByteArray ini = ReadAll(fx.Path("System.ini"));
        const QByteArray scale = w.ScaleText;
        MakeUnwritable(fx.dir.path(), "Temp.txt");
        w.N17->trigger();
        MakeWritable(fx.dir.path());
        QDir(fx.Path("Temp.txt")).removeRecursively();
        QFile::rename(fx.Path("System.ini"), fx.Path("System.keep"));
        MakeUnwritable(fx.dir.path(), "System.ini");
        w.N50->trigger();
        MakeWritable(fx.dir.path());
        QCOMPARE(m.texts.size(), 2);
        QVERIFY2(ChineseAboutFile(m.texts[0], QStringLiteral("无法保存文件"), fx.Path("Temp.txt")),
                 qPrintable(m.texts[0]));
        QVERIFY2(
            ChineseAboutFile(m.texts[1], QStringLiteral("无法保存设置文件"), fx.Path("System.ini")),
            qPrintable(m.texts[1]));
        // The tick and the state stay on what the file holds.
        QVERIFY(!w.N50->isChecked());
        QCOMPARE(w.ScaleText, scale);
        QCOMPARE(ReadAll(fx.Path("System.keep")), ini);
    }
};

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
