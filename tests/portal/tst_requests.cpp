// What a list costs the public sources, counted at the stand-in: codes a
// source does not know, sources that fail, many lists at once. The clock
// the sources rest on is moved by hand, a refresh (5 s) or a minute a step.
#include "Upstream.h"
#include "portal/LiveSource.h"
#include "portal/PageForm.h"
#include "portal/Service.h"
#include "text/Codec.h"

#include <QCoreApplication>
#include <QTest>

using namespace Portal;

namespace
{
struct Live {
    Upstream up;
    qint64 now = 1000000;
    int day = 2461000;
    std::unique_ptr<LiveSource> source;
    std::unique_ptr<Service> service;
    Live()
    {
        SourceSettings s;
        s.tencentQuote = s.tencentData = s.tencentKLine = up.Base("tencent");
        s.eastmoneyQuote = s.eastmoneyData = up.Base("eastmoney");
        s.sinaQuote = s.sinaData = up.Base("sina");
        source = std::make_unique<LiveSource>(s);
        source->SetClock([this] { return now; });
        source->SetDay([this] { return day; });
        source->SetAnswerTimeoutMs(2000);
        service = std::make_unique<Service>(*source);
    }
    Response List(const QList<QByteArray>& codes)
    {
        Response r;
        bool done = false;
        service->Answer(ListPath(codes), "h", [&](Response got) {
            r = got;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return r;
    }
    // Requests since the one numbered from, each source's at most once.
    QList<QByteArray> PathsSince(int from) const
    {
        QList<QByteArray> out;
        const auto all = up.Requests();
        for (qsizetype i = from; i < all.size(); ++i)
            out << all[i].source + all[i].path;
        return out;
    }
};

int Count(const Response& r, const char* state)
{
    return static_cast<int>(
        Codec::FromGbk(r.body).count(QStringLiteral("_state\">%1<").arg(QLatin1String(state))));
}

// 6 codes every source knows and 3 none does.
const QList<QByteArray> kNine = {"600600", "600602", "600997", "002601", "600604",
                                 "002998", "002603", "600999", "002605"};
} // namespace

class TstRequests : public QObject
{
    Q_OBJECT

private slots:
    // Three codes no source knows: asked once that day, then one request a
    // refresh, whichever of its two answers Tencent gives to such a batch.
    void unknownCodesOnceADay_data()
    {
        QTest::addColumn<bool>("keepLines");
        QTest::addColumn<int>("first"); // requests of the first refresh
        // Voided: Sina answers the 9 (3 unknown), Tencent is asked the 3
        // alone, and voids them: taken for unknown there too.
        QTest::newRow("batch voided") << false << 3;
        // The known lines and v_pv_none_match: Sina is asked for the 3.
        QTest::newRow("known lines kept") << true << 2;
    }
    void unknownCodesOnceADay()
    {
        QFETCH(bool, keepLines);
        QFETCH(int, first);
        Live live;
        live.up.KeepKnownLines(keepLines);
        for (int refresh = 0; refresh < 10; ++refresh) {
            const int before = live.up.Hits();
            const Response r = live.List(kNine);
            QCOMPARE(r.status, 200);
            QCOMPARE(Count(r, "ok"), 6);
            QCOMPARE(Count(r, "unknown"), 3);
            const QList<QByteArray> asked = live.PathsSince(before);
            QCOMPARE(asked.size(), refresh == 0 ? first : 1);
            if (refresh > 0)
                for (const char* gone : {"600997", "002998", "600999"})
                    QVERIFY2(!asked.first().contains(gone), asked.first());
            live.now += 5000;
        }
        QCOMPARE(live.up.Hits("eastmoney"), 0);
        // The next day they are asked again.
        ++live.day;
        const int before = live.up.Hits();
        QCOMPARE(Count(live.List(kNine), "unknown"), 3);
        QVERIFY(live.PathsSince(before).first().contains("600997"));
    }

    // 300 codes with levels that no source knows, in five lists of 60 once
    // a minute: asked the first minutes, then never again that day.
    void unknownAlertCodes()
    {
        Live live;
        std::vector<QList<QByteArray>> lists(5);
        for (int i = 0; i < 300; ++i)
            lists[static_cast<size_t>(i / 60)] << QByteArray::number(603000 + i);
        QList<int> perMinute;
        for (int minute = 0; minute < 5; ++minute) {
            const int before = live.up.Hits();
            for (const auto& list : lists)
                QCOMPARE(Count(live.List(list), "unknown"), 60);
            perMinute << live.up.Hits() - before;
            live.now += 60000;
        }
        // The first list: Tencent voids it, Sina knows none, and Tencent,
        // asked them again, voids them: unknown at both. The other four go
        // to Sina first, then once to Tencent: 6 + 5 requests, then none.
        QCOMPARE(perMinute, (QList<int>{11, 0, 0, 0, 0}));
        QCOMPARE(live.up.Hits("eastmoney"), 0);
    }

    // Every source answering 500 to a 60-code list asked every 5 s: each
    // asked once, then nothing while they rest (30 s, then 60 s), and the
    // list says how long.
    void failingSourcesRest()
    {
        Live live;
        QList<QByteArray> codes;
        for (int i = 0; i < 60; ++i)
            codes << QByteArray::number(600600 + i);
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, Upstream::Mode::Error500);
        QList<int> retry;
        for (int refresh = 0; refresh < 12; ++refresh) {
            const Response r = live.List(codes);
            QCOMPARE(r.status, 503);
            retry << r.retryAfterS;
            live.now += 5000;
        }
        // Tencent's batch, Sina's batch and two codes alone at Eastmoney,
        // at 0 s and again at 30 s.
        QCOMPARE(live.up.Hits("tencent"), 2);
        QCOMPARE(live.up.Hits("sina"), 2);
        QCOMPARE(live.up.Hits("eastmoney"), 4);
        QCOMPARE(retry, (QList<int>{30, 25, 20, 15, 10, 5, 60, 55, 50, 45, 40, 35}));
        // Back: the first list after the rest is answered.
        for (const char* s : {"tencent", "eastmoney", "sina"})
            live.up.SetMode(s, Upstream::Mode::Normal);
        live.now += 60000;
        const Response r = live.List(codes);
        QCOMPARE(r.status, 200);
        QVERIFY(Count(r, "ok") > 0);
    }

    // A batch line whose change fields disagree with its price, or a code
    // sent twice with different figures: that code is taken from the next
    // source, the others from the batch.
    void lyingBatch_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        const QByteArray line = "v_sh600600=\"1~";
        QTest::newRow("change % off") << QByteArray("~0.20~2.00~") << QByteArray("~0.20~-55.55~");
        QTest::newRow("change off") << QByteArray("~0.20~2.00~") << QByteArray("~-5.20~2.00~");
        QTest::newRow("sent twice") << line << "v_sh600600=\"1~x~600600~9.99~\";\n" + line;
    }
    void lyingBatch()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        Live live;
        live.up.Rewrite("tencent", from, to);
        const Response r = live.List({"600600", "600602"});
        QCOMPARE(Count(r, "ok"), 2);
        const QString page = Codec::FromGbk(r.body);
        // Sina's figures for it: the same price, its change computed.
        QVERIFY2(page.contains(QStringLiteral("<td id=\"600600_itaa\">10.20</td>")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("<td id=\"600600_itac\">+2.00%</td>")));
        QCOMPARE(live.up.Hits("tencent"), 1);
        QCOMPARE(live.up.Hits("sina"), 1);
        QVERIFY(live.up.Requests().last().path.contains("sh600600"));
        QVERIFY(!live.up.Requests().last().path.contains("sh600602"));
    }

    // A list is written once for what it shows: asked again while the
    // sources' answers are kept (5 s), the same bytes and validator; a
    // figure changed upstream is on the first list after that, with another
    // validator, and the first figures bring the first tag back.
    void listKeptUntilItsFiguresChange()
    {
        Live live;
        const QList<QByteArray> codes = {"600600", "600602"};
        const Response a = live.List(codes);
        QCOMPARE(a.status, 200);
        QVERIFY(!a.etag.isEmpty());
        QVERIFY(Codec::FromGbk(a.body).contains(QStringLiteral("<td id=\"600600_time\">15:00:03</td>")));
        const Response b = live.List(codes);
        QCOMPARE(b.etag, a.etag);
        QCOMPARE(b.body, a.body);
        QCOMPARE(live.up.Hits("tencent"), 1);
        live.up.Rewrite("tencent", "20261215150003", "20261215150103");
        QCOMPARE(live.List(codes).etag, a.etag); // still kept
        live.now += 5001;
        const Response c = live.List(codes);
        QCOMPARE(live.up.Hits("tencent"), 2);
        QVERIFY(c.etag != a.etag);
        QVERIFY2(Codec::FromGbk(c.body).contains(QStringLiteral("<td id=\"600600_time\">15:01:03</td>")),
                 c.body.constData());
        live.up.Rewrite("tencent", QByteArray(), QByteArray());
        live.now += 5001;
        const Response d = live.List(codes);
        QCOMPARE(d.etag, a.etag);
        QCOMPARE(d.body, a.body);
    }

    // One code no source knows while Sina refuses: Tencent finds it within
    // its budget over the first refreshes, then one request a refresh.
    void unknownCodeWhileSinaRefuses()
    {
        Live live;
        live.up.SetMode("sina", Upstream::Mode::Error500);
        QList<QByteArray> codes = {"600600", "600602", "600604", "600606", "600608",
                                   "600610", "600612", "600614", "603999", "600616"};
        QList<int> perRefresh;
        for (int refresh = 0; refresh < 12; ++refresh) {
            const int before = live.up.Hits();
            const Response r = live.List(codes);
            QCOMPARE(r.status, 200);
            perRefresh << live.up.Hits() - before;
            if (refresh >= 2) {
                QCOMPARE(Count(r, "ok"), 9);
                QCOMPARE(Count(r, "unknown"), 1);
            }
            live.now += 5000;
        }
        // First Tencent's 6 (its batch voided, then halves), Sina's one
        // and two codes alone at Eastmoney; then the codes Tencent answered
        // in one request and the rest halved, which finds the code; then one
        // request a refresh, and Sina's again after its 30 s.
        QCOMPARE(perRefresh, (QList<int>{9, 6, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1}));
        QCOMPARE(live.up.Hits("sina"), 2);
        QCOMPARE(live.up.Hits("eastmoney"), 2);
    }
};

QTEST_GUILESS_MAIN(TstRequests)
#include "tst_requests.moc"
