#pragma once
// Who a request is from, and what each client may still ask: behind trusted
// proxies the client is the last address in X-Forwarded-For that is not one
// of them, otherwise the peer; each client may ask for a limited number of
// new codes a minute (codes it asked within the minute are free again), and
// a new list counts as one of them, its codes free after it.
//
// A proxy on this machine connects from a loopback address, as any local
// process can: one there is believed only when the connection belongs to
// the proxy's user (TrustedProxyUser), which the system tells, not the
// peer. Every loopback address is one client.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace Portal
{
class Clients
{
public:
    explicit Clients(int codesPerMinute) : codesPerMinute_(codesPerMinute) {}
    // Addresses or subnets ("10.0.0.0/8") whose X-Forwarded-For is believed.
    void SetTrustedProxies(const QList<QPair<QHostAddress, int>>& proxies) { trusted_ = proxies; }
    // "127.0.0.1, 10.1.0.0/16": false and nothing set when one does not parse.
    bool SetTrustedProxies(const QString& list);
    // The user a proxy on this machine runs as (-1: none is believed).
    void SetProxyUser(long uid) { proxyUid_ = uid; }
    bool ProxyUserSet() const { return proxyUid_ >= 0; }
    // The client a request is from; peerUid: the user the connection's other
    // end belongs to, when it is on this machine (-1: not known).
    QHostAddress ClientOf(const QHostAddress& peer, const QByteArray& forwardedFor,
                          long peerUid = -1) const;
    // Whether the client may have this code now; a code it may have counts.
    bool CodeAllowed(const QHostAddress& client, const QByteArray& code);
    // Whether the client may have this list now: one asked in the minute is
    // free, a new one counts once, and its codes are free after it.
    bool ListAllowed(const QHostAddress& client, const QList<QByteArray>& codes);

private:
    bool Trusted(const QHostAddress& peer, long peerUid) const;

    int codesPerMinute_;
    QList<QPair<QHostAddress, int>> trusted_;
    long proxyUid_ = -1;
    struct Asked {
        qint64 at = 0;
        QByteArray what;
        bool counts = true; // false: a list's code, free with the list
    };
    // Per client: what it first asked in the last minute, and when.
    QHash<QString, QList<Asked>> codes_;
};

// The user that owns the TCP connection from peer to local on this machine,
// as the system's socket table says; -1 when not known (not Linux, not found).
long LocalPeerUid(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                  quint16 localPort);
} // namespace Portal
