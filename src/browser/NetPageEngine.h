#pragma once
#include "browser/PageEngine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class HtmlDoc;
class QNetworkAccessManager;
class QNetworkReply;

class NetPageEngine : public QObject, public PageEngine
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

    // nam: the access manager to fetch with (not owned); its own when none.
    explicit NetPageEngine(QNetworkAccessManager* nam = nullptr, QObject* parent = nullptr);
    ~NetPageEngine() override;

    void Navigate(const QString& address) override;
    int ReadyState() const override { return state_; }
    QByteArray GetPageHtml() override;
    QByteArray GetElementText(const QByteArray& id) override;
    bool NetworkDown() const override { return failed_ && networkDown_; }
    int RetryAfterS() const override { return failed_ ? retryAfterS_ : 0; }
    bool NotFound() const override { return failed_ && notFound_; }

    void SetTransferTimeoutMs(int ms) { timeoutMs_ = ms; }

    // The charset a page declares: a UTF-8 BOM, the Content-Type header, then
    // a <meta> in its first 1024 bytes; empty when none names one.
    static QByteArray DetectCharset(const QByteArray& contentType, const QByteArray& body);
    // Body bytes to text by charset; unknown or absent means the code page.
    static QString Decode(const QByteArray& body, const QByteArray& charset);
    // Names of one encoding as far as decoding goes (gb2312 = gbk = gb18030).
    static bool SameCharset(const QByteArray& a, const QByteArray& b);

private:
    void Take(QNetworkReply* reply);
    void Finished(QNetworkReply* reply);
    void Abort();

    QNetworkAccessManager* nam_;
    QPointer<QNetworkReply> reply_;
    int state_ = kComplete;
    bool failed_ = false;
    bool networkDown_ = false;
    int retryAfterS_ = 0;
    bool notFound_ = false;
    QString failure_;
    std::unique_ptr<HtmlDoc> doc_;
    QByteArray body_;
    // Only a backstop: the request's own wait (3001 polls, about 30 s) ends a
    // stalled page first and says so; the transfer must not fail before it.
    int timeoutMs_ = 60000;
};
