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
//   more than 20 new codes a minute      429 (per client address)
// Refused clients are logged to standard error, at most once a minute per
// client and reason.
#include "portal/Service.h"

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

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
        int headMs = 10000;        // from a request's first byte to its blank line
        int idleMs = 120000;       // a kept-alive connection with nothing asked
        int codesPerMinute = 20;   // distinct codes a client may ask for a minute
        int maxConnections = 8192; // beyond them new ones are closed at once
    };

    Relay(Service& service, const Limits& limits, QObject* parent = nullptr);
    ~Relay() override;
    // port 0 picks a free one. False when the address cannot be bound.
    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const;
    int Connections() const { return static_cast<int>(conns_.size()); }
    // Where each refusal goes; standard error by default.
    void SetLog(std::function<void(const QByteArray& line)> log) { log_ = std::move(log); }

private:
    struct Conn;
    void Accept();
    void Read(Conn* c);
    void Handle(Conn* c, const QByteArray& head);
    void Reply(Conn* c, int status, const QByteArray& type, const QByteArray& body,
               const QList<QPair<QByteArray, QByteArray>>& headers = {});
    void Refuse(Conn* c, int status, const char* reason);
    void Drop(Conn* c);
    bool CodeAllowed(const QHostAddress& client, const QByteArray& code);
    void Log(const QHostAddress& client, const char* reason);

    Service& service_;
    Limits limits_;
    QTcpServer* server_;
    QHash<QTcpSocket*, Conn*> conns_;
    // Per client: when each code was first asked in the last minute.
    QHash<QString, QList<QPair<qint64, QByteArray>>> codes_;
    QHash<QString, qint64> logged_;
    std::function<void(const QByteArray&)> log_;
};
} // namespace Portal
