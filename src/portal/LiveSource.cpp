#include "LiveSource.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <any>

namespace Portal
{
struct LiveSource::Cached {
    qint64 at = 0;
    std::any answer; // Answer<T> for the endpoint's T
};

namespace
{
QByteArray CacheKey(Endpoint e, const Symbol& s)
{
    return QByteArray::number(static_cast<int>(e)) + ':' + s.Text() + (s.index ? ":i" : ":s");
}

template <class T> Answer<T> Parse(const Adapter& a, const QByteArray& body, const Symbol& s);
template <> Answer<QuoteFigures> Parse(const Adapter& a, const QByteArray& body, const Symbol& s)
{
    return a.ParseQuote(body, s);
}
template <> Answer<MinuteSeries> Parse(const Adapter& a, const QByteArray& body, const Symbol& s)
{
    return a.ParseMinutes(body, s);
}
template <>
Answer<std::vector<DailyRow>> Parse(const Adapter& a, const QByteArray& body, const Symbol& s)
{
    return a.ParseDaily(body, s);
}
} // namespace

LiveSource::LiveSource(const SourceSettings& settings, QObject* parent)
    : QObject(parent), nam_(new QNetworkAccessManager(this))
{
    for (const QByteArray& name : settings.order)
        if (auto a = MakeAdapter(name, settings)) adapters_.push_back(std::move(a));
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    now_ = [clock] { return clock->elapsed() + kSkipMs; }; // never "before" a skip of 0
}

LiveSource::~LiveSource() = default;

void LiveSource::Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done)
{
    Ask<QuoteFigures>(Endpoint::Quote, s, std::move(done));
}

void LiveSource::Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done)
{
    // The previous close for the reference line, when the source gives none,
    // from the quote the page has just fetched.
    Ask<MinuteSeries>(Endpoint::Minutes, s, [this, s, done](Answer<MinuteSeries> a) {
        if (a.outcome == Outcome::Ok && !a.value.prevClose) {
            if (auto it = cache_.constFind(CacheKey(Endpoint::Quote, s)); it != cache_.constEnd()) {
                const auto& q = std::any_cast<const Answer<QuoteFigures>&>((*it)->answer);
                if (q.outcome == Outcome::Ok) a.value.prevClose = q.value.prevClose;
            }
        }
        done(std::move(a));
    });
}

void LiveSource::Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done)
{
    Ask<std::vector<DailyRow>>(Endpoint::Daily, s, std::move(done));
}

template <class T>
void LiveSource::Ask(Endpoint e, const Symbol& s, std::function<void(Answer<T>)> done)
{
    const QByteArray key = CacheKey(e, s);
    if (cache_.size() > 512) { // keep it small: only fresh answers are of use
        const qint64 now = now_();
        cache_.removeIf([now](const auto& it) { return now - it.value()->at >= kCacheMs; });
    }
    if (auto it = cache_.constFind(key); it != cache_.constEnd() && now_() - (*it)->at < kCacheMs)
        return done(std::any_cast<const Answer<T>&>((*it)->answer));
    Try<T>(e, s, 0, false, std::move(done));
}

template <class T>
void LiveSource::Try(Endpoint e, Symbol s, size_t next, bool unknown,
                     std::function<void(Answer<T>)> done)
{
    while (next < adapters_.size() && skipUntil_.value(adapters_[next]->Name()) > now_())
        ++next;
    if (next >= adapters_.size()) {
        Answer<T> a =
            unknown ? Answer<T>::NotKnown() : Answer<T>::Fail(QStringLiteral("no source answered"));
        if (unknown) {
            auto c = std::make_shared<Cached>();
            c->at = now_();
            c->answer = a;
            cache_.insert(CacheKey(e, s), c);
        }
        return done(a);
    }
    const Adapter& adapter = *adapters_[next];
    Fetch(adapter.Build(e, s), [this, e, s, next, unknown, done,
                                &adapter](bool ok, const QByteArray& body, const QString& why) {
        Answer<T> a = ok ? Parse<T>(adapter, body, s) : Answer<T>::Fail(why);
        if (a.outcome == Outcome::Ok) {
            auto c = std::make_shared<Cached>();
            c->at = now_();
            c->answer = a;
            cache_.insert(CacheKey(e, s), c);
            return done(std::move(a));
        }
        if (a.outcome == Outcome::Failed) skipUntil_.insert(adapter.Name(), now_() + kSkipMs);
        Try<T>(e, s, next + 1, unknown || a.outcome == Outcome::Unknown, done);
    });
}

void LiveSource::Fetch(const UpstreamRequest& r,
                       std::function<void(bool, const QByteArray&, const QString&)> done)
{
    QNetworkRequest req(QUrl(QString::fromLatin1(r.url)));
    req.setTransferTimeout(timeoutMs_);
    req.setRawHeader("Accept-Encoding", "identity");
    if (!r.referer.isEmpty()) req.setRawHeader("Referer", r.referer);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nam_->get(req);
    reply->setReadBufferSize(256 * 1024);
    struct State {
        QByteArray body;
        bool over = false;
        QTimer deadline;
    };
    auto st = std::make_shared<State>();
    QPointer<QNetworkReply> guard(reply);
    auto finish = [this, guard, st, done](bool ok, const QString& why) {
        if (st->over) return;
        st->over = true;
        st->deadline.stop();
        if (guard) {
            guard->disconnect(this);
            if (!guard->isFinished()) guard->abort();
            guard->deleteLater();
        }
        done(ok, st->body, why);
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, st, finish] {
        while (!st->over && reply->bytesAvailable() > 0) {
            st->body += reply->read(64 * 1024);
            if (st->body.size() > kMaxAnswerBytes)
                finish(false, QStringLiteral("answer too large"));
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, st, finish] {
        if (st->over) return;
        st->body += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200)
            return finish(false,
                          QStringLiteral("status %1: %2").arg(status).arg(reply->errorString()));
        if (st->body.size() > kMaxAnswerBytes)
            return finish(false, QStringLiteral("answer too large"));
        finish(true, QString());
    });
    st->deadline.setSingleShot(true);
    // Tied to the reply, so that nothing holds the state once it is gone.
    connect(&st->deadline, &QTimer::timeout, reply,
            [finish] { finish(false, QStringLiteral("no answer in time")); });
    st->deadline.start(timeoutMs_);
}
} // namespace Portal
