// An office's set-up, as shipped: Debian's nginx with the project's site in
// front of two penwicket-portal relays, which ask the stand-in sources.
// 200 clients asking for one code for 10 s must cost the sources at most 3
// quote requests in any 5 s; the same load on one relay alone is measured
// beside it. Through nginx, X-Forwarded-For reaches the relays, which trust
// it from the proxy's user only. Users on other machines are played by
// nginx's realip module, outside the shipped site: X-Test-Client is the
// address nginx takes a request to come from.
#include "RelayProcess.h"
#include "Upstream.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace
{
const QByteArray kPage = "/sh601939.html?StockCode=601939";

struct Load {
    qint64 requests = 0;
    double p99Ms = -1;
    qint64 errors = 0; // non-2xx/3xx answers, and socket errors
    qint64 startMs = 0;
    QByteArray report;
};

double Ms(const QString& figure, const QString& unit)
{
    const double v = figure.toDouble();
    return unit == QLatin1String("us") ? v / 1000 : unit == QLatin1String("s") ? v * 1000 : v;
}

// wrk: keep-alive connections (200 by default) on two threads for the
// given time, all asking for one path.
Load RunWrk(quint16 port, int seconds, const QByteArray& path = kPage, int connections = 200)
{
    Load load;
    QProcess wrk;
    load.startMs = SteadyMs();
    wrk.start(QStringLiteral("wrk"),
              {"-t2", QStringLiteral("-c%1").arg(connections), QStringLiteral("-d%1s").arg(seconds),
               "--latency",
               QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromLatin1(path))});
    if (!wrk.waitForFinished((seconds + 20) * 1000)) return load;
    load.report = wrk.readAllStandardOutput();
    const QString out = QString::fromLatin1(load.report);
    const auto requests = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    if (requests.hasMatch()) load.requests = requests.captured(1).toLongLong();
    const auto p99 =
        QRegularExpression(QStringLiteral("\\n\\s*99%\\s+([0-9.]+)(us|ms|s)")).match(out);
    if (p99.hasMatch()) load.p99Ms = Ms(p99.captured(1), p99.captured(2));
    const auto non2xx =
        QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(out);
    if (non2xx.hasMatch()) load.errors += non2xx.captured(1).toLongLong();
    const auto socket =
        QRegularExpression(
            QStringLiteral(
                "Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"))
            .match(out);
    if (socket.hasMatch())
        for (int i = 1; i <= 4; ++i)
            load.errors += socket.captured(i).toLongLong();
    return load;
}

// The most requests the sources got in any 5 s, from `from` on.
int MostIn5s(const QList<Upstream::Seen>& seen, qint64 from)
{
    QList<qint64> at;
    for (const auto& s : seen)
        if (s.at >= from) at.append(s.at);
    std::sort(at.begin(), at.end());
    int most = 0;
    for (qsizetype i = 0; i < at.size(); ++i) {
        qsizetype j = i;
        while (j < at.size() && at[j] - at[i] < 5000)
            ++j;
        most = std::max(most, static_cast<int>(j - i));
    }
    return most;
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
} // namespace

class TstOffice : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Upstream> up_;
    std::unique_ptr<RelayProcess> relays_[2];
    QProcess nginx_;
    quint16 nginxPort_ = 0;

private slots:
    void initTestCase()
    {
        const QString nginx =
            QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"});
        QVERIFY2(!nginx.isEmpty(), "nginx is not installed (scripts/deps.sh test installs it)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty(),
                 "wrk is not installed (scripts/deps.sh test installs it)");
        up_ = std::make_unique<Upstream>();
        const QString ini = dir_.filePath("portal.ini");
        up_->WriteSources(ini, "tencent,eastmoney,sina");
        // nginx's workers run as root here when we are root, else as we do.
        IniFile::WriteString(ini, "Listen", "TrustedProxyUser", getpwuid(geteuid())->pw_name);
        for (auto& r : relays_)
            r = std::make_unique<RelayProcess>(QStringList{"--config", ini});

        // The shipped site, pointed at our relays, port and folder.
        QByteArray site = Read(QStringLiteral(SITE_CONF));
        QVERIFY(site.contains("proxy_cache_lock on;"));
        QVERIFY(site.contains("hash $binary_remote_addr consistent;"));
        QVERIFY(site.contains("proxy_cache_use_stale updating error timeout;"));
        nginxPort_ = FreeLoopbackPort();
        site.replace("127.0.0.1:8631", "127.0.0.1:" + QByteArray::number(relays_[0]->port));
        site.replace("127.0.0.1:8632", "127.0.0.1:" + QByteArray::number(relays_[1]->port));
        site.replace("listen 8630;", "listen 127.0.0.1:" + QByteArray::number(nginxPort_) + ';');
        site.replace("listen [::]:8630;", "");
        site.replace("/var/cache/nginx/penwicket", dir_.filePath("cache").toUtf8());
        QVERIFY(Write(dir_.filePath("site.conf"), site));
        const QByteArray d = dir_.path().toUtf8();
        const QByteArray main = QByteArray(geteuid() == 0 ? "user root;\n" : "") +
                                "daemon off;\nworker_processes 2;\n"
                                "pid " +
                                d + "/nginx.pid;\nerror_log " + d +
                                "/error.log;\n"
                                "events { worker_connections 1024; }\n"
                                "http {\n  access_log off;\n"
                                "  set_real_ip_from 127.0.0.0/8;\n"
                                "  real_ip_header X-Test-Client;\n"
                                "  client_body_temp_path " +
                                d + "/body;\n  proxy_temp_path " + d +
                                "/proxy;\n"
                                "  fastcgi_temp_path " +
                                d + "/fastcgi;\n  uwsgi_temp_path " + d +
                                "/uwsgi;\n"
                                "  scgi_temp_path " +
                                d +
                                "/scgi;\n"
                                "  include " +
                                d + "/site.conf;\n}\n";
        QVERIFY(Write(dir_.filePath("nginx.conf"), main));
        nginx_.setProcessChannelMode(QProcess::MergedChannels);
        nginx_.start(nginx, {"-p", dir_.path(), "-c", dir_.filePath("nginx.conf"), "-e",
                             dir_.filePath("error.log")});
        QVERIFY(nginx_.waitForStarted(5000));
        QTcpSocket probe;
        QTRY_VERIFY_WITH_TIMEOUT((probe.abort(),
                                  probe.connectToHost(QStringLiteral("127.0.0.1"), nginxPort_),
                                  probe.waitForConnected(100)),
                                 5000);
    }

    void cleanupTestCase()
    {
        if (nginx_.state() != QProcess::NotRunning) {
            nginx_.terminate();
            nginx_.waitForFinished(5000);
        }
        if (QTest::currentTestFailed())
            qWarning("nginx: %s", Read(dir_.filePath("error.log")).constData());
    }

    // The page through nginx is the relay's, with the chart host the user
    // asked, and nginx keeps it: the second ask is a hit.
    void pagesPassAndAreKept()
    {
        RelayProcess client({"--demo"}); // only for its HTTP client
        client.port = nginxPort_;
        int status = 0;
        const QByteArray first = client.Get(kPage, &status);
        QCOMPARE(status, 200);
        QVERIFY(first.contains("src=\"http://127.0.0.1/r/sh601939.png"));
        QVERIFY(first.contains("Cache-Control: public, max-age=5"));
        const QByteArray second = client.Get(kPage, &status);
        QCOMPARE(status, 200);
        QVERIFY2(second.contains("X-Cache-Status: HIT"), second.left(400).constData());
        const QByteArray chart = client.Get("/r/sh601939.png", &status);
        QCOMPARE(status, 200);
        QVERIFY(chart.contains("\r\n\r\n\x89PNG"));
    }

    // The relays believe the address nginx adds, and nothing else: 24 new
    // codes, each from another user, all answered; 24 from one user who
    // writes another X-Forwarded-For each time, 20 answered.
    void forwardedForReachesTheRelays()
    {
        RelayProcess client({"--demo"});
        client.port = nginxPort_;
        QList<int> forged;
        for (int i = 0; i < 24; ++i) {
            int status = 0;
            const QByteArray code = QByteArray::number(600100 + i);
            client.Get("/sh" + code + ".html?StockCode=" + code, &status,
                       "X-Test-Client: 10.0.0." + QByteArray::number(i) + "\r\n");
            QCOMPARE(status, 200);
            // Codes of its own: nginx would answer the ones above itself.
            const QByteArray own = QByteArray::number(600200 + i);
            client.Get("/sh" + own + ".html?StockCode=" + own, &status,
                       "X-Test-Client: 10.0.1.1\r\nX-Forwarded-For: 10.0.2." +
                           QByteArray::number(i) + "\r\n");
            forged << status;
        }
        QCOMPARE(forged.mid(0, 20), QList<int>(20, 200));
        QCOMPARE(forged.mid(20), QList<int>(4, 429));
    }

    // One limit per office: a user's new codes all reach one relay, so the
    // 20 a minute hold once behind nginx with two relays, not twice. The
    // user is one that no other test is, so the count starts at nothing
    // whatever ran before.
    void newCodesLimitedOncePerOffice()
    {
        RelayProcess client({"--demo"});
        client.port = nginxPort_;
        QList<int> statuses;
        for (int i = 0; i < 30; ++i) {
            int status = 0;
            const QByteArray code = QByteArray::number(600300 + i);
            client.Get("/sh" + code + ".html?StockCode=" + code, &status,
                       "X-Test-Client: 10.9.9.9\r\n");
            statuses << status;
        }
        QCOMPARE(statuses.mid(0, 20), QList<int>(20, 200));
        QCOMPARE(statuses.mid(20), QList<int>(10, 429));
    }

    void twoHundredClientsCostTheSourcesLittle()
    {
        // Whatever the tests before left in the caches: over 10 s every
        // entry expires at least once.
        const Load behind = RunWrk(nginxPort_, 10);
        const QList<Upstream::Seen> seen = up_->Requests();
        const int most = MostIn5s(seen, behind.startMs);
        int total = 0;
        for (const auto& s : seen)
            total += s.at >= behind.startMs;
        qInfo("nginx + 2 relays: %lld requests in 10 s, p99 %.2f ms, %lld errors; "
              "sources asked %d times, at most %d in 5 s",
              behind.requests, behind.p99Ms, behind.errors, total, most);
        // The rate and the p99 are figures, reported here and by
        // tools/bench/office.sh, not asserted: a loaded machine moves them.
        QVERIFY2(behind.requests > 0, behind.report.constData());
        QCOMPARE(behind.errors, 0);
        QVERIFY2(most <= 3, QByteArray::number(most));
        // Nobody waits on nginx's cache lock, which looks again only every
        // half second (a 100 ms lock timeout in the site; without it the
        // p99 was 350 to 400 ms where it is some 15 ms now).
        QVERIFY2(behind.p99Ms >= 0, behind.report.constData());
        QVERIFY(total >= 1);

        const Load alone = RunWrk(static_cast<quint16>(relays_[0]->port), 3);
        int aloneTotal = 0;
        for (const auto& s : up_->Requests())
            aloneTotal += s.at >= alone.startMs;
        qInfo("one relay alone: %lld requests in 3 s, p99 %.2f ms, %lld errors; "
              "sources asked %d times, at most %d in 5 s",
              alone.requests, alone.p99Ms, alone.errors, aloneTotal,
              MostIn5s(up_->Requests(), alone.startMs));
        QVERIFY2(alone.requests > 0, alone.report.constData());
    }

    // Fifty copies watching the same 20-code list through one relay for
    // 10 s: one quote request to the sources for the whole list, at most
    // once in any 5 s.
    void fiftyClientsWatchingOneList()
    {
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("portal.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        RelayProcess relay({"--config", ini});
        QByteArray codes = "600001";
        for (int i = 0; i < 19; ++i)
            codes += QByteArray(i % 2 == 0 ? ",6006" : ",0026") +
                     QByteArray::number(i).rightJustified(2, '0');
        const QByteArray path = "/list.html?codes=" + codes;
        int status = 0;
        const QByteArray first = relay.Get(path, &status);
        QCOMPARE(status, 200);
        QCOMPARE(first.count("_state\">ok<"), 20);
        const Load load = RunWrk(static_cast<quint16>(relay.port), 10, path, 50);
        const QList<Upstream::Seen> seen = up.Requests();
        int during = 0;
        for (const auto& s : seen)
            during += s.at >= load.startMs;
        qInfo("50 clients, one 20-code list, 10 s: %lld answers, p99 %.2f ms, %lld errors; "
              "sources asked %d times in all, %d during the load, at most %d in 5 s",
              load.requests, load.p99Ms, load.errors, static_cast<int>(seen.size()), during,
              MostIn5s(seen, load.startMs));
        QVERIFY2(load.requests > 0, load.report.constData());
        QCOMPARE(load.errors, 0);
        for (const auto& s : seen)
            QCOMPARE(s.source, QByteArray("tencent")); // the whole list in one request
        QByteArray times;
        for (const auto& s : seen)
            times += QByteArray::number(s.at - load.startMs) + " ms " + s.path.left(60) + "; ";
        QVERIFY2(MostIn5s(seen, 0) <= 1, times);
        QVERIFY2(during >= 1 && during <= 3, times);
    }
};

QTEST_GUILESS_MAIN(TstOffice)
#include "tst_office.moc"
