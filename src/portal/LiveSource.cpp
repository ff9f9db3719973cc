#include "portal/LiveSource.h"

#include "browser/NetVerdict.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>

namespace Portal
{
struct LiveSource::Cached {
    qint64 at = 0;
    std::any answer; // Answer<T> for the endpoint's T
};

// One ask on its way: the addresses still to try, those being asked, and
// everyone waiting for the answer.
struct LiveSource::Race {
    Endpoint e = Endpoint::Quote;
    Symbol s;
    QByteArray key;
    Parser parse;
    std::function<std::any(Outcome, const QString&)> failure;
    std::vector<Candidate> plan;
    size_t next = 0;
    std::map<int, std::pair<Candidate, std::function<void()>>> pending;
    int nextId = 0;
    std::vector<size_t> settled; // sources that said they do not know the code
    bool over = false, unknown = false, reached = false;
    QString why = QStringLiteral("no source to ask");
    std::vector<std::function<void(const std::any&)>> waiters;
    QTimer hedge, deadline;
    // Without a good answer: unknown if any source said so, failed if any
    // answered at all, else the network is down.
    Outcome Verdict() const
    {
        return unknown ? Outcome::Unknown : reached ? Outcome::Failed : Outcome::Unreachable;
    }
};

namespace
{
QByteArray CacheKey(Endpoint e, const Symbol& s)
{
    return QByteArray::number(static_cast<int>(e)) + ':' + s.Text() + (s.index ? ":i" : ":s");
}

// Visits the first item of each list, then the second of each, and so on.
template <class T, class F> void Interleave(const std::vector<std::vector<T>>& lists, F visit)
{
    for (size_t i = 0;; ++i) {
        bool any = false;
        for (const auto& list : lists) {
            if (i >= list.size()) continue;
            any = true;
            visit(list[i]);
        }
        if (!any) return;
    }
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
    now_ = [clock] { return clock->elapsed() + kLongestRestMs; }; // never "before" a rest of 0
}

QList<QByteArray> LiveSource::Addresses() const
{
    QList<QByteArray> all;
    for (const auto& a : adapters_)
        for (Endpoint e : {Endpoint::Quote, Endpoint::Minutes, Endpoint::Daily})
            for (int f = 0; f < a->Forms(e); ++f)
                for (const QByteArray& b : a->Bases(e, f))
                    if (!all.contains(b)) all.append(b);
    return all;
}

LiveSource::~LiveSource()
{
    // Nobody is told: the portal goes with us.
    for (const auto& race : inFlight_) {
        race->over = true;
        for (auto& [id, p] : race->pending)
            p.second();
    }
}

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

// Several codes on their way: the answers so far, the codes still without
// one, the next source to ask for them, and everyone waiting for them.
struct LiveSource::Batch {
    QByteArray key;
    std::vector<Symbol> symbols;
    std::vector<Answer<QuoteFigures>> answers;
    std::vector<size_t> left;
    size_t adapter = 0;
    std::vector<std::function<void(std::vector<Answer<QuoteFigures>>)>> waiters;
};

void LiveSource::Quotes(const std::vector<Symbol>& s,
                        std::function<void(std::vector<Answer<QuoteFigures>>)> done)
{
    QByteArray key;
    for (const Symbol& x : s)
        key += CacheKey(Endpoint::Quote, x) + '|';
    // The same list asked already and not answered yet: wait for that answer.
    if (auto it = batchesInFlight_.constFind(key); it != batchesInFlight_.constEnd())
        return (*it)->waiters.push_back(std::move(done));
    auto b = std::make_shared<Batch>();
    b->key = key;
    b->symbols = s;
    b->answers.resize(s.size());
    b->waiters.push_back(std::move(done));
    batchesInFlight_.insert(key, b);
    const qint64 now = now_();
    for (size_t i = 0; i < s.size(); ++i) {
        const auto it = cache_.constFind(CacheKey(Endpoint::Quote, s[i]));
        if (it != cache_.constEnd() && now - (*it)->at < kCacheMs)
            b->answers[i] = std::any_cast<const Answer<QuoteFigures>&>((*it)->answer);
        else
            b->left.push_back(i);
    }
    NextBatch(b);
}

void LiveSource::FinishBatch(const std::shared_ptr<Batch>& b)
{
    if (auto it = batchesInFlight_.find(b->key); it != batchesInFlight_.end() && *it == b)
        batchesInFlight_.erase(it);
    for (const auto& done : b->waiters)
        done(b->answers);
    b->waiters.clear();
}

void LiveSource::NextBatch(const std::shared_ptr<Batch>& b)
{
    if (b->left.empty()) return FinishBatch(b);
    for (; b->adapter < adapters_.size(); ++b->adapter) {
        const Adapter& a = *adapters_[b->adapter];
        if (a.BatchSize() <= 0) continue;
        // Its address that answered last, or the next one not resting.
        QByteArray lane;
        const QList<QByteArray> bases = LastGoodFirst(a, Endpoint::Quote, 0, &lane);
        QByteArray base;
        for (const QByteArray& x : bases)
            if (health_.value(x).restUntil <= now_()) {
                base = x;
                break;
            }
        if (base.isEmpty()) continue;
        std::vector<size_t> asked(
            b->left.begin(),
            b->left.begin() +
                std::min<qsizetype>(static_cast<qsizetype>(b->left.size()), a.BatchSize()));
        std::vector<Symbol> symbols;
        for (size_t i : asked)
            symbols.push_back(b->symbols[i]);
        const size_t at = b->adapter++;
        Fetch(a.BuildBatch(base, symbols), [this, b, at, base, lane, asked, symbols](Fetched f) {
            if (!f.ok) {
                Rest(base, f.why);
                return NextBatch(b);
            }
            Heal(base, lane);
            const auto parsed = adapters_[at]->ParseBatch(f.body, symbols);
            if (parsed.size() != asked.size()) return NextBatch(b); // voided: the next source
            std::vector<size_t> still;
            // One time for the whole answer: codes that came together expire
            // together, and are asked again together (a clock that ticked
            // while they were stored once split the next request in two).
            const qint64 answeredAt = now_();
            for (size_t k = 0; k < asked.size(); ++k) {
                if (parsed[k].outcome != Outcome::Ok) {
                    still.push_back(asked[k]);
                    continue;
                }
                b->answers[asked[k]] = parsed[k];
                auto c = std::make_shared<Cached>();
                c->at = answeredAt;
                c->answer = parsed[k];
                cache_.insert(CacheKey(Endpoint::Quote, symbols[k]), c);
            }
            // Codes past the batch size wait for the next source, as do these.
            for (size_t i : b->left)
                if (std::find(asked.begin(), asked.end(), i) == asked.end()) still.push_back(i);
            b->left = std::move(still);
            NextBatch(b);
        });
        return;
    }
    // What no batch answered: each code asked alone, every source in turn.
    auto count = std::make_shared<size_t>(b->left.size());
    for (size_t i : std::vector<size_t>(b->left))
        Quote(b->symbols[i], [this, b, i, count](Answer<QuoteFigures> a) {
            b->answers[i] = std::move(a);
            if (--*count == 0) FinishBatch(b);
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
    auto deliver = [done](const std::any& a) { done(std::any_cast<const Answer<T>&>(a)); };
    // Asked already and not answered yet: wait for that answer.
    if (auto it = inFlight_.constFind(key); it != inFlight_.constEnd())
        return (*it)->waiters.push_back(deliver);

    auto race = std::make_shared<Race>();
    race->e = e;
    race->s = s;
    race->key = key;
    race->parse = [s](const Adapter& a, const QByteArray& body) {
        Answer<T> r = Parse<T>(a, body, s);
        return std::tuple<Outcome, std::any, QString>(r.outcome, r, r.why);
    };
    race->failure = [](Outcome o, const QString& why) {
        Answer<T> a;
        a.outcome = o;
        a.why = o == Outcome::Unknown ? QStringLiteral("unknown code") : why;
        return std::any(a);
    };
    race->plan = Plan(e);
    race->waiters.push_back(deliver);
    inFlight_.insert(key, race);

    const std::weak_ptr<Race> weak = race;
    race->hedge.setSingleShot(true);
    connect(&race->hedge, &QTimer::timeout, this, [this, weak] {
        if (auto r = weak.lock()) Launch(r);
    });
    race->deadline.setSingleShot(true);
    connect(&race->deadline, &QTimer::timeout, this, [this, weak] {
        auto r = weak.lock();
        if (!r || r->over) return;
        // What has not answered by now counts as not reached.
        for (auto& [id, p] : r->pending)
            Rest(p.first.base, QStringLiteral("no answer in time"));
        r->why = QStringLiteral("no answer in time");
        const Outcome o = r->Verdict();
        Conclude(r, o, r->failure(o, r->why));
    });
    race->deadline.start(deadlineMs_);
    Launch(race);
}

QList<QByteArray> LiveSource::LastGoodFirst(const Adapter& a, Endpoint e, int form,
                                            QByteArray* lane) const
{
    QList<QByteArray> bases = a.Bases(e, form);
    *lane = a.Name() + ':' + bases.join(',');
    const qsizetype first = bases.indexOf(preferred_.value(*lane));
    if (first > 0) std::rotate(bases.begin(), bases.begin() + first, bases.end());
    return bases;
}

std::vector<LiveSource::Candidate> LiveSource::Plan(Endpoint e) const
{
    // Each source's own list: its forms side by side, each starting with the
    // address that answered last; then one of each source in turn, so that a
    // second source is asked before a first one's spare addresses.
    std::vector<std::vector<Candidate>> own(adapters_.size());
    std::vector<Candidate> every;
    for (size_t a = 0; a < adapters_.size(); ++a) {
        std::vector<std::vector<Candidate>> forms;
        for (int f = 0; f < adapters_[a]->Forms(e); ++f) {
            QByteArray lane;
            const QList<QByteArray> bases = LastGoodFirst(*adapters_[a], e, f, &lane);
            std::vector<Candidate> list;
            for (const QByteArray& b : bases)
                list.push_back({a, f, b, lane});
            forms.push_back(std::move(list));
        }
        Interleave(forms, [&](const Candidate& c) {
            every.push_back(c);
            if (health_.value(c.base).restUntil <= now_()) own[a].push_back(c);
        });
    }
    std::vector<Candidate> plan;
    Interleave(own, [&](const Candidate& c) { plan.push_back(c); });
    if (plan.empty() && !every.empty()) {
        // Everything rests: the address whose rest ends first is asked anyway.
        const auto soonest = std::min_element(every.begin(), every.end(), [this](auto& x, auto& y) {
            return health_.value(x.base).restUntil < health_.value(y.base).restUntil;
        });
        plan.push_back(*soonest);
    }
    return plan;
}

void LiveSource::Launch(const std::shared_ptr<Race>& race)
{
    if (race->over) return;
    while (race->next < race->plan.size()) {
        const Candidate c = race->plan[race->next++];
        if (std::find(race->settled.begin(), race->settled.end(), c.adapter) != race->settled.end())
            continue;
        const int id = race->nextId++;
        race->pending[id] = {c, [] {}};
        const std::weak_ptr<Race> weak = race;
        auto drop = Fetch(adapters_[c.adapter]->Build(race->e, c.form, c.base, race->s),
                          [this, weak, c, id](Fetched f) {
                              auto r = weak.lock();
                              if (!r || r->pending.erase(id) == 0) return;
                              Landed(r, c, f);
                          });
        if (auto it = race->pending.find(id); it != race->pending.end())
            it->second.second = std::move(drop);
        // Not answered in a while: the next one is asked as well.
        race->hedge.start(hedgeMs_);
        return;
    }
    if (!race->pending.empty()) return; // the last ones may still answer
    const Outcome o = race->Verdict();
    Conclude(race, o, race->failure(o, race->why));
}

void LiveSource::Landed(const std::shared_ptr<Race>& race, const Candidate& c, const Fetched& f)
{
    if (race->over) return; // late: dropped, and no failure of its source
    if (f.reached) race->reached = true;
    if (!f.ok) {
        Rest(c.base, f.why);
        race->why = f.why;
        return Launch(race);
    }
    auto [outcome, answer, why] = race->parse(*adapters_[c.adapter], f.body);
    switch (outcome) {
    case Outcome::Ok:
        Heal(c.base, c.lane);
        return Conclude(race, outcome, answer);
    case Outcome::Unknown: // healthy; its other addresses would say the same
        Heal(c.base, c.lane);
        race->unknown = true;
        race->settled.push_back(c.adapter);
        return Launch(race);
    case Outcome::Rejected:
        // A record of this code that cannot be used (an index's or a bond's
        // figures in units the parser doubts, a figure that does not read):
        // the next source is asked for this code, and this one stays in use
        // for every other code. Its other addresses would send the same.
        Heal(c.base, c.lane);
        race->why = why;
        race->settled.push_back(c.adapter);
        return Launch(race);
    case Outcome::Failed:
    case Outcome::Unreachable:
        Rest(c.base, why);
        race->why = why;
        return Launch(race);
    }
}

void LiveSource::Conclude(const std::shared_ptr<Race>& race, Outcome outcome,
                          const std::any& answer)
{
    race->over = true;
    race->hedge.stop();
    race->deadline.stop();
    for (auto& [id, p] : race->pending)
        p.second(); // late ones are dropped unanswered
    race->pending.clear();
    if (auto it = inFlight_.find(race->key); it != inFlight_.end() && *it == race)
        inFlight_.erase(it);
    if (outcome == Outcome::Ok || outcome == Outcome::Unknown) {
        auto c = std::make_shared<Cached>();
        c->at = now_();
        c->answer = answer;
        cache_.insert(race->key, c);
    }
    const auto waiters = std::move(race->waiters);
    race->waiters.clear();
    for (const auto& w : waiters)
        w(answer);
}

void LiveSource::Rest(const QByteArray& base, const QString& why)
{
    HostHealth& h = health_[base];
    h.failures = std::min(h.failures + 1, 16);
    const qint64 rest = std::min(kFirstRestMs << (h.failures - 1), kLongestRestMs);
    h.restUntil = now_() + rest;
    // What is shown (GET /healthz) names the kind of failure, never what
    // was asked: the addresses Qt writes into its messages go.
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S*"));
    h.lastError = QString(why).replace(address, QStringLiteral("<address>"));
    if (h.failures == 1 && stateLog_)
        stateLog_("upstream " + base + " resting " + QByteArray::number(rest / 1000) +
                  " s: " + why.toUtf8());
}

void LiveSource::Heal(const QByteArray& base, const QByteArray& lane)
{
    HostHealth& h = health_[base];
    if (h.failures > 0 && stateLog_) stateLog_("upstream " + base + " answers again");
    h.failures = 0;
    h.restUntil = 0;
    preferred_.insert(lane, base);
}

std::function<void()> LiveSource::Fetch(const UpstreamRequest& r, std::function<void(Fetched)> done)
{
    QNetworkRequest req(QUrl(QString::fromLatin1(r.url)));
    req.setTransferTimeout(timeoutMs_);
    req.setRawHeader("Accept-Encoding", "identity");
    req.setRawHeader("User-Agent", kUserAgent);
    req.setRawHeader("Accept-Language", kAcceptLanguage);
    if (!r.referer.isEmpty()) req.setRawHeader("Referer", r.referer);
    // Redirects only within the address asked, and few of them.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(3);
    QNetworkReply* reply = nam_->get(req);
    reply->setReadBufferSize(256 * 1024);
    struct State {
        Fetched f;
        bool over = false;
        QTimer deadline;
    };
    auto st = std::make_shared<State>();
    QPointer<QNetworkReply> guard(reply);
    auto end = [this, guard, st] {
        st->over = true;
        st->deadline.stop();
        if (guard) {
            guard->disconnect(this);
            if (!guard->isFinished()) guard->abort();
            guard->deleteLater();
        }
    };
    auto finish = [st, end, done](bool reached, bool ok, const QString& why) {
        if (st->over) return;
        end();
        st->f.reached = reached;
        st->f.ok = ok;
        st->f.why = why;
        done(std::move(st->f));
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, st, finish] {
        while (!st->over && reply->bytesAvailable() > 0) {
            st->f.body += reply->read(64 * 1024);
            if (st->f.body.size() > kMaxAnswerBytes)
                finish(true, false, QStringLiteral("answer too large"));
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, st, finish] {
        if (st->over) return;
        st->f.body += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const auto error = reply->error();
        const QString why = QStringLiteral("status %1: %2").arg(status).arg(reply->errorString());
        if (Net::NetworkLevel(error) || (status == 0 && error != QNetworkReply::NoError))
            return finish(false, false, why);
        if (error != QNetworkReply::NoError || status != 200) return finish(true, false, why);
        if (st->f.body.size() > kMaxAnswerBytes)
            return finish(true, false, QStringLiteral("answer too large"));
        finish(true, true, QString());
    });
    st->deadline.setSingleShot(true);
    // Tied to the reply, so that nothing holds the state once it is gone.
    connect(&st->deadline, &QTimer::timeout, reply,
            [finish] { finish(false, false, QStringLiteral("no answer in time")); });
    st->deadline.start(timeoutMs_);
    return [st, end] {
        if (!st->over) end();
    };
}
} // namespace Portal
