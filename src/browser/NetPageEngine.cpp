#include "browser/NetPageEngine.h"

#include "browser/HtmlDoc.h"
#include "browser/NetVerdict.h"
#include "text/Codec.h"
#include "text/Error.h"
#include "text/Text8.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

NetPageEngine::NetPageEngine(QNetworkAccessManager* nam, QObject* parent)
    : QObject(parent), nam_(nam ? nam : new QNetworkAccessManager(this))
{
    // The desktop's proxy settings, as the platform's browser would use them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

NetPageEngine::~NetPageEngine()
{
    Abort();
}

void NetPageEngine::Abort()
{
    if (reply_) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void NetPageEngine::Navigate(const QString& address)
{
    Abort();
    doc_.reset();
    body_.clear();
    failed_ = false;
    networkDown_ = false;
    retryAfterS_ = 0;
    notFound_ = false;
    failure_.clear();
    if (address == QLatin1String("about:blank")) {
        state_ = kComplete;
        return;
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        state_ = kComplete;
        failed_ = true;
        failure_ = QStringLiteral("Cannot open %1").arg(address);
        return;
    }
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs_);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    // Bytes as sent: Qt would inflate a compressed page in bursts of its own
    // choosing, beyond any cap of ours.
    req.setRawHeader("Accept-Encoding", "identity");
    state_ = 1; // loading
    body_ = QByteArray();
    // Address space only: no page is touched before bytes arrive, and the
    // buffer never has to move while it grows to the cap.
    body_.reserve(kMaxPageBytes + 64 * 1024);
    QNetworkReply* r = nam_->get(req);
    reply_ = r;
    // Bytes are taken as they come and counted after decompression, so an
    // endless or inflating answer costs at most the cap.
    r->setReadBufferSize(256 * 1024);
    connect(r, &QNetworkReply::readyRead, this, [this, r] { Take(r); });
    connect(r, &QNetworkReply::finished, this, [this, r] { Finished(r); });
}

void NetPageEngine::Take(QNetworkReply* r)
{
    if (r != reply_) return;
    while (r->bytesAvailable() > 0) {
        body_ += r->read(64 * 1024);
        if (body_.size() > kMaxPageBytes) {
            // Ends here: Qt does not always finish a reply aborted mid-read.
            Abort();
            body_ = QByteArray();
            state_ = kComplete;
            failed_ = true;
            failure_ = QStringLiteral("Page too large");
            Completed();
            return;
        }
    }
}

void NetPageEngine::Finished(QNetworkReply* r)
{
    r->deleteLater();
    if (r != reply_) return;
    Take(r);
    if (r != reply_) return; // it was too large
    reply_ = nullptr;
    state_ = kComplete;
    struct Signal {
        NetPageEngine* e;
        ~Signal() { e->Completed(); } // on every path below, once the page is ready
    } signal{this};
    const QByteArray body = std::move(body_);
    body_ = QByteArray();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        failed_ = true;
        failure_ = QStringLiteral("Unasked-for content encoding %1").arg(QLatin1String(encoding));
        return;
    }
    if (r->error() != QNetworkReply::NoError || status >= 400) {
        failed_ = true;
        networkDown_ = Net::SaysNetworkDown(*r);
        notFound_ = status == 404;
        failure_ = r->errorString();
        // Seconds only (a date is no portal's), at most an hour.
        bool ok = false;
        const int after = r->rawHeader("Retry-After").trimmed().toInt(&ok);
        if (ok && after > 0) retryAfterS_ = std::min(after, 3600);
        return;
    }
    const QByteArray charset =
        DetectCharset(r->header(QNetworkRequest::ContentTypeHeader).toByteArray(), body);
    doc_ = std::make_unique<HtmlDoc>(Decode(body, charset));
    // A page that names its charset only further down is read again in it,
    // as a browser does; a charset from the header or a BOM is final.
    if (charset.isEmpty()) {
        const QByteArray late = doc_->MetaCharset().toLatin1().toLower();
        if (!late.isEmpty() && !SameCharset(late, QByteArrayLiteral("gb18030")))
            doc_ = std::make_unique<HtmlDoc>(Decode(body, late));
    }
}

QByteArray NetPageEngine::GetPageHtml()
{
    if (failed_) throw EError(failure_);
    if (!doc_) return QByteArray();
    return Codec::ToGbk(doc_->RootOuterHtml());
}

QByteArray NetPageEngine::GetElementText(const QByteArray& id)
{
    if (failed_) throw EError(failure_);
    if (!doc_) throw EError(QStringLiteral("No document"));
    auto text = doc_->ElementText(QString::fromLatin1(id));
    if (!text)
        throw EError(QStringLiteral("Element \"%1\" not found").arg(QString::fromLatin1(id)));
    return Codec::ToGbk(*text);
}

bool NetPageEngine::SameCharset(const QByteArray& a, const QByteArray& b)
{
    auto family = [](const QByteArray& c) {
        if (c.isEmpty() || c == "gb2312" || c == "gbk" || c == "gb18030" || c == "x-gbk")
            return QByteArray("gb18030");
        if (c == "utf8") return QByteArray("utf-8");
        return c;
    };
    return family(a) == family(b);
}

QByteArray NetPageEngine::DetectCharset(const QByteArray& contentType, const QByteArray& body)
{
    if (body.startsWith("\xEF\xBB\xBF")) return "utf-8"; // a BOM outranks everything
    static const QRegularExpression header(
        QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    if (auto m = header.match(QString::fromLatin1(contentType)); m.hasMatch())
        return m.captured(1).toLatin1().toLower();
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    if (auto m = meta.match(QString::fromLatin1(body.left(1024))); m.hasMatch())
        return m.captured(1).toLatin1().toLower();
    return QByteArray();
}

QString NetPageEngine::Decode(const QByteArray& body, const QByteArray& charset)
{
    if (SameCharset(charset, "gb18030")) return Codec::FromGbk(body);
    QStringDecoder dec(charset.constData());
    if (!dec.isValid()) return Codec::FromGbk(body);
    return dec.decode(body);
}
