#pragma once
// A request head as a strict HTTP/1.1 server reads it (RFC 9112), without a
// socket: the relay feeds it the bytes up to the blank line, a fuzz target
// feeds it anything. A head it takes is one that no proxy in front can read
// differently; anything else is refused with the status to answer.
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
} // namespace Portal
