/*
 * Answers GET requests for the reserved host from a Service in the same process and passes every
 * other request to the stock network manager. The reply puts its question to the Service from the
 * event loop, and the Service's callback then fills in body, headers and status and emits the
 * signals a network reply would. Delivery and abort both finish a reply; whichever comes first
 * wins.
 */
#include "portal/BuiltInAccess.h"

#include "browser/NetVerdict.h"
#include "portal/Service.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace Portal
{
namespace
{
// A finished-on-arrival reply carrying a Service's answer.
class BuiltInReply : public QNetworkReply
{
public:
    BuiltInReply(Service& service, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();
        if (request.url().hasQuery())
            path += '?' + request.url().query(QUrl::FullyEncoded).toLatin1();
        // Path and query are joined first, then decoded as one string: "/a%20b?x=%31" becomes "/a
        // b?x=1".
        path = QByteArray::fromPercentEncoding(path);
        // Signals may only come once the caller has connected to them.
        QPointer<BuiltInReply> self(this);
        // With the reply as the timer's context, deleting it early drops the call; the QPointer
        // covers deletion between question and answer.
        QTimer::singleShot(0, this, [self, &service, path] {
            service.Answer(path, kBuiltInHost, [self](Response r) {
                if (self) self->Deliver(std::move(r));
            });
        });
    }

    void abort() override
    {
        if (isFinished()) return;
        body_.clear();
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        // Set before the signals, so an answer arriving later is dropped by Deliver.
        setFinished(true);
        emit errorOccurred(OperationCanceledError);
        emit finished();
    }
    qint64 bytesAvailable() const override
    {
        return body_.size() - pos_ + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, body_.size() - pos_);
        // 0 means more may come, as before delivery; -1 ends the data once the reply is finished
        // and read out.
        if (n <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, body_.constData() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }

private:
    void Deliver(Response r)
    {
        if (isFinished()) return;
        body_ = std::move(r.body);
        setHeader(QNetworkRequest::ContentTypeHeader, r.contentType);
        setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, r.status);
        if (r.upstreamDown) setRawHeader(Net::kUpstreamHeader, Net::kUpstreamUnreachable);
        if (r.retryAfterS > 0) setRawHeader("Retry-After", QByteArray::number(r.retryAfterS));
        emit metaDataChanged();
        // An error's body serves as the error text and stays readable; a 500, for instance, maps
        // to ProtocolUnknownError.
        if (r.status >= 400)
            setError(r.status == 404   ? ContentNotFoundError
                     : r.status == 503 ? ServiceUnavailableError
                                       : ProtocolUnknownError,
                     QString::fromLatin1(body_));
        if (!body_.isEmpty()) {
            emit downloadProgress(body_.size(), body_.size());
            emit readyRead();
        }
        if (r.status >= 400) emit errorOccurred(error());
        setFinished(true);
        emit finished();
    }

    QByteArray body_;
    qint64 pos_ = 0;
};
} // namespace

QNetworkReply* BuiltInAccess::createRequest(Operation op, const QNetworkRequest& request,
                                            QIODevice* outgoingData)
{
    // Other methods, or no service set, fall through to the base class. QUrl keeps hosts in lower
    // case, so a plain comparison is enough.
    if (service_ && op == GetOperation && request.url().host() == QLatin1String(kBuiltInHost))
        return new BuiltInReply(*service_, request, this);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
} // namespace Portal
