#pragma once
// The public sources behind one Source. Each endpoint is asked of the
// sources in the configured order until one gives a well-formed record for
// the code asked; a source that has not answered in 1.5 s gets company from
// the next one, and the first good answer wins. Every ask ends within 7 s.
//
// Health is kept per address: one that fails (no answer, a bad status, an
// answer that is no record at all) rests 30 s, then 60 s, 2 and
// at most 5 minutes on repeated failures, and its first success clears
// that. When every address rests, the one whose rest ends first is asked
// anyway, so a network that comes back is used at once. A record that
// cannot be used for the code asked fails that code at that source only.
// Answers are kept for 5 seconds per code and endpoint, and asks for the
// same one share a single upstream request. Nothing is asked unless the portal is asked.
//
// Lists (Quotes) keep to a budget, whatever their length, their number and
// however the sources answer: in any 5 s, a source that takes several codes
// at once gets at most kBatchBudget list requests (one answers a list of up
// to 60 codes; the rest split a batch that one unknown code voided), and a
// source asked one code at a time gets at most kAloneBudget. A source whose
// list request failed is not asked again for that list, at no other address
// and not code by code. While every address rests, a list asks nothing: it
// waits as the rests say (ListRetryInMs). A code a source said it does not
// know is not asked there again in a list that day (Beijing date); a page
// of the code, which the user asks for, asks again.
#include "portal/Adapters.h"
#include "portal/Source.h"

#include <QHash>
#include <QSet>
#include <QObject>

#include <any>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class QNetworkAccessManager;

namespace Portal
{
class LiveSource : public QObject, public Source
{
    Q_OBJECT

public:
    static constexpr qint64 kCacheMs = 5000;
    static constexpr qint64 kFirstRestMs = 30 * 1000;
    static constexpr qint64 kLongestRestMs = 5 * 60 * 1000;
    static constexpr qint64 kMaxAnswerBytes = 2 * 1024 * 1024;
    static constexpr int kAnswerTimeoutMs = 7000;
    static constexpr int kHedgeMs = 1500;
    static constexpr int kDeadlineMs = 7000; // the page, drawn, within 8 s
    static constexpr int kBatchBudget = 6;
    static constexpr int kAloneBudget = 2;

    explicit LiveSource(const SourceSettings& settings, QObject* parent = nullptr);
    ~LiveSource() override;

    void Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done) override;
    void Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done) override;
    void Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done) override;
    // One request for all the codes at each source that takes several (at
    // most its batch size), in the configured order; what no batch answers
    // (an unknown code, a source that voids a batch for one) is asked alone.
    void Quotes(const std::vector<Symbol>& s,
                std::function<void(std::vector<Answer<QuoteFigures>>)> done) override;
    bool KnownUnknown(const Symbol& s) const override;
    qint64 ListRetryInMs() const override;
    std::optional<qint64> QuotesKeptUntil(const std::vector<Symbol>& s) const override;
    qint64 ClockMs() const override { return now_(); }

    struct HostHealth {
        int failures = 0;     // in a row
        qint64 restUntil = 0; // on the clock below
        QString lastError;
        bool reached = false; // the last failure was an HTTP answer
    };
    // Every address asked so far, by address.
    QHash<QByteArray, HostHealth> Health() const { return health_; }
    // Every configured address, in the configured order, each once.
    QList<QByteArray> Addresses() const;
    // Now, on the clock restUntil is on.
    qint64 Now() const { return now_(); }
    // Answers kept, fresh or not yet dropped.
    int CacheSize() const { return static_cast<int>(cache_.size()); }
    // Told when an address starts resting after a success (or its first
    // ask), and when a resting one answers again: one line each, no more.
    void SetStateLog(std::function<void(const QByteArray& line)> log)
    {
        stateLog_ = std::move(log);
    }

    // Tests move time on by hand, and wait less for a stalled source.
    void SetClock(std::function<qint64()> msNow) { now_ = std::move(msNow); }
    void SetAnswerTimeoutMs(int ms) { timeoutMs_ = ms; }
    void SetHedgeMs(int ms) { hedgeMs_ = ms; }
    void SetDeadlineMs(int ms) { deadlineMs_ = ms; }
    // The day (a Julian day number) unknown codes are remembered for.
    void SetDay(std::function<int()> day) { day_ = std::move(day); }

private:
    struct Cached;
    struct Race;
    struct Batch;
    void NextBatch(const std::shared_ptr<Batch>& b);
    void AskGroup(const std::shared_ptr<Batch>& b, const QByteArray& base, const QByteArray& lane);
    void AskAlone(const std::shared_ptr<Batch>& b);
    void FinishBatch(const std::shared_ptr<Batch>& b);
    // What a source has said of codes today, by symbol key: not known, or
    // answered in a batch; and whether it voided a batch today.
    struct Memory {
        int day = -1;
        QSet<QByteArray> unknown, good;
        bool voided = false;
    };
    Memory& MemoryOf(size_t adapter);
    bool UnknownAt(size_t adapter, const Symbol& s) const;
    // A source's list requests in any 5 s: more for one that takes a batch.
    int Budget(size_t adapter) const;
    // Takes one request of a source's list budget; false when it is spent.
    bool Spend(size_t adapter);
    // The first address of a source's quote form that does not rest.
    QByteArray Usable(size_t adapter, QByteArray* lane) const;
    // A source's addresses of one form, the one that answered last first;
    // lane: the settings list they came from.
    QList<QByteArray> LastGoodFirst(const Adapter& a, Endpoint e, int form, QByteArray* lane) const;
    struct Candidate {
        size_t adapter = 0;
        int form = 0;
        QByteArray base;
        QByteArray lane; // the settings list the address came from
    };
    struct Fetched {
        bool reached = false; // an HTTP answer came, whatever it was
        bool ok = false;      // status 200, whole, within the caps
        QByteArray body;
        QString why;
    };
    // One parse of a body into an Answer<T>, held as std::any.
    using Parser =
        std::function<std::tuple<Outcome, std::any, QString>(const Adapter&, const QByteArray&)>;

    template <class T> void Ask(Endpoint e, const Symbol& s, std::function<void(Answer<T>)> done);
    std::vector<Candidate> Plan(Endpoint e) const;
    void Launch(const std::shared_ptr<Race>& race);
    void Landed(const std::shared_ptr<Race>& race, const Candidate& c, const Fetched& f);
    void Conclude(const std::shared_ptr<Race>& race, Outcome outcome, const std::any& answer);
    void Rest(const QByteArray& base, const QString& why, bool reached = true);
    void Heal(const QByteArray& base, const QByteArray& lane);
    // Returns a function that drops the request unanswered.
    std::function<void()> Fetch(const UpstreamRequest& r, std::function<void(Fetched)> done);

    std::vector<std::unique_ptr<Adapter>> adapters_;
    QNetworkAccessManager* nam_;
    QHash<QByteArray, HostHealth> health_;
    QHash<QByteArray, QByteArray> preferred_; // lane -> the address that last answered
    QHash<QByteArray, std::shared_ptr<Cached>> cache_;
    QHash<QByteArray, std::shared_ptr<Race>> inFlight_;
    QHash<QByteArray, std::shared_ptr<Batch>> batchesInFlight_;
    std::vector<Memory> memory_;         // by adapter
    std::vector<QList<qint64>> spent_;   // by adapter: list requests in the last 5 s
    std::function<int()> day_;
    std::function<qint64()> now_;
    std::function<void(const QByteArray&)> stateLog_;
    int timeoutMs_ = kAnswerTimeoutMs;
    int hedgeMs_ = kHedgeMs;
    int deadlineMs_ = kDeadlineMs;
};
} // namespace Portal
