#include "Clients.h"

#include <QElapsedTimer>

namespace Portal
{
namespace
{
qint64 Now()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}
} // namespace

bool Clients::SetTrustedProxies(const QString& list)
{
    QList<QPair<QHostAddress, int>> proxies;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString one = item.trimmed();
        if (one.isEmpty()) continue;
        QPair<QHostAddress, int> net = one.contains(QLatin1Char('/'))
                                           ? QHostAddress::parseSubnet(one)
                                           : qMakePair(QHostAddress(one), -1);
        if (net.first.isNull()) return false;
        if (net.second < 0)
            net.second = net.first.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        proxies.append(net);
    }
    trusted_ = proxies;
    return true;
}

bool Clients::Trusted(const QHostAddress& peer) const
{
    bool v4 = false;
    const QHostAddress plain(peer.toIPv4Address(&v4)); // ::ffff:a.b.c.d as a.b.c.d
    for (const auto& net : trusted_)
        if (peer.isInSubnet(net) || (v4 && plain.isInSubnet(net))) return true;
    return false;
}

QHostAddress Clients::ClientOf(const QHostAddress& peer, const QByteArray& forwardedFor) const
{
    if (forwardedFor.isEmpty() || !Trusted(peer)) return peer;
    // Each proxy appends the address it saw: read from the right, past our
    // own proxies. Anything a client wrote itself lies further left.
    QHostAddress client = peer;
    const QList<QByteArray> hops = forwardedFor.split(',');
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const QHostAddress hop(QString::fromLatin1(hops[i].trimmed()));
        if (hop.isNull()) break; // not an address: believe nothing further
        client = hop;
        if (!Trusted(hop)) break;
    }
    return client;
}

bool Clients::CodeAllowed(const QHostAddress& client, const QByteArray& code)
{
    const qint64 now = Now();
    if (codes_.size() > 10000) // forget clients that asked nothing for a minute
        codes_.removeIf([now](const auto& it) {
            return it.value().isEmpty() || now - it.value().back().first >= 60000;
        });
    auto& asked = codes_[client.toString()];
    while (!asked.isEmpty() && now - asked.front().first >= 60000)
        asked.removeFirst();
    for (const auto& [at, c] : std::as_const(asked))
        if (c == code) return true;
    if (asked.size() >= codesPerMinute_) return false;
    asked.push_back({now, code});
    return true;
}
} // namespace Portal
