/*
 * Loads one page at a time over HTTP and keeps it as a parsed document for callers that want its
 * markup or an element's text in GBK. Navigate drops the previous page and starts the request
 * without waiting; Finished later sets state_ to kComplete and leaves either doc_ or a failure
 * text. Completion alone does not mean success: the two getters throw the stored failure.
 */
#include "NetPageEngine.h"

#include "HtmlDoc.h"
#include "text/Codec.h"
#include "text/Error.h"
#include "text/Text8.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

NetPageEngine::NetPageEngine(QObject* parent)
    : QObject(parent), nam_(new QNetworkAccessManager(this))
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
        // reply_ is cleared and the signals are cut before abort(), because abort() emits
        // finished() at once and would otherwise run Finished for a page nobody wants any more.
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void NetPageEngine::Navigate(const QString& address)
{
    // The old request goes first, so that it cannot deliver its page into the state reset below.
    Abort();
    doc_.reset();
    failed_ = false;
    failure_.clear();
    // A blank page completes without a request or a document. GetPageHtml then returns empty
    // bytes, while GetElementText throws.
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
    state_ = 1; // loading
    QNetworkReply* r = nam_->get(req);
    reply_ = r;
    connect(r, &QNetworkReply::downloadProgress, this, [this, r](qint64 got, qint64) {
        // Stops an oversized transfer early. reply_ is left set here, so Finished still accepts
        // this reply and records the failure.
        if (got > kMaxPageBytes && r == reply_) {
            r->abort(); // finished() follows with an error
        }
    });
    connect(r, &QNetworkReply::finished, this, [this, r] { Finished(r); });
}

void NetPageEngine::Finished(QNetworkReply* r)
{
    // Deleted later, not now, since this runs inside the reply's own signal.
    r->deleteLater();
    if (r != reply_) return;
    reply_ = nullptr;
    state_ = kComplete;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError || status >= 400) {
        failed_ = true;
        failure_ = r->errorString();
        return;
    }
    const QByteArray body = r->readAll();
    // The size is checked again on the bytes really read, before they are decoded and parsed.
    if (body.size() > kMaxPageBytes) {
        failed_ = true;
        failure_ = QStringLiteral("Page too large");
        return;
    }
    const QByteArray charset =
        DetectCharset(r->header(QNetworkRequest::ContentTypeHeader).toByteArray(), body);
    doc_ = std::make_unique<HtmlDoc>(Decode(body, charset));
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

// The charset named by the HTTP header wins over a meta tag, and an empty result means neither
// names one. Latin-1 maps each byte to one character, so the patterns can search a body whose
// encoding is still unknown. Only the first 1024 bytes are searched for the meta tag.
QByteArray NetPageEngine::DetectCharset(const QByteArray& contentType, const QByteArray& body)
{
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
    // No charset counts as GBK, and gb2312 is read as its superset. A name Qt has no decoder for
    // ends up there as well, so decoding always has a codec to use.
    if (charset.isEmpty() || charset == "gb2312" || charset == "gbk" || charset == "gb18030" ||
        charset == "x-gbk")
        return Codec::FromGbk(body);
    QStringDecoder dec(charset.constData());
    if (!dec.isValid()) return Codec::FromGbk(body);
    return dec.decode(body);
}
