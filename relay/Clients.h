#pragma once
// Who a request is from, and what each client may still ask: behind trusted
// proxies the client is the last address in X-Forwarded-For that is not one
// of them, otherwise the peer; each client may ask for a limited number of
// new codes a minute (codes it asked within the minute are free again).
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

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
    // The client a request is from.
    QHostAddress ClientOf(const QHostAddress& peer, const QByteArray& forwardedFor) const;
    // Whether the client may have this code now; a code it may have counts.
    bool CodeAllowed(const QHostAddress& client, const QByteArray& code);

private:
    bool Trusted(const QHostAddress& peer) const;

    int codesPerMinute_;
    QList<QPair<QHostAddress, int>> trusted_;
    // Per client: when each code was first asked in the last minute.
    QHash<QString, QList<QPair<qint64, QByteArray>>> codes_;
};
} // namespace Portal
