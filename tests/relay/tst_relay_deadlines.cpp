// The relay's deadlines, each named for the phase it ends, in process with
// small limits: a service that never answers gets 504, a head that stops
// 408, a connection left idle is closed; and a connection that goes from
// its own timer's signal is freed safely (the sanitizer build sees that).
#include "Relay.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

namespace
{
// A source that takes every question and never answers it.
class Silent : public Portal::Source
{
public:
    void Quote(const Portal::Symbol&, std::function<void(Portal::Answer<Portal::QuoteFigures>)>)
        override
    {
    }
    void Minutes(const Portal::Symbol&,
                 std::function<void(Portal::Answer<Portal::MinuteSeries>)>) override
    {
    }
    void Daily(const Portal::Symbol&,
               std::function<void(Portal::Answer<std::vector<Portal::DailyRow>>)>) override
    {
    }
    void Quotes(const std::vector<Portal::Symbol>&,
                std::function<void(std::vector<Portal::Answer<Portal::QuoteFigures>>)>) override
    {
    }
};

// What comes back on a connection until the relay closes it, at most 10 s.
QByteArray Exchange(quint16 port, const QByteArray& send)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000)) return "no connection";
    s.write(send);
    s.flush();
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 10000) {
        QTest::qWait(20);
        got += s.readAll();
    }
    return got + s.readAll();
}
} // namespace

class TstRelayDeadlines : public QObject
{
    Q_OBJECT

private slots:
    void eachPhaseItsDeadline_data()
    {
        QTest::addColumn<QByteArray>("send");
        QTest::addColumn<QByteArray>("answer"); // how the answer begins; empty: closed silently
        QTest::newRow("the service never answers")
            << QByteArray("GET /sh600519.html?StockCode=600519 HTTP/1.1\r\nHost: a\r\n\r\n")
            << QByteArray("HTTP/1.1 504 Gateway Timeout\r\n");
        QTest::newRow("a head that stops")
            << QByteArray("GET /sh600519.html HTTP/1.1\r\nHost: a\r\n")
            << QByteArray("HTTP/1.1 408 Request Timeout\r\n");
        QTest::newRow("nothing asked") << QByteArray() << QByteArray();
    }
    void eachPhaseItsDeadline()
    {
        QFETCH(QByteArray, send);
        QFETCH(QByteArray, answer);
        Silent source;
        Portal::Service service(source);
        Portal::Relay::Limits limits;
        limits.answerMs = 300;
        limits.headMs = 300;
        limits.idleMs = 300;
        Portal::Relay relay(service, limits);
        QList<QByteArray> log;
        relay.SetLog([&](const QByteArray& line) { log << line; });
        QVERIFY(relay.Listen(QHostAddress::LocalHost, 0));
        QElapsedTimer t;
        t.start();
        const QByteArray got = Exchange(relay.Port(), send);
        QVERIFY2(got.startsWith(answer), got.constData());
        if (answer.isEmpty()) QCOMPARE(got, QByteArray());
        QVERIFY(t.elapsed() < 8000); // closed by the deadline, not by the wait
        QTRY_COMPARE(relay.Connections(), 0);
    }
};

QTEST_MAIN(TstRelayDeadlines)
#include "tst_relay_deadlines.moc"
