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
    int status = 404;
    QByteArray contentType;
    QByteArray body;
    // 503 because no source could be reached: sent with kUpstreamHeader.
    bool upstreamDown = false;
};

class Service
{
public:
    explicit Service(Source& source) : source_(source) {}
    // done is called once, at once or later on the caller's thread. host: the
    // host (and port) the pages' chart addresses name, the one asked.
    void Answer(const QByteArray& path, const QByteArray& host, std::function<void(Response)> done);
    // Charts kept drawn.
    int DrawnCount() const { return static_cast<int>(drawn_.size()); }

private:
    // The same data draws the same picture: charts are kept by what they show.
    QByteArray Drawn(quint64 key, const std::function<QByteArray()>& draw);

    Source& source_;
    QHash<quint64, QByteArray> drawn_;
};
} // namespace Portal
