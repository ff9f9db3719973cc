#pragma once
// A request head as a strict HTTP/1.1 server reads it (RFC 9112), without a
// socket: where it ends in bytes that come in pieces, then what it says. The
// relay feeds it what a connection brings, a fuzz target feeds it anything.
// A head it takes is one that no proxy in front can read differently;
// anything else is refused with the status to answer.
#include <QByteArray>

namespace Portal
{
struct HttpHead {
    int status = 0;       // 0: taken; else the status to refuse it with
    const char* why = ""; // the refusal's reason, for the log and the body
    QByteArray method;    // "GET" or "HEAD"
    QByteArray target;    // origin form: "/..." (an absolute-form target is cut to it)
    QByteArray authority; // the absolute form's host and port, when it had one
    int minor = 1;        // HTTP/1.0 or HTTP/1.1
    QByteArray host;      // the one Host header, or empty
    bool keepAlive = true;
    qint64 contentLength = 0;
    QByteArray ifNoneMatch;
    QByteArray forwardedFor; // every X-Forwarded-For line, joined with ","
};

struct HttpLimits {
    int targetBytes = 2048;
    qint64 bodyBytes = 64 * 1024;
};

// The head without its blank line: the request line and the header lines,
// each ended by CR LF or a bare LF (the last one may lack it).
HttpHead ParseHttpHead(const QByteArray& head, const HttpLimits& limits = {});
// The request line alone, as soon as it is whole: 0 while it may still be a
// request, else the status to refuse it with at once (HTTP/0.9, a request
// line that is none), so that nobody waits for a blank line that never comes.
int CheckRequestLine(const QByteArray& line);

// Where a head ends (the blank line after CR LF or a bare LF) in a buffer
// that grows as bytes come: each Scan looks only at what the last one had
// not decided, so a head that comes a byte at a time costs its length, not
// its length times its lines. The request line is judged as soon as it is
// whole, so that an HTTP/0.9 line or no request line at all is answered at
// once rather than when the head's time runs out.
class HeadFrame
{
public:
    enum class State { More, Whole, Refused };
    // buf: what has come of this head so far, and perhaps more after it.
    State Scan(const QByteArray& buf);
    // Refused: the status to answer.
    int Status() const { return status_; }
    // Whole: the head is buf.left(End()), the next request begins at Next().
    qsizetype End() const { return end_; }
    qsizetype Next() const { return next_; }
    // For the next head, once this one's bytes are taken from the buffer.
    void Reset() { *this = HeadFrame(); }

private:
    qsizetype from_ = 0; // every line feed before it ends no head
    bool lineJudged_ = false;
    int status_ = 0;
    qsizetype end_ = -1, next_ = -1;
};
} // namespace Portal
