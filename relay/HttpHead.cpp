#include "HttpHead.h"

#include <QList>

namespace Portal
{
namespace
{
HttpHead Refused(int status, const char* why)
{
    HttpHead h;
    h.status = status;
    h.why = why;
    return h;
}

// RFC 9110's token characters.
bool TokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (char t : QByteArrayView("!#$%&'*+-.^_`|~"))
        if (c == t) return true;
    return false;
}

bool Token(const QByteArray& s)
{
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!TokenChar(c)) return false;
    return true;
}

// A field value: visible characters, blanks and tabs, obs-text; no control
// character (NUL, CR, ...) anywhere.
bool FieldValue(const QByteArray& v)
{
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

// A request target: visible ASCII only, and what it decodes to holds no
// control character either ("%00" is no path).
bool TargetChars(const QByteArray& t)
{
    for (char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    for (char ch : QByteArray::fromPercentEncoding(t)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

QByteArray Trimmed(const QByteArray& v) // optional white space: blanks and tabs only
{
    qsizetype a = 0, b = v.size();
    while (a < b && (v[a] == ' ' || v[a] == '\t'))
        ++a;
    while (b > a && (v[b - 1] == ' ' || v[b - 1] == '\t'))
        --b;
    return v.mid(a, b - a);
}

// The lines of a head: CR LF or a bare LF ends each; a CR anywhere else is
// no line end a proxy would agree on.
bool SplitLines(const QByteArray& head, QList<QByteArray>& lines)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\r') {
            if (i + 1 >= head.size() || head[i + 1] != '\n') return false;
            lines << head.mid(start, i - start);
            start = ++i + 1;
        } else if (head[i] == '\n') {
            lines << head.mid(start, i - start);
            start = i + 1;
        }
    }
    if (start < head.size()) lines << head.mid(start);
    return true;
}

// "HTTP/1.1" -> 1, "HTTP/1.0" -> 0; -1 for another version, -2 for no version.
int Minor(const QByteArray& v)
{
    if (v.size() != 8 || !v.startsWith("HTTP/") || v[6] != '.' || v[5] < '0' || v[5] > '9' ||
        v[7] < '0' || v[7] > '9')
        return -2;
    if (v[5] != '1' || (v[7] != '0' && v[7] != '1')) return -1;
    return v[7] - '0';
}
} // namespace

int CheckRequestLine(const QByteArray& line)
{
    QByteArray l = line;
    if (l.endsWith('\r')) l.chop(1);
    const QList<QByteArray> parts = l.split(' ');
    if (parts.size() != 3 || !Token(parts[0]) || parts[1].isEmpty()) return 400;
    const int minor = Minor(parts[2]);
    if (minor == -2) return 400;
    if (minor == -1) return 505;
    return 0;
}

HttpHead ParseHttpHead(const QByteArray& head, const HttpLimits& limits)
{
    QList<QByteArray> lines;
    if (!SplitLines(head, lines)) return Refused(400, "bare CR in the request head");
    if (lines.isEmpty()) return Refused(400, "not an HTTP request");
    // The request line: method SP target SP version, nothing more or less.
    const QList<QByteArray> request = lines[0].split(' ');
    if (request.size() != 3 || !Token(request[0]) || request[1].isEmpty())
        return Refused(400, "not an HTTP request");
    HttpHead h;
    h.method = request[0];
    const int minor = Minor(request[2]);
    if (minor == -2) return Refused(400, "not an HTTP request");
    if (minor == -1) return Refused(505, "HTTP version not supported");
    h.minor = minor;
    QByteArray target = request[1];
    if (target.size() > limits.targetBytes) return Refused(414, "request target too long");
    if (!TargetChars(target)) return Refused(400, "bad request target");

    int hosts = 0, lengths = 0;
    bool chunkedOrCoded = false;
    QList<QByteArray> connection;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue; // a trailing line end
        if (line[0] == ' ' || line[0] == '\t') return Refused(400, "folded header line");
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return Refused(400, "bad header line");
        const QByteArray name = line.left(colon).toLower();
        if (!Token(name)) return Refused(400, "bad header name"); // a blank before ':' too
        const QByteArray value = Trimmed(line.mid(colon + 1));
        if (!FieldValue(value)) return Refused(400, "control character in a header");
        if (name == "host") {
            ++hosts;
            h.host = value;
        } else if (name == "content-length") {
            ++lengths;
            bool digits = !value.isEmpty();
            for (char c : value)
                digits = digits && c >= '0' && c <= '9';
            if (!digits || value.size() > 18) return Refused(400, "bad Content-Length");
            h.contentLength = value.toLongLong();
        } else if (name == "transfer-encoding") {
            chunkedOrCoded = true;
        } else if (name == "connection") {
            for (const QByteArray& t : value.split(','))
                connection << Trimmed(t).toLower();
        } else if (name == "if-none-match") {
            h.ifNoneMatch = value;
        } else if (name == "x-forwarded-for") {
            // Several lines are one list, in order.
            h.forwardedFor += (h.forwardedFor.isEmpty() ? "" : ",") + value;
        }
    }
    if (lengths > 1) return Refused(400, "more than one Content-Length");
    // A body in a coding the relay does not read: with a length as well it is
    // a request two parsers could split differently.
    if (chunkedOrCoded && lengths > 0) return Refused(400, "Transfer-Encoding and Content-Length");
    if (chunkedOrCoded) return Refused(501, "Transfer-Encoding not supported");
    if (h.contentLength > limits.bodyBytes) return Refused(413, "request body too large");
    if (h.method != "GET" && h.method != "HEAD") return Refused(405, "method not allowed");
    if (hosts > 1) return Refused(400, "more than one Host");
    if (hosts == 0 && h.minor == 1) return Refused(400, "no Host");
    // The absolute form, as a proxy may send it: its authority stands in for Host.
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype from = target.indexOf("//") + 2;
        qsizetype slash = target.indexOf('/', from);
        if (slash < 0) slash = target.size();
        h.authority = target.mid(from, slash - from);
        if (h.authority.isEmpty() || h.authority.contains('@'))
            return Refused(400, "bad request target");
        target = slash < target.size() ? target.mid(slash) : QByteArray("/");
    }
    if (!target.startsWith('/')) return Refused(400, "bad request target");
    h.target = target;
    const bool close = connection.contains("close");
    h.keepAlive = h.minor == 1 ? !close : connection.contains("keep-alive") && !close;
    return h;
}
HeadFrame::State HeadFrame::Scan(const QByteArray& buf)
{
    if (status_ != 0) return State::Refused;
    if (end_ >= 0) return State::Whole;
    qsizetype i = buf.indexOf('\n', from_);
    for (; i >= 0; i = buf.indexOf('\n', i + 1)) {
        if (!lineJudged_) {
            lineJudged_ = true;
            if ((status_ = CheckRequestLine(buf.left(i))) != 0) return State::Refused;
        }
        const qsizetype size = buf.size();
        if (i + 1 >= size || (buf[i + 1] == '\r' && i + 2 >= size))
            break; // this line feed is looked at again with more bytes
        if (buf[i + 1] == '\n') {
            end_ = i + 1, next_ = i + 2;
            return State::Whole;
        }
        if (buf[i + 1] == '\r' && buf[i + 2] == '\n') {
            end_ = i + 1, next_ = i + 3;
            return State::Whole;
        }
    }
    from_ = i >= 0 ? i : buf.size();
    return State::More;
}
} // namespace Portal
