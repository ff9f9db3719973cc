#include "Portal.h"

#include <QDate>
#include <QStringEncoder>

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace Portal
{
namespace
{
quint64 Mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct Rng {
    quint64 s;
    double Next() // 0..1
    {
        s = Mix(s + 0x9e3779b97f4a7c15ULL);
        return static_cast<double>(s >> 11) / static_cast<double>(1ULL << 53);
    }
};

quint64 Seed(const QByteArray& code, int day)
{
    quint64 h = 1469598103934665603ULL;
    for (char c : code)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return Mix(h ^ static_cast<quint64>(day) * 0x100000001b3ULL);
}

QString NameFor(const QByteArray& code)
{
    static const struct {
        const char* code;
        const char* name;
    } known[] = {
        {"601939", "建设银行"}, {"600000", "浦发银行"}, {"600519", "贵州茅台"},
        {"000001", "平安银行"}, {"000002", "万科A"},    {"601398", "工商银行"},
        {"600036", "招商银行"}, {"000858", "五粮液"},   {"601318", "中国平安"},
    };
    for (const auto& k : known)
        if (code == k.code) return QString::fromUtf8(k.name);
    static const char* const first[] = {"华", "中", "东", "金", "长", "新", "海", "天", "宏", "恒"};
    static const char* const second[] = {"信", "泰", "远", "通", "安",
                                         "盛", "达", "丰", "鑫", "源"};
    static const char* const third[] = {"科技", "股份", "电子", "能源",
                                        "医药", "实业", "控股", "材料"};
    Rng r{Seed(code, 0)};
    return QString::fromUtf8(first[static_cast<int>(r.Next() * 10)]) +
           QString::fromUtf8(second[static_cast<int>(r.Next() * 10)]) +
           QString::fromUtf8(third[static_cast<int>(r.Next() * 8)]);
}

QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

QByteArray Gbk(const QString& s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}
} // namespace

int Today()
{
    return static_cast<int>(QDate::currentDate().toJulianDay());
}

Quote MakeQuote(const QByteArray& code, int day)
{
    Rng base{Seed(code, 0)};
    Rng r{Seed(code, day)};
    Quote q;
    q.name = NameFor(code);
    q.prevClose = std::round((3.0 + base.Next() * 60.0) * 100.0) / 100.0;
    const double pct = (r.Next() - 0.5) * 0.12; // within the 10% limit, mostly
    q.price = std::round(q.prevClose * (1.0 + std::clamp(pct, -0.1, 0.1)) * 100.0) / 100.0;
    q.change = q.price - q.prevClose;
    q.changePct = q.change / q.prevClose * 100.0;
    q.open = std::round(q.prevClose * (1.0 + (r.Next() - 0.5) * 0.02) * 100.0) / 100.0;
    q.high = std::max({q.price, q.open}) * (1.0 + r.Next() * 0.02);
    q.low = std::min({q.price, q.open}) * (1.0 - r.Next() * 0.02);
    q.high = std::round(q.high * 100.0) / 100.0;
    q.low = std::round(q.low * 100.0) / 100.0;
    q.volumeLots = std::round(20000 + r.Next() * 900000);
    q.turnoverWan = std::round(q.volumeLots * 100.0 * (q.high + q.low) / 2.0 / 10000.0);
    q.turnoverRate = r.Next() * 3.0;
    q.pe = 5.0 + base.Next() * 40.0;
    q.volumeRatio = 0.5 + r.Next() * 1.5;
    q.amplitude = (q.high - q.low) / q.prevClose * 100.0;
    return q;
}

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

Faults Server::GetFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

QByteArray Server::LastChart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastChart_;
}

QByteArray Server::PageFor(const QByteArray& path, const QByteArray& hostHeader) const
{
    const Faults f = GetFaults();
    // /sh601939.html, /sz000001.html, /zs000001.html, /zs399001.html
    QByteArray file = path.mid(path.lastIndexOf('/') + 1);
    if (!file.endsWith(".html") || file.size() < 7) return QByteArray();
    const QByteArray market = file.left(2);
    const QByteArray code = file.mid(2, file.size() - 2 - 5);
    const bool index = market == "zs";
    const int day = Today();
    const QByteArray chartKey = market + code;
    const QString host = QString::fromLatin1(hostHeader);

    QString h;
    h += QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n");
    const Quote q = MakeQuote(code, day);
    const QString name =
        index ? (code == "000001" ? QStringLiteral("上证指数") : QStringLiteral("深证成指"))
              : q.name;
    h += QStringLiteral("<title>%1(%2) 行情中心</title>\n").arg(name, QString::fromLatin1(code));
    h += QStringLiteral(
        "<style>body{font:12px sans-serif} td{padding:2px 6px}</style>\n"
        "<script>var refreshSeconds = 30; function tick(){}</script>\n</head>\n<body>\n");
    h +=
        QStringLiteral("<div class=\"nav\"><a href=\"/\">首页</a> | <a href=\"/market\">行情</a> | "
                       "<a href=\"/news\">资讯</a></div>\n");
    if (!f.noNameMarker)
        h += QStringLiteral("<div class=\"title\"><a href=\"/vote/%1\">%2网友调查</a></div>\n")
                 .arg(QString::fromLatin1(code), name);
    const bool known = code.size() == 6 && code != "000000" && !index;
    if (known) {
        const auto sign = [](double v, int d) {
            return (v > 0 ? QStringLiteral("+") : QString()) + Fixed(v, d);
        };
        const struct {
            const char* id;
            QString text;
        } cells[] = {
            {"itaa", Fixed(q.price, 2)},
            {"itab", sign(q.change, 2)},
            {"itac", sign(q.changePct, 2) + QStringLiteral("%")},
            {"itad", Fixed(q.volumeLots, 0)},
            {"itae", Fixed(q.turnoverWan, 0)},
            {"itaf", QString::fromLatin1(code) + QStringLiteral("-") + q.name},
            {"itba", Fixed(q.open, 2)},
            {"itbb", Fixed(q.prevClose, 2)},
            {"itbc", Fixed(q.high, 2)},
            {"itbd", Fixed(q.low, 2)},
            {"itbe", Fixed(q.turnoverRate, 2) + QStringLiteral("%")},
            {"itbf", Fixed(q.pe, 2)},
            {"itbg", Fixed(q.volumeRatio, 2)},
            {"itbh", Fixed(q.amplitude, 2) + QStringLiteral("%")},
        };
        h += QStringLiteral("<table class=\"quote\">\n");
        for (const auto& c : cells) {
            if (f.omitElement == c.id) continue;
            h += QStringLiteral("<tr><th>%1</th><td id=\"%1\">\n  %2\n</td></tr>\n")
                     .arg(QString::fromLatin1(c.id), c.text);
        }
        h += QStringLiteral("</table>\n");
    } else if (!index) {
        h += QStringLiteral("<p class=\"err\">没有找到代码 %1 的行情</p>\n")
                 .arg(QString::fromLatin1(code));
    }
    const QString pad =
        f.queryBeyond100
            ? QStringLiteral(
                  "/charts/archive/2026/very/long/path/for/testing/the/hundred/character/limit/ok")
            : QString();
    h += QStringLiteral("<div class=\"charts\">\n"
                        "<img src=\"http://%1/r%3/%2.png?d=%4\" alt=\"分时图\">\n"
                        "<img src=\"http://%1/k%3/%2.png?d=%4\" alt=\"日K线\">\n</div>\n")
             .arg(host, QString::fromLatin1(chartKey), pad)
             .arg(day);
    h +=
        QStringLiteral("<div class=\"foot\"><a href=\"/notice\">点击查看更多</a> 最新公告</div>\n");
    if (f.nestDepth > 0)
        h += QStringLiteral("<div class=\"archive\">").repeated(f.nestDepth) +
             QStringLiteral("archive") + QStringLiteral("</div>").repeated(f.nestDepth) + u'\n';
    h += QStringLiteral("</body>\n</html>\n");
    if (f.utf8WithBom) return "\xEF\xBB\xBF" + h.toUtf8();
    if (f.utf8LateMeta) {
        h.replace(QStringLiteral("charset=gb2312"), QStringLiteral("charset=utf-8"));
        const qsizetype meta = h.indexOf(QStringLiteral("<meta"));
        h.insert(meta, QStringLiteral("<!-- %1 -->\n").arg(QString(1100, u'.')));
        return h.toUtf8();
    }
    QByteArray bytes = Gbk(h);
    if (f.badGbkInPage) // a lead byte with no trail, and bytes GBK never uses
        bytes.replace(code + "-", code + QByteArray("-\x81\x20\xFF\x80", 5));
    if (f.padPageTo > bytes.size()) {
        const QByteArray line =
            "market data archive padding line ................................\n";
        const qsizetype room = f.padPageTo - bytes.size() - 9;
        QByteArray filler =
            "<!-- " + line.repeated(std::max<qsizetype>(0, room / line.size())) + " -->";
        bytes.insert(bytes.lastIndexOf("</body>"), filler);
    }
    return bytes;
}

QByteArray Server::CachedPage(const QByteArray& path, const QByteArray& hostHeader)
{
    const QByteArray key = path + ' ' + hostHeader + ' ' + QByteArray::number(Today());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = pages_.find(key); it != pages_.end()) return it->second;
    }
    const QByteArray page = PageFor(path, hostHeader);
    std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.size() > 512) pages_.clear();
    pages_[key] = page;
    return page;
}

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
        if (!GetFaults().gzip) // the request object is ours to change before routing
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->Get(R"(/(sh|sz|zs)([^/]*)\.html)", [this](const httplib::Request& req,
                                                     httplib::Response& res) {
        ++pageHits_;
        const Faults f = GetFaults();
        if (f.pageSilent) {
            while (!stopping_ && GetFaults().pageSilent)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.status = 503;
            return;
        }
        if (f.endlessPage) {
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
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
        const QByteArray page = CachedPage(QByteArray::fromStdString(req.path),
                                           QByteArray::fromStdString(req.get_header_value("Host")));
        if (page.isEmpty()) {
            res.status = 404;
            return;
        }
        const std::string body = page.toStdString();
        const char* type = f.utf8LateMeta ? "text/html" : "text/html; charset=gb2312";
        if (f.cutPageHalfway) {
            const std::string whole = page.toStdString();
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
                        while (!stopping_ && sink.is_writable())
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        return false;
                    }
                    if (stopping_) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(trickle));
                    sink.write(body.data() + offset, 1);
                    return true;
                });
            return;
        }
        res.set_content(body, type);
    });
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
            if (!f.chartEncoding.isEmpty())
                res.set_header("Content-Encoding", f.chartEncoding.toStdString());
            res.set_content(f.chartBytes.toStdString(), "image/png");
            return;
        }
        if (f.endlessChart) {
            res.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink& sink) {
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
        QByteArray png = DrawChart(QByteArray::fromStdString(req.matches[3].str()) + code, kline,
                                   Today(), f.chartWidth, f.chartHeight);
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
    if (port == 0)
        port_ = http_->bind_to_any_port(host.toStdString());
    else
        port_ = http_->bind_to_port(host.toStdString(), port) ? port : -1;
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::Stop()
{
    stopping_ = true;
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    http_.reset();
}
} // namespace Portal
