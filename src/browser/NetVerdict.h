#pragma once
// Telling "the network is down" from "the other side answered badly", for
// the sources' answers and for the portal's own.
#include <QNetworkReply>

namespace Net
{
// A portal whose sources could none be reached answers 503 with this header,
// so that the program can say the network is down, not that the code is unknown.
inline constexpr char kUpstreamHeader[] = "X-Penwicket-Upstream";
inline constexpr char kUpstreamUnreachable[] = "unreachable";

// Errors of the connection itself: no name, refused, reset or dropped, timed
// out, a proxy that could not be reached. Not an answer, whatever it was.
inline bool NetworkLevel(QNetworkReply::NetworkError e)
{
    if (e == QNetworkReply::TooManyRedirectsError || e == QNetworkReply::InsecureRedirectError)
        return false;
    return (e >= 1 && e <= 99) || (e >= 101 && e <= 199);
}

// The reply of a finished transfer says the network is down: the portal was
// not reached, or it says that none of its sources was.
inline bool SaysNetworkDown(const QNetworkReply& r)
{
    const int status = r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 503) return r.rawHeader(kUpstreamHeader).trimmed() == kUpstreamUnreachable;
    return status == 0 && NetworkLevel(r.error());
}
} // namespace Net
