#pragma once
// The quote portal over HTTP: pages and charts of the portal's form. By
// default it serves the demo's made-up quotes, with faults that tests can
// switch on; with a Service set it serves that one (the live sources).
#include "portal/Service.h"
#include "portal/Source.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib
{
class Server;
}

namespace Portal
{

struct Faults {
    int pageDelayMs = 0;            // wait before answering a page
    bool pageNeverFinishes = false; // send half a page, then nothing
    bool page404 = false;
    bool chart404 = false;
    bool chartNotPng = false;
    bool chartTruncated = false;
    QByteArray omitElement{};    // leave this element id out
    bool queryBeyond100 = false; // the chart's "?" lies past 100 characters
    bool noNameMarker = false;
    int padPageTo = 0; // pad each page to this many bytes
    int trickleMs = 0; // send the page one byte at a time, this far apart
    bool gzip = true;  // compress pages for clients that accept it
    int chartWidth = 545, chartHeight = 300;
    bool cutPageHalfway = false;  // drop the connection in the middle of a page
    bool cutChartHalfway = false; // drop the connection in the middle of a chart
    QByteArray chartBytes{};      // serve these bytes as the chart instead
    bool badGbkInPage = false;    // bytes that are no GBK character in the page
    bool pageSilent = false;      // accept the request and never answer
    int chartTrickleMs = 0;       // send the chart one byte at a time, this far apart
    bool endlessPage = false;     // a chunked page that never ends
    bool endlessChart = false;    // a chunked chart that never ends
    QByteArray chartEncoding{};   // Content-Encoding for chartBytes ("deflate")
    int nestDepth = 0;            // wrap the page's end in this many nested <div>s
    bool utf8WithBom = false;     // send the page in UTF-8 with a BOM, header saying gb2312
    bool utf8LateMeta = false;    // UTF-8 page, charset named only after 1024 bytes
};
// Equal faults; for tests that keep them in tables.
bool operator==(const Faults& a, const Faults& b);

class Server
{
public:
    Server();
    ~Server();
    // port 0 picks a free one. False when the port cannot be bound.
    bool Start(const QByteArray& host, int port);
    void Stop();
    int Port() const { return port_; }
    void SetFaults(const Faults& f);
    // Answers every page and chart from this service instead, asked on the
    // thread that called Start() (which must run a Qt event loop). The demo
    // and its faults are then out of play.
    void SetService(Service* service) { service_ = service; }
    Faults GetFaults() const;
    int PageHits() const { return pageHits_; }
    int ChartHits() const { return chartHits_; }
    // Chart bytes the portal served last (for byte-for-byte checks).
    QByteArray LastChart() const;

    QByteArray PageFor(const QByteArray& path, const QByteArray& hostHeader) const;

private:
    QByteArray CachedPage(const QByteArray& path, const QByteArray& hostHeader);

    std::unique_ptr<httplib::Server> http_;
    std::map<QByteArray, QByteArray> pages_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Faults faults_;
    QByteArray lastChart_;
    std::atomic<int> pageHits_{0}, chartHits_{0};
    std::atomic<bool> stopping_{false};
    Service* service_ = nullptr;
    QObject* home_ = nullptr; // lives on the thread that asks the service
};
} // namespace Portal
