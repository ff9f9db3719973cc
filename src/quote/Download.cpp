#include "Download.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Download
{
bool ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path, int timeoutMs,
            qint64 maxBytes)
{
    const QUrl u(QString::fromLatin1(url), QUrl::StrictMode);
    if (!u.isValid() ||
        (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty())
        return false;
    QNetworkRequest req(u);
    req.setTransferTimeout(timeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* r = nam.get(req);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::readyRead, &loop, [&] {
        body += r->readAll();
        if (body.size() > maxBytes) {
            tooLarge = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!r->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!tooLarge) body += r->readAll();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !tooLarge && r->error() == QNetworkReply::NoError && status < 400 &&
                    body.size() <= maxBytes;
    r->deleteLater();
    if (!ok) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (f.write(body) != body.size()) {
        f.close();
        f.remove();
        return false;
    }
    return true;
}
} // namespace Download
