/*
 * Runs an HTTP server on its own thread that answers with stock pages and chart pictures. Start
 * picks one of two modes: with a service set, requests are handed to it on the starting thread;
 * otherwise pages and charts are made here from demo data and can be spoilt on purpose by the
 * current faults. Handlers run on httplib's threads, so the faults, the page cache and the last
 * chart are shared under one mutex. Long answers watch the stopping flag, which lets Stop end them
 * and join the thread.
 */
#include "Portal.h"

#include "browser/NetVerdict.h"
#include "text/Codec.h"

#include <QDate>
#include <QThread>

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <tuple>

namespace Portal
{
// Compares through tuples of references, so nothing is copied. A field counts only if it is listed
// in the tie; a new fault has to be added there or two differing sets will compare equal.
bool operator==(const Faults& a, const Faults& b)
{
    auto tie = [](const Faults& f) {
        return std::tie(f.pageDelayMs, f.pageNeverFinishes, f.page404, f.chart404, f.chartNotPng,
                        f.chartTruncated, f.omitElement, f.queryBeyond100, f.noNameMarker,
                        f.padPageTo, f.trickleMs, f.gzip, f.chartWidth, f.chartHeight,
                        f.cutPageHalfway, f.cutChartHalfway, f.chartBytes, f.badGbkInPage,
                        f.pageSilent, f.chartTrickleMs, f.endlessPage, f.endlessChart,
                        f.chartEncoding, f.nestDepth, f.utf8WithBom, f.utf8LateMeta);
    };
    return tie(a) == tie(b);
}

Server::Server() = default;

// A std::thread destroyed while still joinable ends the program, so the thread has to be joined
// first.
Server::~Server()
{
    Stop();
}

void Server::SetFaults(const Faults& f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = f;
    pages_.clear(); // pages depend on the faults
}

// Returns a copy, so a handler that takes it once works with one consistent set even if SetFaults
// runs meanwhile.
Faults Server::GetFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

// The last chart drawn from demo data, after any truncation. Answers made from fixed bytes,
// endless data or an error do not change it.
QByteArray Server::LastChart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastChart_;
}

// Builds the page afresh, then applies the faults in a fixed order to its GBK bytes. Empty means
// the path names no page, which the handler turns into a 404.
QByteArray Server::PageFor(const QByteArray& path, const QByteArray& hostHeader) const
{
    const Faults f = GetFaults();
    const std::optional<Target> t = ParsePath(path);
    if (!t || t->resource != Resource::Page) return QByteArray();
    const int day = Today();
    const bool index = t->market == "zs";
    const QuoteFigures q = DemoQuote(t->code, day);
    // Index pages, codes that are not six long and 000000 are written without figures.
    const bool known = t->code.size() == 6 && t->code != "000000" && !index;
    const QString indexName =
        t->code == "000001" ? QStringLiteral("上证指数") : QStringLiteral("深证成指");
    QByteArray bytes = WritePage(*t, known ? &q : nullptr, indexName, hostHeader, day);
    // Faults change the page the library wrote.
    if (!f.omitElement.isEmpty()) {
        // Cuts the whole table row, from its opening tag through the 6 bytes of the closing tag
        // and newline. A label that is not on the page changes nothing.
        const qsizetype a = bytes.indexOf("<tr><th>" + f.omitElement + "</th>");
        if (a >= 0) bytes.remove(a, bytes.indexOf("</tr>\n", a) + 6 - a);
    }
    // The page is GBK at this point, so the phrase must be converted before its bytes can match.
    if (f.noNameMarker) bytes.replace(Codec::ToGbk(QStringLiteral("网友调查")), "");
    if (f.queryBeyond100) {
        const QByteArray pad = "/charts/archive/2026/very/long/path/for/testing/the/hundred/"
                               "character/limit/ok";
        // Puts 78 more characters into each chart address. The chart route accepts extra folders
        // after /r or /k, so the longer address still leads to the same chart.
        bytes.replace(hostHeader + "/r/", hostHeader + "/r" + pad + "/");
        bytes.replace(hostHeader + "/k/", hostHeader + "/k" + pad + "/");
    }
    if (f.nestDepth > 0) {
        const QByteArray deep = QByteArray("<div class=\"archive\">").repeated(f.nestDepth) +
                                "archive" + QByteArray("</div>").repeated(f.nestDepth) + "\n";
        bytes.insert(bytes.lastIndexOf("</body>"), deep);
    }
    // Both UTF-8 faults return here, so bad GBK bytes and padding are not applied along with them.
    // If both are set, the byte order mark wins and the meta tag keeps saying gb2312.
    if (f.utf8WithBom || f.utf8LateMeta) {
        QString h = Codec::FromGbk(bytes);
        if (f.utf8WithBom) return "\xEF\xBB\xBF" + h.toUtf8();
        h.replace(QStringLiteral("charset=gb2312"), QStringLiteral("charset=utf-8"));
        // 1100 dots before the first meta tag push the charset past the first 1024 bytes, the part
        // in which HTML expects to find it.
        h.insert(h.indexOf(QStringLiteral("<meta")),
                 QStringLiteral("<!-- %1 -->\n").arg(QString(1100, u'.')));
        return h.toUtf8();
    }
    if (f.badGbkInPage) // a lead byte with no trail, and bytes GBK never uses
        bytes.replace(t->code + "-", t->code + QByteArray("-\x81\x20\xFF\x80", 5));
    if (f.padPageTo > bytes.size()) {
        const QByteArray line =
            "market data archive padding line ................................\n";
        // The 9 bytes are the comment's own opening and closing marks. Only whole lines are added,
        // so the page ends up to one line short of the target; when fewer than 9 bytes are wanted,
        // the empty comment takes it slightly over.
        const qsizetype room = f.padPageTo - bytes.size() - 9;
        QByteArray filler =
            "<!-- " + line.repeated(std::max<qsizetype>(0, room / line.size())) + " -->";
        bytes.insert(bytes.lastIndexOf("</body>"), filler);
    }
    return bytes;
}

QByteArray Server::CachedPage(const QByteArray& path, const QByteArray& hostHeader)
{
    // The host is in the key because the page's chart addresses contain it, and the day because
    // the figures change with it.
    const QByteArray key = path + ' ' + hostHeader + ' ' + QByteArray::number(Today());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = pages_.find(key); it != pages_.end()) return it->second;
    }
    // The lock must not be held here: PageFor calls GetFaults, which takes the same non-recursive
    // mutex and would deadlock.
    const QByteArray page = PageFor(path, hostHeader);
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptied in one go rather than entry by entry; dropped pages are simply built again when
    // asked for. Empty results are kept as well.
    if (pages_.size() > 512) pages_.clear();
    pages_[key] = page;
    return page;
}

// Handlers are set before the socket is bound, and the call returns once the server is running.
// Port 0 takes any free port; false means the bind failed. Call Stop before starting again, as
// assigning to a joinable std::thread ends the program.
bool Server::Start(const QByteArray& host, int port)
{
    http_ = std::make_unique<httplib::Server>();
    stopping_ = false;
    http_->set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this each answer
    // waits out the client's delayed acknowledgement.
    http_->set_tcp_nodelay(true);
    // httplib's default options add SO_REUSEPORT, under which two portals
    // asking for "any port" can be given the same one and split each other's
    // connections. Address reuse alone is what a restarted server needs.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Like a real portal we gzip pages for clients that ask; a benchmark
    // can turn that off to time the client alone.
    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        // The request object is ours to change before routing. Brotli costs
        // us ten times what gzip does, so only gzip or nothing is offered.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        auto it = headers.find("Accept-Encoding");
        if (it != headers.end()) {
            // The value is read before the erase, which makes the iterator invalid. For example
            // "gzip, deflate, br" becomes "gzip", while "br" alone leaves no header and the body
            // goes out uncompressed.
            const bool gzip = GetFaults().gzip && it->second.find("gzip") != std::string::npos;
            headers.erase(it);
            if (gzip) headers.emplace("Accept-Encoding", "gzip");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (service_) {
        // Each answer is made on the thread that started us, where the
        // service's network replies live; the server thread waits for it.
        home_ = new QObject;
        // The starting thread must run a Qt event loop, or the queued call never happens and the
        // client gets a 504 after 40 seconds.
        http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const QByteArray path = QByteArray::fromStdString(req.path);
            const QByteArray asked = QByteArray::fromStdString(req.get_header_value("Host"));
            ++(path.endsWith(".png") ? chartHits_ : pageHits_);
            // Shared between the queued call and the reply callback, so a reply that comes after
            // the timeout still has a promise to fill. The service must reply once per request: a
            // second set_value throws.
            auto promise = std::make_shared<std::promise<Response>>();
            std::future<Response> answer = promise->get_future();
            QMetaObject::invokeMethod(
                home_,
                [this, path, asked, promise] {
                    service_->Answer(path, asked, [promise](Response r) { promise->set_value(r); });
                },
                Qt::QueuedConnection);
            if (answer.wait_for(std::chrono::seconds(40)) != std::future_status::ready) {
                res.status = 504;
                return;
            }
            const Response r = answer.get();
            res.status = r.status;
            if (r.upstreamDown) res.set_header(Net::kUpstreamHeader, Net::kUpstreamUnreachable);
            res.set_content(r.body.toStdString(), r.contentType.toStdString());
        });
    } else {
        // Matches paths such as /sh600519.html. The faults are tried in order and the first that
        // answers wins: silence, endless data, 404, then the ways of sending a real page slowly or
        // in part. The delay comes before the 404, so a missing page can be slow too.
        http_->Get(R"(/(sh|sz|zs)([^/]*)\.html)", [this](const httplib::Request& req,
                                                         httplib::Response& res) {
            ++pageHits_;
            const Faults f = GetFaults();
            if (f.pageSilent) {
                // Reads the faults anew each round, so clearing this one frees the waiting request
                // with a 503; stopping does the same.
                while (!stopping_ && GetFaults().pageSilent)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                res.status = 503;
                return;
            }
            if (f.endlessPage) {
                // Chunked, because an endless body has no length to announce. A false return ends
                // it, either when the client has gone or when the server stops.
                res.set_chunked_content_provider("text/html", [this](size_t,
                                                                     httplib::DataSink& sink) {
                    static const std::string block = "<p>" + std::string(64 * 1024, 'x') + "</p>";
                    return !stopping_ && sink.write(block.data(), block.size());
                });
                return;
            }
            if (f.pageDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(f.pageDelayMs));
            if (f.page404) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            const QByteArray page =
                CachedPage(QByteArray::fromStdString(req.path),
                           QByteArray::fromStdString(req.get_header_value("Host")));
            if (page.isEmpty()) {
                res.status = 404;
                return;
            }
            const std::string body = page.toStdString();
            // For the late meta tag the header names no charset, so the client has to find it in
            // the page. With a byte order mark the header still says gb2312, against the bytes.
            const char* type = f.utf8LateMeta ? "text/html" : "text/html; charset=gb2312";
            if (f.cutPageHalfway) {
                const std::string whole = page.toStdString();
                // The full length is announced but half is sent: of 10000 bytes, 5000 go out, and
                // the next call, at offset 5000, returns false. The body is captured by value
                // because the provider runs after this handler has returned.
                res.set_content_provider(whole.size(), "text/html; charset=gb2312",
                                         [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0)
                                                 sink.write(whole.data(), whole.size() / 2);
                                             return offset == 0; // then the connection drops
                                         });
                return;
            }
            if (f.pageNeverFinishes || f.trickleMs > 0) {
                const bool never = f.pageNeverFinishes;
                const int trickle = f.trickleMs;
                res.set_content_provider(
                    body.size(), "text/html; charset=gb2312",
                    [this, body, never, trickle](size_t offset, size_t, httplib::DataSink& sink) {
                        if (never) {
                            if (offset == 0) sink.write(body.data(), body.size() / 2);
                            // Holds the connection open with half the page sent until the client
                            // leaves or the server stops.
                            while (!stopping_ && sink.is_writable())
                                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            return false;
                        }
                        if (stopping_) return false;
                        std::this_thread::sleep_for(std::chrono::milliseconds(trickle));
                        // One byte per call, and httplib moves the offset on by what was written,
                        // so 1000 bytes at 5 ms each take about 5 seconds.
                        sink.write(body.data() + offset, 1);
                        return true;
                    });
                return;
            }
            res.set_content(body, type);
        });
        // For /k/sh600519.png the groups are k, nothing, sh and 600519. As with pages, the first
        // fault that answers wins, and the ones above the drawing skip it altogether.
        http_->Get(R"(/(r|k)(/.*)?/([a-z]{2})([^/]*)\.png)", [this](const httplib::Request& req,
                                                                    httplib::Response& res) {
            ++chartHits_;
            const Faults f = GetFaults();
            if (f.chart404) {
                res.status = 404;
                res.set_content("no such chart", "text/plain");
                return;
            }
            if (!f.chartBytes.isEmpty()) {
                // The bytes go out just as given; the header only claims an encoding and does not
                // apply one.
                if (!f.chartEncoding.isEmpty())
                    res.set_header("Content-Encoding", f.chartEncoding.toStdString());
                res.set_content(f.chartBytes.toStdString(), "image/png");
                return;
            }
            if (f.endlessChart) {
                res.set_chunked_content_provider(
                    "image/png", [this](size_t, httplib::DataSink& sink) {
                        static const std::string block(64 * 1024, 'x');
                        return !stopping_ && sink.write(block.data(), block.size());
                    });
                return;
            }
            if (f.chartNotPng) {
                res.set_content("<html><body>chart moved</body></html>", "text/html");
                return;
            }
            const bool kline = req.matches[1] == "k";
            const QByteArray code = QByteArray::fromStdString(req.matches[4].str());
            QByteArray png = DemoChart(QByteArray::fromStdString(req.matches[3].str()) + code,
                                       kline, Today(), f.chartWidth, f.chartHeight);
            // The announced length fits the shortened data, so the transfer is complete and only
            // the PNG is broken. Cutting halfway, further down, breaks the transfer instead.
            if (f.chartTruncated) png = png.left(png.size() / 3);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lastChart_ = png;
            }
            if (f.chartTrickleMs > 0) {
                const std::string whole = png.toStdString();
                const int trickle = f.chartTrickleMs;
                res.set_content_provider(
                    whole.size(), "image/png",
                    [this, whole, trickle](size_t offset, size_t, httplib::DataSink& sink) {
                        // Waits in steps of 20 ms so that stopping is noticed quickly even with a
                        // long delay. The wait is rounded up: 50 ms becomes three steps, 60 ms.
                        for (int waited = 0; waited < trickle && !stopping_; waited += 20)
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        if (stopping_) return false;
                        sink.write(whole.data() + offset, 1);
                        return true;
                    });
                return;
            }
            if (f.cutChartHalfway) {
                const std::string whole = png.toStdString();
                res.set_content_provider(whole.size(), "image/png",
                                         [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0)
                                                 sink.write(whole.data(), whole.size() / 2);
                                             return offset == 0;
                                         });
                return;
            }
            res.set_content(png.toStdString(), "image/png");
        });
    }
    if (port == 0)
        port_ = http_->bind_to_any_port(host.toStdString());
    else
        port_ = http_->bind_to_port(host.toStdString(), port) ? port : -1;
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // Waits for the listening loop, so a caller may connect as soon as Start returns.
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters: the flag releases handlers that are waiting or sending slowly, the join waits
// for the thread, and only then is the server it was using freed. Deleting home_ last also drops
// calls still queued for it. A second call, or one without a start, does nothing more.
void Server::Stop()
{
    stopping_ = true;
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    http_.reset();
    delete home_;
    home_ = nullptr;
}
} // namespace Portal
