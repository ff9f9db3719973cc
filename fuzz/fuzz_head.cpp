// The relay's request-head parser: any bytes give a head it takes or a
// refusal, never both halves of one. A head it takes has a GET or HEAD, an
// origin-form target without control characters, HTTP/1.0 or 1.1; and the
// same head read with bare LF or with CR LF line ends is read the same way.
// Its framing finds the same end, or the same refusal, whether the bytes
// come all at once or in pieces (of the sizes the first byte gives).
#include "HttpHead.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Portal::HttpHead h = Portal::ParseHttpHead(head);
    if (h.status == 0) {
        if (h.method != "GET" && h.method != "HEAD") std::abort();
        if (!h.target.startsWith('/') || (h.minor != 0 && h.minor != 1)) std::abort();
        for (char c : QByteArray::fromPercentEncoding(h.target))
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        if (h.contentLength < 0) std::abort();
    } else if (h.status < 400 || h.status > 505) {
        std::abort();
    }
    {
        Portal::HeadFrame whole, pieces;
        const Portal::HeadFrame::State all = whole.Scan(head);
        const int step = size > 0 ? 1 + data[0] % 7 : 1;
        QByteArray buf;
        Portal::HeadFrame::State got = Portal::HeadFrame::State::More;
        for (qsizetype at = 0; at < head.size() && got == Portal::HeadFrame::State::More;
             at += step) {
            buf += head.mid(at, step);
            got = pieces.Scan(buf);
        }
        if (head.isEmpty()) got = pieces.Scan(buf);
        if (got != all) std::abort();
        if (all == Portal::HeadFrame::State::Whole &&
            (pieces.End() != whole.End() || pieces.Next() != whole.Next() ||
             whole.Next() > head.size()))
            std::abort();
        if (all == Portal::HeadFrame::State::Refused && pieces.Status() != whole.Status())
            std::abort();
    }
    if (!head.contains('\r')) {
        QByteArray crlf = head;
        crlf.replace("\n", "\r\n");
        const Portal::HttpHead k = Portal::ParseHttpHead(crlf);
        if (k.status != h.status || k.target != h.target || k.host != h.host ||
            k.keepAlive != h.keepAlive)
            std::abort();
    }
    return 0;
}
