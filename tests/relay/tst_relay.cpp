// penwicket-portal started as a process and treated as a hostile network
// client would treat it: idle and slow connections, huge bodies and heads,
// a Host header with markup, a scan of the market, bad options. Each case
// is held for a bounded time on loopback.
#include "RelayProcess.h"
#include "Upstream.h"
#include "Version.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#ifdef Q_OS_WIN
#include <winsock2.h>
#define SHUT_WR SD_SEND
#else
#include <sys/socket.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <memory>
#include <vector>

namespace
{
using Relay = RelayProcess;

const QByteArray kPage = "/sh601939.html?StockCode=601939";

// One header's value in a whole answer, or a null array.
QByteArray HeaderOf(const QByteArray& answer, const QByteArray& name)
{
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
    const qsizetype at = head.indexOf("\r\n" + name.toLower() + ":");
    if (at < 0) return QByteArray();
    const qsizetype from = at + 3 + name.size();
    return answer.mid(from, answer.indexOf("\r\n", from) - from).trimmed();
}

QByteArray BodyOf(const QByteArray& answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QJsonObject HealthOf(const Relay& relay, int* status)
{
    const QByteArray answer = relay.Get("/healthz", status);
    return QJsonDocument::fromJson(BodyOf(answer)).object();
}
} // namespace

class TstRelay : public QObject
{
    Q_OBJECT

private slots:
    // 500 connections open and silent; an ordinary request is answered at
    // once, and so is one made while 20 clients trickle their heads.
    void idleAndSlowConnectionsHoldNobody()
    {
        Relay relay;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 500; ++i)
            idle.push_back(relay.Connect());
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 20; ++i) {
            slow.push_back(relay.Connect());
            slow.back()->write("G");
            slow.back()->flush();
        }
        QTest::qWait(200);
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            int status = 0;
            const QByteArray page = relay.Get(kPage, &status);
            const qint64 took = t.elapsed();
            QCOMPARE(status, 200);
            QVERIFY(page.contains("itaa"));
            QVERIFY2(took < 100, QByteArray::number(took));
            for (auto& s : slow) { // one more byte each, as a slow client sends them
                s->write("E");
                s->flush();
            }
            QTest::qWait(300);
        }
    }

    // A client that sends its head a byte at a time is cut off once the
    // head has taken 10 s, with 408.
    void slowHeadIsCutOff()
    {
        Relay relay;
        auto s = relay.Connect();
        const QByteArray request = "GET " + kPage + " HTTP/1.1\r\nHost: x\r\n\r\n";
        QElapsedTimer t;
        t.start();
        QByteArray got;
        for (int i = 0; i < request.size() && t.elapsed() < 15000; ++i) {
            s->write(request.mid(i, 1));
            s->flush();
            s->waitForReadyRead(400);
            got += s->readAll();
            if (!got.isEmpty()) break;
        }
        QVERIFY2(got.startsWith("HTTP/1.1 408"), got.constData());
        QVERIFY2(t.elapsed() >= 9500 && t.elapsed() < 12000, QByteArray::number(t.elapsed()));
    }

    // Bodies and heads past their caps are refused with their status, four
    // at once, and the relay's memory stays flat.
    void capsRefuseAndMemoryStaysFlat_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("extra"); // bytes sent after the head regardless
        QTest::addColumn<int>("status");
        const QByteArray page = kPage;
        QTest::newRow("POST with a 100 MB body")
            << "POST " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n"
            << qint64(8 << 20) << 413;
        QTest::newRow("GET with a 100 MB body")
            << "GET " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n"
            << qint64(8 << 20) << 413;
        QTest::newRow("chunked body")
            << "POST " + page + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
            << qint64(8 << 20) << 501;
        QTest::newRow("a 100 MB header line")
            << "GET " + page + " HTTP/1.1\r\nX-Long: " << qint64(8 << 20) << 431;
        QByteArray many = "GET " + page + " HTTP/1.1\r\n";
        for (int i = 0; i < 100000; ++i)
            many += "X-" + QByteArray::number(i) + ": y\r\n";
        QTest::newRow("100,000 headers") << many + "\r\n" << qint64(0) << 431;
        QTest::newRow("a 10 KB query string")
            << "GET /sh601939.html?" + QByteArray(10000, 'a') + " HTTP/1.1\r\n\r\n"
            << qint64(0) << 414;
        QTest::newRow("PUT") << "PUT " + page + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n"
                             << qint64(0) << 405;
    }
    void capsRefuseAndMemoryStaysFlat()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, extra);
        QFETCH(int, status);
        Relay relay;
        const double before = relay.PeakMb();
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(relay.Connect());
            clients.back()->write(head);
        }
        const QByteArray block(64 * 1024, 'z');
        QList<QByteArray> answers(4);
        QElapsedTimer t;
        t.start();
        for (qint64 sent = 0; t.elapsed() < 10000;) {
            bool allAnswered = true;
            for (int i = 0; i < 4; ++i) {
                QTcpSocket& s = *clients[static_cast<size_t>(i)];
                if (sent < extra && s.state() == QAbstractSocket::ConnectedState &&
                    s.bytesToWrite() < (1 << 20))
                    s.write(block);
                if (s.state() == QAbstractSocket::ConnectedState) {
                    s.waitForBytesWritten(5);
                    s.waitForReadyRead(5);
                }
                answers[i] += s.readAll();
                allAnswered = allAnswered && answers[i].contains("\r\n\r\n");
            }
            sent += block.size();
            if (allAnswered && sent >= extra) break;
        }
        for (const QByteArray& a : answers)
            QVERIFY2(a.startsWith("HTTP/1.1 " + QByteArray::number(status)),
                     a.left(40).constData());
        int ok = 0;
        relay.Get(kPage, &ok); // still serving
        QCOMPARE(ok, 200);
        const double after = relay.PeakMb();
        QVERIFY2(after - before < 20,
                 qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(before).arg(after)));
    }

    // Request heads read strictly (RFC 9112), so that no proxy in front can
    // read one differently: each row's bytes on a fresh connection, the
    // status answered, and whether the connection then stays open.
    void strictHeads_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("open");
        const QByteArray get = "GET " + QByteArray(kPage) + " HTTP/1.1\r\n";
        QTest::newRow("plain") << get + "Host: x\r\n\r\n" << 200 << true;
        QTest::newRow("bare LF line ends") << "GET " + QByteArray(kPage) + " HTTP/1.1\nHost: x\n\n"
                                           << 200 << true;
        QTest::newRow("HTTP/1.0 without Host") << "GET " + QByteArray(kPage) + " HTTP/1.0\r\n\r\n"
                                               << 200 << false;
        QTest::newRow("Connection: close, TE") << get + "Host: x\r\nConnection: close, TE\r\n\r\n"
                                               << 200 << false;
        QTest::newRow("absolute form, our host")
            << "GET http://x" + QByteArray(kPage) + " HTTP/1.1\r\nHost: x\r\n\r\n"
            << 200 << true;
        QTest::newRow("absolute form, another host")
            << "GET http://y" + QByteArray(kPage) + " HTTP/1.1\r\nHost: x\r\n\r\n"
            << 400 << false;
        QTest::newRow("two Content-Length")
            << get + "Host: x\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n"
            << 400 << false;
        QTest::newRow("two Host") << get + "Host: x\r\nHost: y\r\n\r\n" << 400 << false;
        QTest::newRow("no Host on HTTP/1.1") << get + "\r\n" << 400 << false;
        QTest::newRow("blank before the colon") << get + "Host : x\r\n\r\n" << 400 << false;
        QTest::newRow("HTTP/1.9") << "GET " + QByteArray(kPage) + " HTTP/1.9\r\nHost: x\r\n\r\n"
                                  << 505 << false;
        QTest::newRow("folded header line") << get + "Host: x\r\nX-A: a\r\n b\r\n\r\n"
                                            << 400 << false;
        QTest::newRow("bare CR") << get + "Host: x\r\nX-A: a\rb\r\n\r\n" << 400 << false;
        QTest::newRow("NUL in a value")
            << get + "Host: x\r\nX-A: a" + QByteArray(1, '\0') + "b\r\n\r\n"
            << 400 << false;
        QTest::newRow("%00 in the path")
            << QByteArray("GET /sh601939.html%00x HTTP/1.1\r\nHost: x\r\n\r\n") << 400 << false;
        QTest::newRow("Transfer-Encoding: identity")
            << get + "Host: x\r\nTransfer-Encoding: identity\r\n\r\n"
            << 501 << false;
        QTest::newRow("Transfer-Encoding and Content-Length")
            << get + "Host: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
            << 400 << false;
        // No blank line ever comes: answered at once, not after 10 s.
        QTest::newRow("HTTP/0.9") << QByteArray("GET /\r\n") << 400 << false;
        QTest::newRow("no request line") << QByteArray("hello there\n") << 400 << false;
    }
    void strictHeads()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, open);
        Relay relay;
        auto s = relay.Connect();
        s->write(request);
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains("\r\n\r\n") && t.elapsed() < 15000) {
            s->waitForReadyRead(50);
            got += s->readAll();
        }
        QVERIFY2(got.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 got.left(60).constData());
        QVERIFY2(t.elapsed() < 8000, QByteArray::number(t.elapsed()));
        // Open: still connected a moment later; closed: the relay ends it.
        if (open) {
            QTest::qWait(300);
            s->waitForReadyRead(50);
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
            QVERIFY(got.contains("Connection: keep-alive"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                (s->waitForReadyRead(10), s->state() == QAbstractSocket::UnconnectedState), 4000);
            QVERIFY(got.contains("Connection: close"));
        }
    }

    // Thousands of requests sent in one go by a client that reads its
    // answers: each is answered, in order, and the relay lives on, also on
    // the 1 MB stack a Windows program has.
    void manyRequestsInOneGo()
    {
#if defined(Q_OS_WIN)
        Relay relay;
#elif defined(PENWICKET_SANITIZED)
        // The sanitizers' frames are some three times larger: 4 MB here is
        // the 1 MB of the plain build, and still far too small for a call
        // per request.
        Relay relay({"--demo"}, {"--port", "0"}, {"prlimit", "--stack=4194304"});
#else
        Relay relay({"--demo"}, {"--port", "0"}, {"prlimit", "--stack=1048576"});
#endif
        int status = 0;
        relay.Get(kPage, &status); // the page made once: the rest come from the cache
        QCOMPARE(status, 200);
        auto s = relay.Connect();
        constexpr int kCount = 30000;
        QByteArray many;
        for (int i = 0; i < kCount; ++i)
            many += "HEAD " + kPage + " HTTP/1.1\r\nHost: x\r\n\r\n";
        s->write(many);
        QByteArray got;
        int answers = 0;
        QElapsedTimer t;
        t.start();
        while (answers < kCount && t.elapsed() < 60000 &&
               s->state() == QAbstractSocket::ConnectedState) {
            s->waitForReadyRead(100);
            got += s->readAll();
            // Count whole heads only, and keep what may be the start of the next.
            for (qsizetype end; (end = got.indexOf("\r\n\r\n")) >= 0; got.remove(0, end + 4))
                answers += got.startsWith("HTTP/1.1 200 OK") ? 1 : 0;
        }
        QCOMPARE(answers, kCount);
        relay.Get(kPage, &status);
        QCOMPARE(status, 200);
    }

    // A client that sends its request and then shuts its sending side
    // still gets the answer.
    void halfClosedClient()
    {
        Relay relay;
        int status = 0;
        relay.Get(kPage, &status); // the page made once
        QCOMPARE(status, 200);
        auto s = relay.Connect();
        s->write("GET " + kPage + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(s->waitForBytesWritten(2000));
        QVERIFY(::shutdown(static_cast<decltype(::socket(0, 0, 0))>(s->socketDescriptor()),
                           SHUT_WR) == 0);
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains("</html>") && t.elapsed() < 5000) {
            s->waitForReadyRead(50);
            got += s->readAll();
        }
        QVERIFY2(got.startsWith("HTTP/1.1 200 OK") && got.contains("</html>"),
                 got.left(80).constData());
    }

    // Out of descriptors (a small ulimit -n, 40 idle clients): the relay
    // lets its oldest idle connection go and goes on accepting, so a
    // request is answered while they hold on and after they let go, and
    // the log says so once.
    void descriptorsRunOut()
    {
#ifdef PENWICKET_SANITIZED
        // UBSan checks a call's dynamic type by reading /proc/self/maps: out
        // of descriptors it cannot, and reports a live QTcpSocket as having
        // no valid vptr. The plain build runs this test.
        QSKIP("the sanitizers need descriptors of their own");
#endif
#ifdef Q_OS_WIN
        QSKIP("Windows has no per-process limit of descriptors to run out of");
#endif
        Relay relay({"--demo"}, {"--port", "0"}, {"prlimit", "--nofile=24"});
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 40; ++i)
            idle.push_back(relay.Connect());
        QTest::qWait(500);
        int status = 0;
        relay.Ask("GET " + kPage + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", &status,
                  15000);
        QCOMPARE(status, 200);
        idle.clear();
        QTest::qWait(300);
        for (int i = 0; i < 5; ++i) {
            relay.Get(kPage, &status);
            QCOMPARE(status, 200);
        }
        const QByteArray log = relay.process.readAllStandardError();
        QCOMPARE(log.count("accept failed"), 1);
    }

    // A client that sends 20,000 chart requests and never reads: its
    // answers stop at about 1 MB waiting, the relay's memory stays flat,
    // and everyone else is served meanwhile.
    void clientThatNeverReads()
    {
#ifdef PENWICKET_SANITIZED
        // AddressSanitizer keeps freed memory aside for a while: not for
        // this relay, so that what it holds is what it measures.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        auto restore = qScopeGuard([asan] { qputenv("ASAN_OPTIONS", asan); });
#endif
        Relay relay;
        int status = 0;
        relay.Get("/r/sh601939.png?d=1", &status); // the chart drawn once
        QCOMPARE(status, 200);
        const double before = relay.PeakMb();
        QVERIFY(before > 0);
        auto s = relay.Connect();
        s->setReadBufferSize(1); // Qt reads no further: the kernel's window fills
        QByteArray many;
        for (int i = 0; i < 20000; ++i)
            many +=
                "GET /r/sh601939.png?d=" + QByteArray::number(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
        s->write(many);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 6000)
            s->waitForBytesWritten(100);
        relay.Get(kPage, &status);
        QCOMPARE(status, 200);
        const double after = relay.PeakMb();
        qInfo("relay peak memory %.1f MB before, %.1f MB after the non-reading client", before,
              after);
        QVERIFY2(after - before < 30,
                 qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(before).arg(after)));
    }

    // The page never carries a client's Host header with markup in it.
    void hostHeaderIsNeverEchoed()
    {
        Relay relay;
        int status = 0;
        const QByteArray page = relay.Ask("GET " + kPage +
                                              " HTTP/1.1\r\nHost: evil\"><script>x</script>\r\n"
                                              "Connection: close\r\n\r\n",
                                          &status);
        QCOMPARE(status, 200);
        QVERIFY(!page.contains("<script>"));
        QVERIFY(!page.contains("evil"));
        QVERIFY(page.contains("src=\"http://127.0.0.1:" + QByteArray::number(relay.port) + "/r/"));
        // A plain Host is the chart host, as the program's portal settings expect.
        const QByteArray plain = relay.Ask("GET " + kPage +
                                               " HTTP/1.1\r\nHost: quotes.example:8631\r\n"
                                               "Connection: close\r\n\r\n",
                                           &status);
        QVERIFY(plain.contains("src=\"http://quotes.example:8631/r/sh601939.png"));
    }

    // No client can make the relay scan the market for it: 20 new codes a
    // minute, then 429; codes already asked stay free.
    void newCodesPerClientAreLimited()
    {
        Relay relay;
        for (int i = 0; i < 25; ++i) {
            int status = 0;
            const QByteArray code = QByteArray::number(600000 + i);
            relay.Get("/sh" + code + ".html?StockCode=" + code, &status);
            QCOMPARE(status, i < 20 ? 200 : 429);
        }
        int status = 0;
        relay.Get("/r/sh600003.png", &status); // the chart of a code already asked
        QCOMPARE(status, 200);
        relay.Get("/zs000001.html?StockCode=000001", &status); // index pages ask nothing
        QCOMPARE(status, 200);
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += relay.process.readAllStandardError())
                                     .contains("refused 127.0.0.1: too many new codes"),
                                 2000);
        QCOMPARE(log.count("too many new codes"), 1); // once a minute per client and reason
    }

    // The lists the program sends: one of 21 or 60 codes counts once, and
    // asked again is free; new lists stop at 20 a minute, and whatever the
    // lists, the sources get no more than their budget (6 list requests to
    // a batch source, 2 codes alone to Eastmoney, in any 5 s).
    void listsCountOnce()
    {
        Upstream up;
        up.AnswerAnyCode(true);
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        Relay relay({"--config", ini});
        auto list = [](int from, int n) {
            QByteArray path = "/list.html?codes=";
            for (int i = 0; i < n; ++i)
                path += (i ? "," : "") + QByteArray::number(601000 + from + i);
            return path;
        };
        for (int n : {21, 60})
            for (int again = 0; again < 5; ++again) {
                int status = 0;
                const QByteArray page = relay.Get(list(0, n), &status);
                QCOMPARE(status, 200);
                QCOMPARE(page.count("_state\">ok<"), n);
            }
        // The 60's codes after the 21's: one request for the 21, one for
        // the 60, and the same lists again kept or free.
        QCOMPARE(up.Hits(), 2);
        QList<int> statuses;
        for (int l = 0; l < 22; ++l) {
            int status = 0;
            const QByteArray answer = relay.Get(list(100 + 60 * l, 60), &status);
            // Past the budget: busy, and when to ask again; never "no network".
            if (status == 503) {
                QVERIFY(HeaderOf(answer, "Retry-After").toInt() > 0);
                QVERIFY(HeaderOf(answer, "X-Penwicket-Upstream").isEmpty());
                status = 200;
            }
            statuses << status;
        }
        // Two lists so far, 18 more new ones, then 429.
        QCOMPARE(statuses.mid(0, 18), QList<int>(18, 200));
        QCOMPARE(statuses.mid(18), QList<int>(4, 429));
        qInfo("upstream: tencent %d, sina %d, eastmoney %d", up.Hits("tencent"), up.Hits("sina"),
              up.Hits("eastmoney"));
        QVERIFY2(up.Hits("tencent") <= 6 * 2, qPrintable(QString::number(up.Hits("tencent"))));
        QVERIFY2(up.Hits("sina") <= 6 * 2, qPrintable(QString::number(up.Hits("sina"))));
        QVERIFY(up.Hits("eastmoney") <= 2 * 2);
    }

    // What an HTTP cache in front may keep: pages and charts for 5 s with a
    // strong ETag; nothing that failed or was refused.
    void cachingHeaders_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<bool>("etag");
        QTest::newRow("page") << kPage << 200 << QByteArray("public, max-age=5") << true;
        QTest::newRow("intraday chart")
            << QByteArray("/r/sh601939.png") << 200 << QByteArray("public, max-age=5") << true;
        QTest::newRow("daily chart")
            << QByteArray("/k/sh601939.png") << 200 << QByteArray("public, max-age=5") << true;
        QTest::newRow("index page") << QByteArray("/zs000001.html?StockCode=000001") << 200
                                    << QByteArray("public, max-age=5") << true;
        QTest::newRow("no such path")
            << QByteArray("/etc/passwd") << 404 << QByteArray("no-store") << false;
        QTest::newRow("chart of no code")
            << QByteArray("/r/zs123456.png") << 502 << QByteArray("no-store") << false;
        QTest::newRow("health") << QByteArray("/healthz") << 200 << QByteArray("no-store") << false;
    }
    void cachingHeaders()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, cacheControl);
        QFETCH(bool, etag);
        Relay relay;
        int got = 0;
        const QByteArray answer = relay.Get(path, &got);
        QCOMPARE(got, status);
        QCOMPARE(HeaderOf(answer, "Cache-Control"), cacheControl);
        const QByteArray tag = HeaderOf(answer, "ETag");
        QCOMPARE(!tag.isNull(), etag);
        if (!etag) return;
        // Strong, quoted, and the same for the same bytes.
        QVERIFY2(tag.startsWith('"') && tag.endsWith('"') && tag.size() > 10, tag.constData());
        const QByteArray again = relay.Get(path, &got);
        QCOMPARE(HeaderOf(again, "ETag"), tag);
        QCOMPARE(BodyOf(again), BodyOf(answer));
        // HEAD names the same validator and length, without the body.
        const QByteArray head = relay.Ask(
            "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", &got);
        QCOMPARE(got, 200);
        QCOMPARE(HeaderOf(head, "ETag"), tag);
        QCOMPARE(HeaderOf(head, "Content-Length").toInt(), BodyOf(answer).size());
    }

    // If-None-Match: a tag that matches gets 304 with no body; anything else
    // the whole answer. The tag follows the bytes: another code, another tag.
    void notModified_data()
    {
        QTest::addColumn<QByteArray>("ifNoneMatch"); // TAG stands for the page's ETag
        QTest::addColumn<int>("status");
        QTest::newRow("the tag") << QByteArray("TAG") << 304;
        QTest::newRow("weak form") << QByteArray("W/TAG") << 304;
        QTest::newRow("in a list") << QByteArray("\"0123\", TAG") << 304;
        QTest::newRow("any") << QByteArray("*") << 304;
        QTest::newRow("another tag") << QByteArray("\"0123456789abcdef\"") << 200;
        QTest::newRow("the tag unquoted") << QByteArray("UNQUOTED") << 200;
    }
    void notModified()
    {
        QFETCH(QByteArray, ifNoneMatch);
        QFETCH(int, status);
        Relay relay;
        int got = 0;
        const QByteArray first = relay.Get(kPage, &got);
        const QByteArray tag = HeaderOf(first, "ETag");
        QVERIFY(!tag.isEmpty());
        ifNoneMatch.replace("UNQUOTED", tag.mid(1, tag.size() - 2)).replace("TAG", tag);
        const QByteArray answer = relay.Get(kPage, &got, "If-None-Match: " + ifNoneMatch + "\r\n");
        QCOMPARE(got, status);
        QCOMPARE(HeaderOf(answer, "ETag"), tag);
        QCOMPARE(HeaderOf(answer, "Cache-Control"), QByteArray("public, max-age=5"));
        if (status == 304) {
            QVERIFY(BodyOf(answer).isEmpty());
            QVERIFY(HeaderOf(answer, "Content-Length").isNull());
        } else {
            QCOMPARE(BodyOf(answer), BodyOf(first));
        }
        // The same tag for another code's page matches nothing.
        const QByteArray other =
            relay.Get("/sz000002.html?StockCode=000002", &got, "If-None-Match: " + tag + "\r\n");
        QCOMPARE(got, 200);
        QVERIFY(HeaderOf(other, "ETag") != tag);
    }

    // /healthz in each state of the live sources, as a monitor reads it:
    // nothing asked yet, all well, one source failing, every address
    // resting (503). The stand-in is on 127.0.0.2 so that a client's
    // address (127.0.0.1) would stand out in the body.
    void health()
    {
        Upstream up("127.0.0.2");
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        Relay relay({"--config", ini});
        int status = 0;
        QJsonObject h = HealthOf(relay, &status);
        QCOMPARE(status, 200);
        QCOMPARE(h["version"].toString(), QStringLiteral(PENWICKET_VERSION));
        QVERIFY(h["uptime"].isDouble());
        QCOMPARE(h["source"].toString(), QStringLiteral("live"));
        QCOMPARE(h["hosts"].toArray().size(), 3); // each configured address once
        for (const auto& e : h["hosts"].toArray())
            QCOMPARE(e.toObject()["state"].toString(), QStringLiteral("ok"));

        relay.Get(kPage, &status);
        QCOMPARE(status, 200);
        h = HealthOf(relay, &status);
        QCOMPARE(status, 200);
        QVERIFY(h["cache"].toObject()["answers"].toInt() >= 1);

        // Tencent fails: it rests, with its error; the page still comes.
        up.SetMode("tencent", Upstream::Mode::Error500);
        relay.Get("/sz000002.html?StockCode=000002", &status);
        QCOMPARE(status, 200);
        const QByteArray answer = relay.Get("/healthz", &status);
        QCOMPARE(status, 200);
        QVERIFY2(!answer.contains("127.0.0.1"), answer.constData());
        // Hosts and the kind of error, never what was asked: no path, no code.
        QVERIFY2(!answer.contains("000002") && !answer.contains("/q=") &&
                     !answer.contains("appstock"),
                 answer.constData());
        h = QJsonDocument::fromJson(BodyOf(answer)).object();
        for (const auto& e : h["hosts"].toArray()) {
            const QJsonObject o = e.toObject();
            const bool tencent = o["address"].toString() == QString::fromLatin1(up.Base("tencent"));
            QCOMPARE(o["state"].toString(),
                     tencent ? QStringLiteral("resting") : QStringLiteral("ok"));
            if (!tencent) continue;
            QVERIFY(o["lastError"].toString().contains(QStringLiteral("500")));
            QVERIFY(o["restingSeconds"].toInt() > 25 && o["restingSeconds"].toInt() <= 30);
            QVERIFY(QDateTime::fromString(o["restingUntil"].toString(), Qt::ISODate).isValid());
        }
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += relay.process.readAllStandardError())
                                     .contains("upstream " + up.Base("tencent") + " resting 30 s"),
                                 2000);
    }

    void healthWhenEverySourceRests()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        const QByteArray nowhere = "http://127.0.0.1:" + QByteArray::number(FreeLoopbackPort());
        IniFile::WriteString(ini, "Sources", "Order", "tencent,sina");
        for (const char* k :
             {"TencentQuote", "TencentData", "TencentKLine", "SinaQuote", "SinaData"})
            IniFile::WriteString(ini, "Sources", k, nowhere + '/' + k);
        Relay relay({"--config", ini});
        int status = 0;
        const QByteArray page = relay.Get(kPage, &status);
        QCOMPARE(status, 503);
        QCOMPARE(HeaderOf(page, "Cache-Control"), QByteArray("no-store"));
        auto resting = [&] {
            const QJsonObject h = HealthOf(relay, &status);
            int n = 0;
            for (const auto& e : h["hosts"].toArray())
                n += e.toObject()["state"].toString() == QStringLiteral("resting");
            return QPair<int, int>(n, static_cast<int>(h["hosts"].toArray().size()));
        };
        // The quote's addresses were asked and rest; the charts' were not.
        QCOMPARE(resting(), qMakePair(2, 5));
        QCOMPARE(status, 200);
        relay.Get("/r/sh601939.png", &status);
        QCOMPARE(status, 503);
        relay.Get("/k/sh601939.png", &status);
        QCOMPARE(status, 503);
        QCOMPARE(resting(), qMakePair(5, 5));
        QCOMPARE(status, 503);
        QCOMPARE(HealthOf(relay, &status)["status"].toString(),
                 QStringLiteral("every source address rests"));
    }

    // Behind a proxy: X-Forwarded-For names the client only when the peer
    // is a trusted proxy, and then only the part our proxies wrote.
    void forwardedFor_data()
    {
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<QByteArray>("user");      // [Listen] TrustedProxyUser
        QTest::addColumn<QByteArray>("forwarded"); // N: the request's number
        QTest::addColumn<int>("refusedFrom");      // the first request refused, or -1
        QTest::addColumn<QByteArray>("loggedClient");
#ifdef Q_OS_LINUX
        const QByteArray me = getpwuid(geteuid())->pw_name;
        const QByteArray other = geteuid() == 0 ? "nobody" : "root";
#endif
        QTest::newRow("no proxy trusted: the header is ignored")
            << QString() << QByteArray() << QByteArray("10.0.0.N") << 20
            << QByteArray("127.0.0.1");
        QTest::newRow("another proxy trusted")
            << QStringLiteral("10.9.0.0/16") << QByteArray() << QByteArray("10.0.0.N") << 20
            << QByteArray("127.0.0.1");
        // Any local process may connect from loopback: the address proves nothing.
        QTest::newRow("loopback trusted by address alone")
            << QStringLiteral("127.0.0.1, ::1") << QByteArray() << QByteArray("10.0.0.N") << 20
            << QByteArray("127.0.0.1");
#ifdef Q_OS_LINUX // only Linux tells whose a connection is
        QTest::newRow("the proxy's user on this machine: one client each")
            << QString() << me << QByteArray("10.0.0.N") << -1 << QByteArray();
        QTest::newRow("another user on this machine is not believed")
            << QStringLiteral("127.0.0.0/8") << other << QByteArray("10.0.0.N") << 20
            << QByteArray("127.0.0.1");
        QTest::newRow("what a client wrote before our proxy is not believed")
            << QString() << me << QByteArray("10.0.0.N, 192.0.2.7") << 20
            << QByteArray("192.0.2.7");
        QTest::newRow("a forged loopback hop is this machine")
            << QString() << me << QByteArray("10.0.0.N, 127.0.0.9") << 20
            << QByteArray("127.0.0.1");
        QTest::newRow("a chain of trusted proxies")
            << QStringLiteral("10.9.0.0/16") << me << QByteArray("10.0.0.N, 10.9.1.1") << -1
            << QByteArray();
#endif
    }
    void forwardedFor()
    {
        QFETCH(QString, trusted);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, forwarded);
        QFETCH(int, refusedFrom);
        QFETCH(QByteArray, loggedClient);
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        IniFile::WriteString(ini, "Sources", "Order", "demo");
        IniFile::WriteString(ini, "Listen", "TrustedProxies", trusted.toUtf8());
        IniFile::WriteString(ini, "Listen", "TrustedProxyUser", user);
        Relay relay({"--config", ini});
        for (int i = 0; i < 24; ++i) {
            int status = 0;
            const QByteArray code = QByteArray::number(600000 + i);
            QByteArray xff = forwarded;
            xff.replace("N", QByteArray::number(i));
            const QByteArray answer = relay.Get("/sh" + code + ".html?StockCode=" + code, &status,
                                                "X-Forwarded-For: " + xff + "\r\n");
            const bool refused = refusedFrom >= 0 && i >= refusedFrom;
            QCOMPARE(status, refused ? 429 : 200);
            if (refused) QCOMPARE(HeaderOf(answer, "Cache-Control"), QByteArray("no-store"));
        }
        QByteArray log;
        QTest::qWait(300);
        log += relay.process.readAllStandardError();
        if (loggedClient.isEmpty())
            QVERIFY2(!log.contains("too many new codes"), log.constData());
        else
            QVERIFY2(log.contains("refused " + loggedClient + ": too many new codes"),
                     log.constData());
    }

    // Another user of this machine, forging X-Forwarded-For, and other
    // loopback addresses: one client, whose 20 new codes a minute are all
    // the relay asks the sources for.
#ifdef Q_OS_LINUX
    void otherLocalUsersAreOneClient()
    {
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        up.AnswerAnyCode(true);
        IniFile::WriteString(ini, "Listen", "TrustedProxyUser", getpwuid(geteuid())->pw_name);
        Relay relay({"--config", ini});
        auto page = [](int i) {
            const QByteArray code = QByteArray::number(600000 + i);
            return "/sh" + code + ".html?StockCode=" + code;
        };
        int refused = 0;
        // From 127.0.0.2, .3, ...: this machine, one client.
        const int alone = geteuid() == 0 ? 12 : 24;
        for (int i = 0; i < alone; ++i) {
            QTcpSocket s;
            QVERIFY(s.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i))));
            s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(relay.port));
            QVERIFY(s.waitForConnected(5000));
            s.write("GET " + page(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            QByteArray got;
            while (s.waitForReadyRead(5000))
                got += s.readAll();
            QVERIFY2(got.startsWith("HTTP/1.1 "), got.constData());
            refused += got.startsWith("HTTP/1.1 429") ? 1 : 0;
        }
        if (geteuid() == 0) {
            QCOMPARE(refused, 0);
            // As nobody, another user, through the same loopback.
            for (int i = 12; i < 24; ++i) {
                QProcess p;
                const QByteArray request = "GET " + page(i) +
                                           " HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n"
                                           "X-Forwarded-For: 10.0.1." +
                                           QByteArray::number(i) +
                                           "\\r\\nConnection: close\\r\\n\\r\\n";
                p.start(QStringLiteral("setpriv"),
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c",
                         "exec 3<>/dev/tcp/127.0.0.1/" + QString::number(relay.port) +
                             "; printf '" + QString::fromLatin1(request) +
                             "' >&3; head -c 12 <&3"});
                QVERIFY(p.waitForFinished(10000));
                const QByteArray got = p.readAllStandardOutput();
                QVERIFY2(got.startsWith("HTTP/1.1 "), got.constData());
                refused += got.startsWith("HTTP/1.1 429") ? 1 : 0;
            }
        } else {
            qInfo("not root: no other user to be; the loopback part ran");
        }
        QCOMPARE(refused, 4); // 20 new codes, then 429
        // The sources were asked for no more codes than the limit lets through.
        QTest::qWait(200);
        QSet<QByteArray> asked;
        for (const auto& r : up.Requests())
            for (int i = 0; i < 24; ++i)
                if (r.path.contains(QByteArray::number(600000 + i))) asked << QByteArray::number(i);
        QVERIFY2(asked.size() <= 20, qPrintable(QString::number(asked.size())));
    }
#endif

    // The service's config: [Listen] Address and Port, the command line
    // winning; a bad value stops it with the key named.
    // The relay's config: [Listen] read as given, and read strictly: a
    // byte-order mark is skipped, any other mistake ends it with status 2
    // and the line named.
    void configFile_data()
    {
        QTest::addColumn<QByteArray>("text");  // the whole file; PORT: a free port
        QTest::addColumn<int>("exitCode");     // -1: serves on PORT
        QTest::addColumn<QByteArray>("named"); // in the error line
        const QByteArray demo = "[Sources]\nOrder=demo\n[Listen]\n";
        QTest::newRow("port and address") << demo + "Address=127.0.0.1\nPort=PORT\n"
                                          << -1 << QByteArray();
        QTest::newRow("bad port") << demo + "Port=eighty\n" << 2 << QByteArray("[Listen] Port");
        QTest::newRow("bad address") << demo + "Address=intranet\n"
                                     << 2 << QByteArray("not an IP address");
        QTest::newRow("bad proxy list") << demo + "TrustedProxies=10.0.0.1, proxy.lan\n"
                                        << 2 << QByteArray("TrustedProxies");
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Listen]\r\nPort=PORT\r\n[Sources]\r\nOrder=demo\r\n") << -1
            << QByteArray();
        QTest::newRow("unknown key") << demo + "Prt=80\n"
                                     << 2 << QByteArray("line 4: unknown key Prt in [Listen]");
        QTest::newRow("unknown section") << QByteArray("[Sourcse]\nOrder=demo\n") << 2
                                         << QByteArray("line 1: unknown section [Sourcse]");
        QTest::newRow("no known source") << QByteArray("[Sources]\nOrder=yahoo\n") << 2
                                         << QByteArray("line 2: unknown source yahoo");
        QTest::newRow("a file address")
            << QByteArray("[Sources]\nOrder=tencent\nTencentQuote=file:///etc\n") << 2
            << QByteArray("line 3: not an http:// or https:// address: file:///etc");
        QTest::newRow("a key outside any section")
            << QByteArray("Port=80\n[Listen]\n") << 2 << QByteArray("line 1: a key outside");
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\x00\x00",
                                              9)
                                << 2 << QByteArray("not a text file");
    }
    void configFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, named);
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        const quint16 port = FreeLoopbackPort();
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.replace("PORT", QByteArray::number(port)));
        f.close();
        if (exitCode < 0) {
            Relay relay({"--config", ini}, {});
            QCOMPARE(relay.port, port);
            int status = 0;
            relay.Get(kPage, &status);
            QCOMPARE(status, 200);
            QByteArray log;
            QTRY_VERIFY_WITH_TIMEOUT(
                (log += relay.process.readAllStandardError())
                    .contains("listening on http://127.0.0.1:" + QByteArray::number(port) + "/"),
                2000);
            return;
        }
        QProcess p;
        p.start(QStringLiteral(PORTAL_BIN), {"--config", ini});
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitCode(), exitCode);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains(named), err.constData());
    }
    void configThatIsNoFile()
    {
        QTemporaryDir dir;
        QStringList paths{dir.path()};
#ifndef Q_OS_WIN
        paths << QStringLiteral("/dev/zero");
#endif
        for (const QString& path : std::as_const(paths)) {
            QProcess p;
            p.start(QStringLiteral(PORTAL_BIN), {"--config", path});
            QVERIFY(p.waitForFinished(3000));
            QCOMPARE(p.exitCode(), 2);
            QVERIFY(p.readAllStandardError().contains("not a file"));
        }
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("--port abc") << QStringList{"--port", "abc"} << QByteArray("--port");
        QTest::newRow("--port 70000") << QStringList{"--port", "70000"} << QByteArray("--port");
        QTest::newRow("--listen nowhere")
            << QStringList{"--listen", "no where"} << QByteArray("--listen");
        QTest::newRow("--port alone") << QStringList{"--port"} << QByteArray("--port");
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, named);
        QProcess p;
        p.start(QStringLiteral(PORTAL_BIN), args);
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains(named), err.constData());
        QVERIFY(p.readAllStandardOutput().isEmpty()); // never started serving
    }
};

QTEST_GUILESS_MAIN(TstRelay)
#include "tst_relay.moc"
