#include "quote/Download.h"

#include "browser/NetVerdict.h"
#include "text/AtomicFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace Download
{
Result ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path,
              const Limits& limits)
{
    const QUrl u(QString::fromLatin1(url), QUrl::StrictMode);
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty())
        return Result::Failed;
    QNetworkRequest req(u);
    req.setTransferTimeout(limits.totalMs);
    // Redirects only within the chart's own origin, and few of them.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(3);
    // Bytes as sent: Qt would inflate a compressed answer in bursts of its
    // own choosing, beyond any cap of ours.
    req.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* r = nam.get(req);
    r->setReadBufferSize(256 * 1024);
    // The bytes go straight to the file as they come; it replaces the old
    // one only when the whole chart is there.
    AtomicFile file(path);
    qint64 got = 0;
    bool failed = false;
    QEventLoop loop;
    auto stop = [&] {
        if (failed) return;
        failed = true;
        // Stop the transfer at once, so that Qt reads no more for us; the
        // loop ends here, since Qt does not always finish a reply it aborted.
        r->disconnect(&loop);
        r->abort();
        loop.quit();
    };
    auto take = [&] {
        while (!failed && r->bytesAvailable() > 0) {
            const QByteArray piece = r->read(64 * 1024);
            got += piece.size();
            if (got > limits.maxBytes || !file.Write(piece)) stop();
        }
    };
    QObject::connect(r, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, stop);
    QTimer watch;
    if (limits.cancelled)
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (limits.cancelled()) stop();
        });
    if (!r->isFinished()) {
        deadline.start(limits.totalMs);
        if (limits.cancelled) watch.start(50);
        loop.exec(QEventLoop::AllEvents);
    }
    if (!failed && r->isFinished()) take();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
    const bool ok = !failed && r->isFinished() && r->error() == QNetworkReply::NoError &&
                    status < 400 && (encoding.isEmpty() || encoding == "identity");
    const bool networkDown = !failed && r->isFinished() && Net::SaysNetworkDown(*r);
    r->disconnect();
    if (!r->isFinished()) r->abort();
    r->deleteLater();
    if (ok && file.Commit()) return Result::Ok;
    return networkDown ? Result::NetworkDown : Result::Failed;
}
} // namespace Download
