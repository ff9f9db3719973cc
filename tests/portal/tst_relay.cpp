// penwicket-portal started as a process and treated as a hostile network
// client would treat it: idle and slow connections, huge bodies and heads,
// a Host header with markup, a scan of the market, bad options. Each case
// is held for a bounded time on loopback.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

namespace
{
struct Relay {
    QProcess process;
    int port = 0;

    explicit Relay(const QStringList& args = {"--demo"})
    {
        process.start(QStringLiteral(PORTAL_BIN), QStringList{"--port", "0"} + args);
        if (!process.waitForStarted(5000)) qFatal("penwicket-portal did not start");
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(5000))
            line += process.readAllStandardOutput();
        // "quote portal (demo) on http://127.0.0.1:PORT/ ..."
        const qsizetype colon = line.indexOf(":", line.indexOf("http://") + 7);
        port = line.mid(colon + 1, line.indexOf('/', colon) - colon - 1).toInt();
        if (port <= 0) qFatal("no port in %s", line.constData());
    }
    ~Relay()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    // Peak resident memory of the relay, in MB.
    double PeakMb() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
        return -1;
    }
    std::unique_ptr<QTcpSocket> Connect() const
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (!s->waitForConnected(5000)) qFatal("cannot connect");
        return s;
    }
    // Sends request, reads the answer until the connection closes or the
    // whole body is there; returns the status and the whole answer.
    QByteArray Ask(const QByteArray& request, int* status, int timeoutMs = 5000) const
    {
        auto s = Connect();
        s->write(request);
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            s->waitForReadyRead(50);
            got += s->readAll();
            const qsizetype end = got.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = got.indexOf("Content-Length: ");
                const int length =
                    at < 0 ? 0 : got.mid(at + 16, got.indexOf('\r', at) - at - 16).toInt();
                if (got.size() >= end + 4 + length) break;
            }
            if (s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0) break;
        }
        *status = got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
        return got;
    }
    QByteArray Get(const QByteArray& path, int* status) const
    {
        return Ask("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                   status);
    }
};

const QByteArray kPage = "/sh601939.html?StockCode=601939";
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
            << qint64(8 << 20) << 413;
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
