#pragma once
// penwicket-portal's HTTP server: one event loop, the service's own, for
// every connection. Idle and slow connections cost a socket and a few bytes,
// never a thread, so they cannot hold back anyone else. Every cap answers
// with its HTTP status and closes the connection:
//   a request head over 16 KB            431
//   a target over 2 KB                   414
//   a body over 64 KB, or chunked        413
//   a method other than GET and HEAD     405
//   a head not whole within 10 s         408
//   an answer not made within 60 s       504
//   more than 20 new codes a minute      429 (per client address)
// and the head is read strictly (portal/HttpHead.h): 400 for what two
// parsers could read differently, 501 for a Transfer-Encoding, 505 for a
// version other than HTTP/1.0 and 1.1.
//
// A client that does not read gets no more requests read once 1 MB of
// answers waits for it, and is let go after 20 s so. When descriptors run
// out the oldest idle connection is closed and accepting goes on.
// Refused clients are logged to standard error, at most once a minute per
// client and reason.
//
// Answers are made for HTTP caches in front: a page or chart is public for
// 5 s (the sources' own cache period) with a strong ETag of its bytes, and a
// matching If-None-Match gets 304; every failure and refusal is no-store.
// Behind a proxy, X-Forwarded-For names the client only when the peer is one
// of the trusted proxies; otherwise the header is ignored.
#include "Clients.h"
#include "portal/Service.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace Portal
{
class Relay : public QObject
{
    Q_OBJECT

public:
    struct Limits {
        int headBytes = 16 * 1024;
        int targetBytes = 2048;
        qint64 bodyBytes = 64 * 1024;
        int headMs = 10000;           // from a request's first byte to its blank line
        int answerMs = 60000;         // the service's answer to one request
        int idleMs = 120000;          // a kept-alive connection with nothing asked
        int codesPerMinute = 20;      // distinct codes a client may ask for a minute
        int maxConnections = 8192;    // beyond them new ones are closed at once
        qint64 unsentBytes = 1 << 20; // answers waiting to be read: no more requests read
        int stallMs = 20000;          // over that for so long: the connection goes
    };
    // GET /healthz: a status and a JSON body, made when asked.
    using Health = std::function<std::pair<int, QByteArray>()>;

    Relay(Service& service, const Limits& limits, QObject* parent = nullptr);
    ~Relay() override;
    // port 0 picks a free one. False when the address cannot be bound.
    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const;
    int Connections() const { return static_cast<int>(conns_.size()); }
    // Where each refusal goes; standard error by default.
    void SetLog(std::function<void(const QByteArray& line)> log) { log_ = std::move(log); }
    void SetHealth(Health health) { health_ = std::move(health); }
    // Addresses or subnets ("10.0.0.0/8") whose X-Forwarded-For is believed.
    void SetTrustedProxies(const QList<QPair<QHostAddress, int>>& proxies)
    {
        clients_.SetTrustedProxies(proxies);
    }
    // "127.0.0.1, 10.1.0.0/16": false and nothing set when one does not parse.
    bool SetTrustedProxies(const QString& list) { return clients_.SetTrustedProxies(list); }
    // The user a proxy on this machine runs as, whose X-Forwarded-For is
    // believed from a loopback address (-1: none).
    void SetTrustedProxyUser(long uid) { clients_.SetProxyUser(uid); }

private:
    enum class Deadline { None, Head, Answer, Idle, Unsent };
    struct Conn;
    void Arm(Conn* c, Deadline d);
    void Expired(Conn* c);
    // The one timer of every connection's deadline.
    void WakeAt(qint64 at);
    void Sweep();
    void Take(QTcpSocket* s);
    bool DropOldestIdle();
    void Adopt(QTcpSocket* s);
    void Read(Conn* c);
    void Handle(Conn* c, const QByteArray& head);
    // An answer to the request just read, with its caching headers (for a
    // cacheable one) and HEAD's rules; then the connection closes or waits
    // for the next request.
    void Send(Conn* c, Response r, bool headOnly, const QByteArray& ifNoneMatch, bool cacheable);
    void Reply(Conn* c, int status, const QByteArray& type, const QByteArray& body,
               const QList<QPair<QByteArray, QByteArray>>& headers = {});
    void Refuse(Conn* c, int status, const char* reason, const QHostAddress& client = {});
    void Drop(Conn* c);
    void Log(const QHostAddress& client, const char* reason);

    Service& service_;
    Limits limits_;
    Clients clients_;
    // A list path's codes as the clients' budget counts them.
    QHash<QByteArray, std::optional<QList<QByteArray>>> listSymbols_;
    QTcpServer* server_;
    QTimer* sweep_;
    QTimer* trim_; // once the last connection of a burst has gone
    qint64 wakeAt_ = 0;
    bool sweeping_ = false;
    QHash<QTcpSocket*, Conn*> conns_;
    QHash<QString, qint64> logged_;
    std::function<void(const QByteArray&)> log_;
    Health health_;
    qint64 acceptErrorLogged_ = -1; // never
    QList<Conn*> dying_;            // dropped, freed at the loop's next turn
};
} // namespace Portal
