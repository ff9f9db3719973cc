#pragma once
// The public sources behind one Source: each endpoint is asked of the
// sources in the configured order until one gives a well-formed record for
// the code asked. A source that fails is left alone for 5 minutes; answers
// are kept for 5 seconds per code and endpoint. Nothing is asked unless the
// portal is asked: no prefetch, no timer.
#include "Adapters.h"
#include "Source.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace Portal
{
class LiveSource : public QObject, public Source
{
    Q_OBJECT

public:
    static constexpr qint64 kCacheMs = 5000;
    static constexpr qint64 kSkipMs = 5 * 60 * 1000;
    static constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;
    static constexpr int kAnswerTimeoutMs = 10000;

    explicit LiveSource(const SourceSettings& settings, QObject* parent = nullptr);
    ~LiveSource() override;

    void Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done) override;
    void Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done) override;
    void Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done) override;

    // Tests move time on by hand, and wait less for a stalled source.
    void SetClock(std::function<qint64()> msNow) { now_ = std::move(msNow); }
    void SetAnswerTimeoutMs(int ms) { timeoutMs_ = ms; }

private:
    struct Cached;
    template <class T> void Ask(Endpoint e, const Symbol& s, std::function<void(Answer<T>)> done);
    template <class T>
    void Try(Endpoint e, Symbol s, size_t next, bool unknown, std::function<void(Answer<T>)> done);
    void Fetch(const UpstreamRequest& r,
               std::function<void(bool ok, const QByteArray& body, const QString& why)> done);

    std::vector<std::unique_ptr<Adapter>> adapters_;
    QNetworkAccessManager* nam_;
    QHash<QByteArray, qint64> skipUntil_; // by source name
    QHash<QByteArray, std::shared_ptr<Cached>> cache_;
    std::function<qint64()> now_;
    int timeoutMs_ = kAnswerTimeoutMs;
};
} // namespace Portal
