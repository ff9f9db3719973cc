#include "Clients.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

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

// ::ffff:a.b.c.d as a.b.c.d.
QHostAddress Plain(const QHostAddress& a)
{
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : a;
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

bool Clients::Trusted(const QHostAddress& peer, long peerUid) const
{
    const QHostAddress plain = Plain(peer);
    // Any local process may connect from a loopback address: only the
    // proxy's own user is believed there.
    if (plain.isLoopback()) return proxyUid_ >= 0 && peerUid == proxyUid_;
    for (const auto& net : trusted_)
        if (peer.isInSubnet(net) || plain.isInSubnet(net)) return true;
    return false;
}

QHostAddress Clients::ClientOf(const QHostAddress& peer, const QByteArray& forwardedFor,
                               long peerUid) const
{
    // Every loopback address is this machine: one client.
    const QHostAddress self =
        Plain(peer).isLoopback() ? QHostAddress(QHostAddress::LocalHost) : Plain(peer);
    if (forwardedFor.isEmpty() || !Trusted(peer, peerUid)) return self;
    // Each proxy appends the address it saw: read from the right, past our
    // own proxies. Anything a client wrote itself lies further left. A hop
    // on a loopback address is no proxy of ours: no uid vouches for it.
    QHostAddress client = self;
    const QList<QByteArray> hops = forwardedFor.split(',');
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const QHostAddress hop(QString::fromLatin1(hops[i].trimmed()));
        if (hop.isNull()) break; // not an address: believe nothing further
        client = Plain(hop);
        if (!Trusted(hop, -1)) break;
    }
    return client.isLoopback() ? QHostAddress(QHostAddress::LocalHost) : client;
}

bool Clients::CodeAllowed(const QHostAddress& client, const QByteArray& code)
{
    return ListAllowed(client, {code});
}

bool Clients::ListAllowed(const QHostAddress& client, const QList<QByteArray>& codes)
{
    const qint64 now = Now();
    if (codes_.size() > 10000) // forget clients that asked nothing for a minute
        codes_.removeIf([now](const auto& it) {
            return it.value().isEmpty() || now - it.value().back().at >= 60000;
        });
    auto& asked = codes_[client.toString()];
    while (!asked.isEmpty() && now - asked.front().at >= 60000)
        asked.removeFirst();
    QList<QByteArray> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // One code is itself; a list is its codes together.
    const QByteArray key = sorted.size() == 1 ? sorted.first() : "list:" + sorted.join(',');
    auto has = [&](const QByteArray& what) {
        return std::any_of(asked.begin(), asked.end(),
                           [&](const Asked& a) { return a.what == what; });
    };
    if (has(key)) return true;
    // A list of codes this client may have already asks nothing new.
    if (sorted.size() > 1 && std::all_of(sorted.begin(), sorted.end(), has)) return true;
    const auto counted =
        std::count_if(asked.begin(), asked.end(), [](const Asked& a) { return a.counts; });
    if (counted >= codesPerMinute_) return false;
    asked.push_back({now, key, true});
    if (sorted.size() > 1)
        for (const QByteArray& c : sorted)
            if (!has(c)) asked.push_back({now, c, false});
    return true;
}

namespace
{
// "0100007F:1F90" of /proc/net/tcp, or the 32 hex digits of tcp6, as an
// address and a port.
bool ReadEndpoint(const QByteArray& text, QHostAddress* address, quint16* port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0) return false;
    const QByteArray hex = text.left(colon);
    bool ok = false;
    *port = static_cast<quint16>(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok) return false;
    if (hex.size() == 8) {
        const quint32 raw = hex.toUInt(&ok, 16);
        if (!ok) return false;
        // The kernel writes the address as a host-order word of network bytes.
        const quint32 ip = ((raw & 0xff) << 24) | ((raw & 0xff00) << 8) |
                           ((raw >> 8) & 0xff00) | (raw >> 24);
        *address = QHostAddress(ip);
        return true;
    }
    if (hex.size() != 32) return false;
    Q_IPV6ADDR six;
    for (int word = 0; word < 4; ++word) {
        const quint32 raw = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok) return false;
        for (int b = 0; b < 4; ++b)
            six[word * 4 + b] = static_cast<quint8>(raw >> (8 * b));
    }
    *address = QHostAddress(six);
    return true;
}
} // namespace

long LocalPeerUid(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local,
                  quint16 localPort)
{
#ifdef Q_OS_LINUX
    const QHostAddress p = Plain(peer), l = Plain(local);
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        f.readLine(); // the header
        while (!f.atEnd()) {
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            if (cols.size() < 8) continue;
            QHostAddress from, to;
            quint16 fromPort = 0, toPort = 0;
            // The peer's socket: its local end is the peer, its remote end us.
            if (!ReadEndpoint(cols[1], &from, &fromPort) || !ReadEndpoint(cols[2], &to, &toPort))
                continue;
            if (fromPort != peerPort || toPort != localPort || Plain(from) != p || Plain(to) != l)
                continue;
            bool ok = false;
            const long uid = cols[7].toLong(&ok);
            return ok ? uid : -1;
        }
    }
#else
    Q_UNUSED(peer);
    Q_UNUSED(peerPort);
    Q_UNUSED(local);
    Q_UNUSED(localPort);
#endif
    return -1;
}
} // namespace Portal
