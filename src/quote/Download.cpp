#include "Download.h"

#include "text/AtomicFile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace Download
{
bool ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path,
            const Limits& limits)
{
    const QUrl u(QString::fromLatin1(url), QUrl::StrictMode);
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty())
        return false;
    QNetworkRequest req(u);
    req.setTransferTimeout(limits.totalMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* r = nam.get(req);
    // Qt would otherwise buffer whatever the server sends, however much.
    r->setReadBufferSize(256 * 1024);
    QByteArray body;
    bool failed = false;
    auto stop = [&] {
        failed = true;
        r->abort();
    };
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::readyRead, &loop, [&] {
        while (!failed && r->bytesAvailable() > 0) {
            body += r->read(64 * 1024);
            if (body.size() > limits.maxBytes) stop();
        }
    });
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
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    while (!failed && r->bytesAvailable() > 0) {
        body += r->read(64 * 1024);
        if (body.size() > limits.maxBytes) failed = true;
    }
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !failed && r->error() == QNetworkReply::NoError && status < 400;
    r->disconnect(&loop);
    r->deleteLater();
    if (!ok) return false;
    return AtomicFile::Replace(path, body);
}
} // namespace Download
