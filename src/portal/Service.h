#pragma once
// The portal itself: answers a page or chart path from a source, in the
// portal's page form. The built-in portal and penwicket-portal both use it.
#include "portal/PageForm.h"
#include "portal/Source.h"

#include <QByteArray>
#include <QHash>

#include <functional>

namespace Portal
{
struct Response {
    Response() = default;
    Response(int s, QByteArray type, QByteArray b, bool down = false)
        : status(s), contentType(std::move(type)), body(std::move(b)), upstreamDown(down)
    {
    }
    int status = 404;
    QByteArray contentType;
    QByteArray body;
    // 503 because no source could be reached: sent with kUpstreamHeader.
    bool upstreamDown = false;
    // A strong validator of the body when the service has one at hand (it
    // made it once with the body); empty: whoever needs one computes it.
    QByteArray etag;
    // Seconds until the sources may be asked again (a Retry-After), 0: none.
    int retryAfterS = 0;
};
// The strong validator of a body: 128 bits of its SHA-256, quoted.
QByteArray ETagOf(const QByteArray& body);

class Service
{
public:
    explicit Service(Source& source) : source_(source) {}
    // done is called once, at once or later on the caller's thread. host: the
    // host (and port) the pages' chart addresses name, the one asked.
    void Answer(const QByteArray& path, const QByteArray& host, std::function<void(Response)> done);
    // Charts kept drawn.
    int DrawnCount() const { return static_cast<int>(drawn_.size()); }
    // Charts drawn at the size their address asks ("w", "h", "x"): only for
    // the program's own portal, which one screen asks. A portal that many
    // clients share draws the standard size, once for them all.
    void SetSizedCharts(bool on) { sizedCharts_ = on; }
    // The clock whose Beijing date the pages carry; the machine's unless set.
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    struct Made {
        QByteArray body, etag;
    };
    // The same data draws the same picture, and writes the same page:
    // charts and pages are kept by what they show, with their validator.
    Made Drawn(quint64 key, const std::function<QByteArray()>& draw);
    Made Written(quint64 key, const std::function<QByteArray()>& write);
    // A list page: every code's figures.
    void AnswerList(const QList<QByteArray>& codes, const QByteArray& path,
                    std::function<void(Response)> done);
    // A stock page: the figures of asked, or of instead when no source
    // knows asked.
    void AnswerPage(const Target& t, const Symbol& asked, const std::optional<Symbol>& instead,
                    const QByteArray& path, const QByteArray& host, int day,
                    std::function<void(Response)> done);

    Source& source_;
    QHash<quint64, Made> drawn_, written_;
    // Lists whose every figure is kept by the source: answered as they are
    // until the first of those figures would be asked anew.
    struct KeptList {
        Response answer;
        qint64 until = 0; // on the source's clock
    };
    QHash<QByteArray, KeptList> lists_;
    bool sizedCharts_ = false;
    std::function<QDateTime()> now_;
};
} // namespace Portal
