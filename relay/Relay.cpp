#include "Relay.h"

#include "browser/NetVerdict.h"
#include "platform/Acceptor.h"
#include "HttpHead.h"
#include "portal/PageForm.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <cstring>
#include <memory>

namespace Portal
{
struct Relay::Conn {
    QTcpSocket* socket = nullptr;
    QByteArray buf;
    // One deadline at a time, named for the phase it ends: the head coming
    // in, the service's answer, a kept-alive connection with nothing asked,
    // answers the client does not read. due: when, on Now()'s clock (0:
    // none); the relay's one timer looks at every connection's.
    Relay::Deadline deadline = Relay::Deadline::None;
    qint64 due = 0;
    bool busy = false;    // the service is answering this connection's request
    bool closing = false; // refused or done: what still comes is thrown away
    bool inHead = false;  // a request head has begun and is not whole yet
    HeadFrame frame;      // where the head being read ends
    bool keepAlive = true;
    bool stalled = false; // its unread answers are over the cap: no more requests read
    qint64 bodyLeft = 0;  // body bytes of the last request still to throw away
    qint64 since = 0;     // when it was accepted
    long peerUid = -2;    // the local user at the other end; -2: not looked up yet
};

namespace
{
qint64 Now()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

const char* StatusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 502:
        return "Bad Gateway";
    case 504:
        return "Gateway Timeout";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

// If-None-Match: "*" or a list of tags, weak ones compared weakly (RFC 9110).
bool Matches(const QByteArray& ifNoneMatch, const QByteArray& etag)
{
    if (ifNoneMatch.trimmed() == "*") return true;
    for (QByteArray tag : ifNoneMatch.split(',')) {
        tag = tag.trimmed();
        if (tag.startsWith("W/")) tag = tag.mid(2);
        if (tag == etag) return true;
    }
    return false;
}

const QByteArray kCacheable = "public, max-age=5";
const QByteArray kNoStore = "no-store";

// A host name, an IPv4 or a bracketed IPv6 address, and a port: nothing that
// could leave an attribute or a tag when written into a page.
bool PlainHost(const QByteArray& host)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9.\\-\\[\\]:]{1,255}$"));
    return ok.match(QString::fromLatin1(host)).hasMatch();
}
} // namespace

Relay::Relay(Service& service, const Limits& limits, QObject* parent)
    : QObject(parent), service_(service), limits_(limits), clients_(limits.codesPerMinute),
      server_(new QTcpServer(this)), sweep_(new QTimer(this))
{
    sweep_->setSingleShot(true);
    connect(sweep_, &QTimer::timeout, this, &Relay::Sweep);
    trim_ = new QTimer(this);
    trim_->setSingleShot(true);
    trim_->setInterval(1000);
    connect(trim_, &QTimer::timeout, this, [this] {
#ifdef __GLIBC__
        if (conns_.isEmpty()) malloc_trim(0);
#endif
    });
    log_ = [](const QByteArray& line) {
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    };
}

Relay::~Relay()
{
    qDeleteAll(dying_);
    for (Conn* c : std::as_const(conns_)) {
        c->socket->disconnect(this);
        delete c;
    }
}

bool Relay::Listen(const QHostAddress& address, quint16 port)
{
    server_->setMaxPendingConnections(1024);
    if (!server_->listen(address, port)) return false;
    new Acceptor(
        server_, [this](QTcpSocket* s) { Take(s); },
        [this](const QByteArray& why) {
            const qint64 now = Now();
            if (acceptErrorLogged_ < 0 || now - acceptErrorLogged_ >= 60000) {
                acceptErrorLogged_ = now;
                log_("accept failed: " + why + " (" + QByteArray::number(conns_.size()) +
                     " connections); the oldest idle one is closed");
            }
            return DropOldestIdle();
        },
        this);
    return true;
}

quint16 Relay::Port() const
{
    return server_->serverPort();
}

void Relay::Take(QTcpSocket* s)
{
    if (conns_.size() >= limits_.maxConnections && !DropOldestIdle()) {
        Log(s->peerAddress(), "too many connections");
        s->abort();
        s->deleteLater();
        return;
    }
    Adopt(s);
}

bool Relay::DropOldestIdle()
{
    Conn* oldest = nullptr;
    for (Conn* c : std::as_const(conns_))
        if (!c->busy && !c->inHead && !c->closing && (!oldest || c->since < oldest->since))
            oldest = c;
    if (!oldest) return false;
    Drop(oldest);
    return true;
}

void Relay::Adopt(QTcpSocket* s)
{
    auto* c = new Conn;
    c->socket = s;
    c->since = Now();
    s->setReadBufferSize(64 * 1024);
    conns_.insert(s, c);
    // A stalled connection reads again once its answers have drained.
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
        Conn* conn = conns_.value(s);
        if (!conn || !conn->stalled || s->bytesToWrite() > limits_.unsentBytes / 2) return;
        conn->stalled = false;
        Arm(conn, Deadline::Idle);
        Read(conn);
    });
    Arm(c, Deadline::Idle);
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
        if (Conn* conn = conns_.value(s)) Read(conn);
    });
    // Queued: a write that finds the client gone (the flush after each
    // answer) must not free the connection under the code that wrote.
    connect(
        s, &QTcpSocket::disconnected, this,
        [this, s] {
            if (Conn* conn = conns_.value(s)) Drop(conn);
        },
        Qt::QueuedConnection);
    if (s->bytesAvailable() > 0) Read(c);
}

void Relay::Arm(Conn* c, Deadline d)
{
    // No timer per connection: Qt keeps its timers sorted, and restarting
    // thousands of them three times a request costs more than the answers.
    // The one timer wakes at the earliest deadline it knows of; a deadline
    // later than that is found when it wakes.
    c->deadline = d;
    int ms = 0;
    switch (d) {
    case Deadline::None:
        c->due = 0;
        return;
    case Deadline::Head:
        ms = limits_.headMs;
        break;
    case Deadline::Answer:
        ms = limits_.answerMs;
        break;
    case Deadline::Idle:
        ms = limits_.idleMs;
        break;
    case Deadline::Unsent:
        ms = limits_.stallMs;
        break;
    }
    c->due = Now() + ms;
    if (!sweeping_ && (!sweep_->isActive() || c->due < wakeAt_)) WakeAt(c->due);
}

void Relay::WakeAt(qint64 at)
{
    wakeAt_ = at;
    sweep_->start(static_cast<int>(std::clamp<qint64>(at - Now(), 0, 24 * 3600 * 1000)));
}

void Relay::Sweep()
{
    const qint64 now = Now();
    QList<QTcpSocket*> expired;
    for (auto it = conns_.constBegin(); it != conns_.constEnd(); ++it)
        if (it.value()->due && it.value()->due <= now) expired << it.key();
    sweeping_ = true;
    for (QTcpSocket* s : std::as_const(expired))
        if (Conn* c = conns_.value(s); c && c->due && c->due <= now) Expired(c);
    sweeping_ = false;
    qint64 next = 0;
    for (const Conn* c : std::as_const(conns_))
        if (c->due && (!next || c->due < next)) next = c->due;
    if (next) WakeAt(next);
}

void Relay::Expired(Conn* c)
{
    if (!c->closing) {
        if (c->deadline == Deadline::Head) return Refuse(c, 408, "request head too slow");
        if (c->deadline == Deadline::Answer) return Refuse(c, 504, "answer too slow");
    }
    if (c->deadline == Deadline::Unsent) Log(c->socket->peerAddress(), "answers not read");
    Drop(c);
}

void Relay::Drop(Conn* c)
{
    conns_.remove(c->socket);
    c->due = 0;
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
    // The last connection of a burst gone: the heap the burst took goes
    // back to the system (glibc keeps freed memory otherwise: ~100 MB after
    // rounds of 2,000 connections, 23 MB after the trim).
    if (conns_.isEmpty()) trim_->start();
    // Freed once control is back in the loop: a connection may go from
    // inside its own timer's signal.
    dying_.append(c);
    if (dying_.size() == 1)
        QMetaObject::invokeMethod(
            this,
            [this] {
                qDeleteAll(dying_);
                dying_.clear();
            },
            Qt::QueuedConnection);
}

void Relay::Read(Conn* c)
{
    if (c->closing) {
        c->socket->readAll(); // thrown away: the answer is on its way out
        return;
    }
    while (!c->busy) {
        // Backpressure: a client that does not read its answers gets no more
        // of its requests read (the kernel's window then stops it), and is
        // let go when it stays so for longer than a stall may last.
        if (c->socket->bytesToWrite() > limits_.unsentBytes) {
            if (!c->stalled) {
                c->stalled = true;
                Arm(c, Deadline::Unsent);
            }
            return;
        }
        // As much as has come, up to the head's cap: a read of what is not
        // there would allocate the whole cap for each byte that trickles in.
        if (const qint64 room = limits_.headBytes + 4 - c->buf.size(); room > 0)
            c->buf += c->socket->read(std::min(room, c->socket->bytesAvailable()));
        if (c->bodyLeft > 0) {
            const qint64 n = std::min<qint64>(c->bodyLeft, c->buf.size());
            c->buf.remove(0, n);
            c->bodyLeft -= n;
            if (c->bodyLeft > 0) {
                if (c->socket->bytesAvailable() > 0) continue;
                return;
            }
        }
        if (c->buf.isEmpty()) return;
        if (!c->inHead) {
            // Time for the whole head starts with its first byte and is not
            // renewed by more bytes: a client that trickles is cut off.
            c->inHead = true;
            Arm(c, Deadline::Head);
        }
        const HeadFrame::State state = c->frame.Scan(c->buf);
        if (state == HeadFrame::State::Refused)
            return Refuse(c, c->frame.Status(),
                          c->frame.Status() == 505 ? "HTTP version not supported"
                                                   : "not an HTTP request");
        const qsizetype end = state == HeadFrame::State::Whole ? c->frame.End() : -1;
        const qsizetype next = c->frame.Next();
        if (end < 0) {
            if (c->buf.size() > limits_.headBytes) return Refuse(c, 431, "request head too large");
            if (c->socket->bytesAvailable() > 0) continue;
            return;
        }
        if (next > limits_.headBytes) return Refuse(c, 431, "request head too large");
        const QByteArray head = c->buf.left(end);
        c->buf.remove(0, next);
        c->inHead = false;
        c->frame.Reset();
        Arm(c, Deadline::None);
        Handle(c, head);
        if (c->closing) return;
    }
}

void Relay::Handle(Conn* c, const QByteArray& head)
{
    HttpLimits limits;
    limits.targetBytes = limits_.targetBytes;
    limits.bodyBytes = limits_.bodyBytes;
    const HttpHead h = ParseHttpHead(head, limits);
    if (h.status != 0) return Refuse(c, h.status, h.why);
    QByteArray host = h.host;
    // An absolute-form target names the host itself; only ours is served.
    if (!h.authority.isEmpty()) {
        if (!host.isEmpty() && h.authority.toLower() != host.toLower())
            return Refuse(c, 400, "absolute target for another host");
        host = h.authority;
    }
    const QByteArray method = h.method, target = h.target;
    const QByteArray ifNoneMatch = h.ifNoneMatch, forwardedFor = h.forwardedFor;
    c->bodyLeft = h.contentLength;
    c->keepAlive = h.keepAlive;
    // The page names its chart host from the Host header: only a plain one.
    if (!PlainHost(host))
        host = server_->serverAddress().toString().toLatin1() + ':' +
               QByteArray::number(server_->serverPort());

    const QByteArray path = QByteArray::fromPercentEncoding(target);
    const bool headOnly = method == "HEAD";
    if (path == "/healthz" || path.startsWith("/healthz?")) {
        if (!health_) {
            Send(c, {404, "text/plain", "not found\n"}, headOnly, QByteArray(), false);
        } else {
            auto [status, body] = health_();
            Send(c, {status, "application/json", std::move(body)}, headOnly, QByteArray(), false);
        }
        return;
    }
    auto clientOf = [this, c, &forwardedFor] {
        const QHostAddress peer = c->socket->peerAddress();
        // Whose the connection is, asked of the system only when it matters.
        if (c->peerUid == -2)
            c->peerUid = !forwardedFor.isEmpty() && clients_.ProxyUserSet() && peer.isLoopback()
                             ? LocalPeerUid(peer, c->socket->peerPort(),
                                            c->socket->localAddress(), c->socket->localPort())
                             : -1;
        return clients_.ClientOf(peer, forwardedFor, c->peerUid);
    };
    if (const auto t = ParsePath(path); t && t->market != "zs") {
        const QHostAddress client = clientOf();
        if (!clients_.CodeAllowed(client, t->market + t->code))
            return Refuse(c, 429, "too many new codes", client);
    }
    // A new list counts as one new code, and its codes are the client's
    // after it: the list the program asks every 5 s is asked again freely.
    // What a list costs upstream the sources' own budget caps, for every
    // client together.
    if (path.startsWith("/list.html?")) {
        // The program asks its list every 5 s: its codes are read once.
        auto it = listSymbols_.constFind(path);
        if (it == listSymbols_.constEnd()) {
            std::optional<QList<QByteArray>> symbols;
            if (const auto codes = ParseListPath(path)) {
                symbols.emplace();
                for (const QByteArray& code : *codes) {
                    const auto t = TargetOf(code);
                    *symbols << (t ? t->market + t->code : code);
                }
                std::sort(symbols->begin(), symbols->end());
            }
            if (listSymbols_.size() >= 1024) listSymbols_.clear();
            it = listSymbols_.insert(path, symbols);
        }
        if (*it && !clients_.ListAllowed(clientOf(), **it))
            return Refuse(c, 429, "too many new codes", clientOf());
    }
    c->busy = true;
    Arm(c, Deadline::Answer);
    QPointer<QTcpSocket> guard(c->socket);
    // An answer the service has at hand comes back inside this call: Read's
    // own loop then goes on to the next request. Reading from here would go
    // one call deeper for every request a client sends in one go, until
    // the stack runs out.
    auto inCall = std::make_shared<bool>(true);
    service_.Answer(path, host, [this, guard, headOnly, ifNoneMatch, inCall](Response r) {
        if (!guard) return;
        Conn* conn = conns_.value(guard.data());
        if (!conn || conn->closing) return; // refused meanwhile: too slow
        conn->busy = false;
        Send(conn, std::move(r), headOnly, ifNoneMatch, true);
        if (!*inCall && !conn->closing &&
            (!conn->buf.isEmpty() || conn->socket->bytesAvailable() > 0))
            Read(conn);
    });
    *inCall = false;
}

void Relay::Send(Conn* c, Response r, bool headOnly, const QByteArray& ifNoneMatch, bool cacheable)
{
    QList<QPair<QByteArray, QByteArray>> extra;
    if (r.upstreamDown)
        extra.append(
            qMakePair(QByteArray(Net::kUpstreamHeader), QByteArray(Net::kUpstreamUnreachable)));
    if (r.retryAfterS > 0)
        extra.append(qMakePair(QByteArray("Retry-After"), QByteArray::number(r.retryAfterS)));
    if (cacheable && r.status == 200) { // anything else is no-store (Reply)
        // Made once with the page or chart it belongs to, where the service can.
        const QByteArray etag = r.etag.isEmpty() ? ETagOf(r.body) : r.etag;
        extra.append({"Cache-Control", kCacheable});
        extra.append({"ETag", etag});
        if (!ifNoneMatch.isEmpty() && Matches(ifNoneMatch, etag)) {
            r.status = 304;
            r.body.clear();
        }
    }
    if (headOnly && r.status != 304) {
        // The length of what GET would send, and no body.
        extra.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(r.body.size())));
        r.body.clear();
    }
    Reply(c, r.status, r.contentType, r.body, extra);
    if (!c->keepAlive) {
        c->closing = true;
        c->socket->disconnectFromHost();
        return;
    }
    if (!c->stalled) Arm(c, Deadline::Idle);
}

void Relay::Reply(Conn* c, int status, const QByteArray& type, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    // A 304 has no body and describes none: no type, no length.
    if (status != 304)
        out += "Content-Type: " + (type.isEmpty() ? QByteArray("text/plain") : type) + "\r\n";
    bool length = status == 304, cache = false;
    for (const auto& [k, v] : headers) {
        out += k + ": " + v + "\r\n";
        length = length || k == "Content-Length";
        cache = cache || k == "Cache-Control";
    }
    if (!length) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!cache) out += "Cache-Control: " + kNoStore + "\r\n";
    out += c->keepAlive && !c->closing ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    c->socket->write(out + body);
    // Out now, not at the next turn of the loop: a client that has shut its
    // sending side (half-close) would have its connection closed by then, the
    // answer with it, when the loop reads the end of its requests.
    c->socket->flush();
}

void Relay::Refuse(Conn* c, int status, const char* reason, const QHostAddress& client)
{
    Log(client.isNull() ? c->socket->peerAddress() : client, reason);
    c->closing = true;
    c->busy = false;
    c->buf.clear();
    Reply(c, status, "text/plain", QByteArray(reason) + '\n');
    // Only our side is closed, once the answer is out: closing the socket
    // while the client still sends (a body we refused) would reset the
    // connection, and a reset can throw the answer away before the client
    // reads it. What still comes is read and dropped (Read), until the
    // client closes or the timer below cuts it off.
    QPointer<QTcpSocket> guard(c->socket);
    auto shutWrite = [guard] {
        if (guard && guard->bytesToWrite() == 0 && guard->socketDescriptor() >= 0)
            ShutWrite(guard->socketDescriptor());
    };
    c->socket->flush();
    if (c->socket->bytesToWrite() == 0)
        shutWrite();
    else
        connect(c->socket, &QTcpSocket::bytesWritten, this, shutWrite);
    // A client that keeps sending gets its connection cut soon after.
    QTimer::singleShot(2000, this, [this, guard] {
        if (guard)
            if (Conn* conn = conns_.value(guard.data())) Drop(conn);
    });
}

void Relay::Log(const QHostAddress& client, const char* reason)
{
    const QString key = client.toString() + QLatin1Char(' ') + QLatin1String(reason);
    const qint64 now = Now();
    if (auto it = logged_.constFind(key); it != logged_.constEnd() && now - *it < 60000) return;
    if (logged_.size() > 10000) logged_.clear();
    logged_.insert(key, now);
    log_("refused " + client.toString().toLatin1() + ": " + reason);
}
} // namespace Portal
