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
#include <deque>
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
    memory_.resize(adapters_.size());
    spent_.resize(adapters_.size());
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

std::optional<qint64> LiveSource::QuotesKeptUntil(const std::vector<Symbol>& s) const
{
    const qint64 now = now_();
    std::optional<qint64> until;
    for (const Symbol& x : s) {
        const auto it = cache_.constFind(CacheKey(Endpoint::Quote, x));
        if (it == cache_.constEnd() || now - (*it)->at >= kCacheMs) return std::nullopt;
        until = std::min(until.value_or((*it)->at + kCacheMs), (*it)->at + kCacheMs);
    }
    return until;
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
// one, the source being asked and the groups of codes still to ask it, and
// everyone waiting for the answers.
struct LiveSource::Batch {
    QByteArray key;
    std::vector<Symbol> symbols;
    std::vector<Answer<QuoteFigures>> answers;
    std::vector<size_t> left;
    size_t adapter = 0;
    std::deque<std::vector<size_t>> groups; // for the source being asked
    // The second pass asks the sources that voided a batch again, for the
    // codes no other source answered: most often just the unknown ones.
    int pass = 0;
    std::vector<size_t> voided;
    bool reached = false, asked = false;
    bool spent = false; // a source's budget stopped an ask
    QString why = QStringLiteral("no source to ask");
    std::vector<std::function<void(std::vector<Answer<QuoteFigures>>)>> waiters;
};

namespace
{
QByteArray SymbolKey(const Symbol& s)
{
    return s.Text() + (s.index ? ":i" : ":s");
}
} // namespace

LiveSource::Memory& LiveSource::MemoryOf(size_t adapter)
{
    Memory& m = memory_[adapter];
    const int day = day_ ? day_() : Today();
    if (m.day != day) m = Memory{day, {}, {}, false};
    return m;
}

bool LiveSource::UnknownAt(size_t adapter, const Symbol& s) const
{
    const Memory& m = memory_[adapter];
    return m.day == (day_ ? day_() : Today()) && m.unknown.contains(SymbolKey(s));
}

bool LiveSource::KnownUnknown(const Symbol& s) const
{
    for (size_t a = 0; a < adapters_.size(); ++a)
        if (!UnknownAt(a, s)) return false;
    return !adapters_.empty();
}

int LiveSource::Budget(size_t adapter) const
{
    return adapters_[adapter]->BatchSize() > 0 ? kBatchBudget : kAloneBudget;
}

bool LiveSource::Spend(size_t adapter)
{
    QList<qint64>& spent = spent_[adapter];
    const qint64 now = now_();
    while (!spent.isEmpty() && now - spent.front() >= kCacheMs)
        spent.removeFirst();
    if (spent.size() >= Budget(adapter)) return false;
    spent.append(now);
    return true;
}

QByteArray LiveSource::Usable(size_t adapter, QByteArray* lane) const
{
    for (const QByteArray& x : LastGoodFirst(*adapters_[adapter], Endpoint::Quote, 0, lane))
        if (health_.value(x).restUntil <= now_()) return x;
    return QByteArray();
}

qint64 LiveSource::ListRetryInMs() const
{
    // When the first source may be asked again: its first address to end
    // its rest, or the oldest request of its spent budget to age out.
    qint64 soonest = -1;
    const qint64 now = now_();
    for (size_t a = 0; a < adapters_.size(); ++a) {
        qint64 rest = -1;
        for (const QByteArray& x : adapters_[a]->Bases(Endpoint::Quote, 0)) {
            const qint64 wait = std::max<qint64>(0, health_.value(x).restUntil - now);
            rest = rest < 0 ? wait : std::min(rest, wait);
        }
        QList<qint64> spent = spent_[a];
        while (!spent.isEmpty() && now - spent.front() >= kCacheMs)
            spent.removeFirst();
        const qint64 free = spent.size() < Budget(a) ? 0 : spent.front() + kCacheMs - now;
        const qint64 wait = std::max<qint64>(std::max<qint64>(rest, 0), free);
        if (wait <= 0) return 0;
        soonest = soonest < 0 ? wait : std::min(soonest, wait);
    }
    return std::max<qint64>(soonest, 0);
}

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
        else if (KnownUnknown(s[i]))
            b->answers[i] = Answer<QuoteFigures>::NotKnown();
        else
            b->left.push_back(i);
    }
    NextBatch(b);
}

void LiveSource::FinishBatch(const std::shared_ptr<Batch>& b)
{
    // What no source answered: unknown where one said so, else failed, or
    // unreachable when nothing answered at all.
    for (size_t i : b->left) {
        bool unknown = false;
        for (size_t a = 0; a < adapters_.size() && !unknown; ++a)
            unknown = UnknownAt(a, b->symbols[i]);
        if (unknown) {
            b->answers[i] = Answer<QuoteFigures>::NotKnown();
            continue;
        }
        Answer<QuoteFigures> a;
        // Nothing asked: every address rests, and each failed as it did last;
        // or the sources' budget is spent, which is no network fault.
        bool reached = b->reached || (!b->asked && b->spent);
        if (!b->asked)
            for (const HostHealth& h : health_)
                reached = reached || h.reached;
        a.outcome = reached ? Outcome::Failed : Outcome::Unreachable;
        a.why = b->spent    ? QStringLiteral("the sources' budget for now is spent")
                : b->asked ? b->why
                           : QStringLiteral("every source rests");
        b->answers[i] = a;
    }
    b->left.clear();
    if (auto it = batchesInFlight_.find(b->key); it != batchesInFlight_.end() && *it == b)
        batchesInFlight_.erase(it);
    const auto waiters = std::move(b->waiters);
    b->waiters.clear();
    for (const auto& done : waiters)
        done(b->answers);
}

void LiveSource::NextBatch(const std::shared_ptr<Batch>& b)
{
    if (b->left.empty()) return FinishBatch(b);
    for (; b->adapter < adapters_.size(); ++b->adapter) {
        const size_t at = b->adapter;
        const Adapter& a = *adapters_[at];
        if (a.BatchSize() <= 0) continue;
        if (b->pass == 1 && std::find(b->voided.begin(), b->voided.end(), at) == b->voided.end())
            continue;
        QByteArray lane;
        const QByteArray base = Usable(at, &lane);
        if (base.isEmpty()) continue;
        // Codes it said today that it does not know are not asked again.
        // Once it voided a batch for a code it does not know, the codes it
        // answered today go together, and the others go to the next
        // source first; it is asked for them in the second pass only if no
        // other source answers them, to find that code.
        Memory& m = MemoryOf(at);
        std::vector<size_t> known, unproven;
        for (size_t i : b->left) {
            const QByteArray k = SymbolKey(b->symbols[i]);
            if (m.unknown.contains(k)) continue;
            (b->pass == 0 && m.voided && !m.good.contains(k) ? unproven : known).push_back(i);
        }
        if (!unproven.empty() &&
            std::find(b->voided.begin(), b->voided.end(), at) == b->voided.end())
            b->voided.push_back(at);
        b->groups.clear();
        const auto size = static_cast<size_t>(a.BatchSize());
        for (size_t from = 0; from < known.size(); from += size)
            b->groups.emplace_back(known.begin() + static_cast<qsizetype>(from),
                                   known.begin() +
                                       static_cast<qsizetype>(std::min(known.size(), from + size)));
        if (b->groups.empty()) continue;
        return AskGroup(b, base, lane);
    }
    if (b->pass == 0 && !b->voided.empty()) {
        b->pass = 1;
        b->adapter = 0;
        return NextBatch(b);
    }
    AskAlone(b);
}

void LiveSource::AskGroup(const std::shared_ptr<Batch>& b, const QByteArray& base,
                          const QByteArray& lane)
{
    const size_t at = b->adapter;
    const bool empty = b->groups.empty();
    if (empty || !Spend(at)) {
        if (!empty) b->spent = true;
        // Done with this source, or its budget is spent: the codes still
        // without an answer go to the next one.
        b->groups.clear();
        ++b->adapter;
        return NextBatch(b);
    }
    const std::vector<size_t> asked = std::move(b->groups.front());
    b->groups.pop_front();
    std::vector<Symbol> symbols;
    for (size_t i : asked)
        symbols.push_back(b->symbols[i]);
    b->asked = true;
    Fetch(adapters_[at]->BuildBatch(base, symbols),
          [this, b, at, base, lane, asked, symbols](Fetched f) {
              b->reached = b->reached || f.reached;
              if (!f.ok) {
                  // Failed: not asked again for this list, anywhere.
                  Rest(base, f.why, f.reached);
                  b->why = f.why;
                  b->groups.clear();
                  ++b->adapter;
                  return NextBatch(b);
              }
              Heal(base, lane);
              Memory& m = MemoryOf(at);
              const auto parsed = adapters_[at]->ParseBatch(f.body, symbols);
              if (parsed.size() != asked.size()) {
                  // Voided by a code it does not know: each half asked
                  // apart, down to the code itself.
                  m.voided = true;
                  bool later = false; // another source may answer most of them
                  for (size_t x = at + 1; x < adapters_.size() && !later; ++x) {
                      QByteArray other;
                      later = adapters_[x]->BatchSize() > 0 && !Usable(x, &other).isEmpty();
                  }
                  // Codes that another source does not know either are
                  // taken for the ones it does not know: no search.
                  bool elsewhere = true;
                  for (const Symbol& one : symbols) {
                      bool any = false;
                      for (size_t x = 0; x < adapters_.size() && !any; ++x)
                          any = x != at && UnknownAt(x, one);
                      elsewhere = elsewhere && any;
                  }
                  if (b->pass == 0 && asked.size() > 1 && later) {
                      if (std::find(b->voided.begin(), b->voided.end(), at) == b->voided.end())
                          b->voided.push_back(at);
                  } else if (asked.size() == 1 || elsewhere) {
                      for (const Symbol& one : symbols)
                          m.unknown.insert(SymbolKey(one));
                  } else {
                      const auto half = asked.begin() + static_cast<qsizetype>(asked.size() / 2);
                      b->groups.emplace_front(half, asked.end());
                      b->groups.emplace_front(asked.begin(), half);
                  }
                  return AskGroup(b, base, lane);
              }
              // One time for the whole answer: codes that came together
              // expire together, and are asked again together (a clock that
              // ticked while they were stored once split the next request
              // in two).
              const qint64 answeredAt = now_();
              std::vector<size_t> done;
              for (size_t k = 0; k < asked.size(); ++k) {
                  const QByteArray key = SymbolKey(symbols[k]);
                  if (parsed[k].outcome == Outcome::Unknown) m.unknown.insert(key);
                  if (parsed[k].outcome != Outcome::Ok) {
                      if (parsed[k].outcome != Outcome::Unknown) b->why = parsed[k].why;
                      continue;
                  }
                  m.good.insert(key);
                  b->answers[asked[k]] = parsed[k];
                  done.push_back(asked[k]);
                  auto c = std::make_shared<Cached>();
                  c->at = answeredAt;
                  c->answer = parsed[k];
                  cache_.insert(CacheKey(Endpoint::Quote, symbols[k]), c);
              }
              std::erase_if(b->left, [&](size_t i) {
                  return std::find(done.begin(), done.end(), i) != done.end();
              });
              AskGroup(b, base, lane);
          });
}

void LiveSource::AskAlone(const std::shared_ptr<Batch>& b)
{
    // What no batch answered, at the sources asked one code at a time: a
    // few codes each (the budget), at the address that answered last.
    std::vector<std::pair<size_t, size_t>> asks; // (adapter, row)
    std::vector<size_t> rest = b->left;
    for (size_t at = 0; at < adapters_.size() && !rest.empty(); ++at) {
        if (adapters_[at]->BatchSize() > 0) continue;
        QByteArray lane;
        if (Usable(at, &lane).isEmpty()) continue;
        for (auto it = rest.begin(); it != rest.end();) {
            // Not asked where it is not known, nor once two sources said
            // they do not know it.
            int unknownAt = 0;
            for (size_t x = 0; x < adapters_.size(); ++x)
                unknownAt += UnknownAt(x, b->symbols[*it]) ? 1 : 0;
            if (UnknownAt(at, b->symbols[*it]) || unknownAt >= 2) {
                ++it;
                continue;
            }
            if (!Spend(at)) {
                b->spent = true;
                break;
            }
            asks.push_back({at, *it});
            it = rest.erase(it);
        }
    }
    if (asks.empty()) return FinishBatch(b);
    auto count = std::make_shared<size_t>(asks.size());
    for (const auto& [at, i] : asks) {
        QByteArray lane;
        const QByteArray base = Usable(at, &lane);
        auto landed = [this, b, at = at, i = i, base, lane, count](Fetched f) {
            b->reached = b->reached || f.reached;
            if (!f.ok) {
                Rest(base, f.why, f.reached);
                b->why = f.why;
            } else {
                const Symbol& s = b->symbols[i];
                Answer<QuoteFigures> a = adapters_[at]->ParseQuote(f.body, s);
                if (a.outcome == Outcome::Failed) {
                    Rest(base, a.why, true);
                    b->why = a.why;
                } else {
                    Heal(base, lane);
                    if (a.outcome == Outcome::Unknown) MemoryOf(at).unknown.insert(SymbolKey(s));
                    if (a.outcome == Outcome::Rejected) b->why = a.why;
                    if (a.outcome == Outcome::Ok) {
                        auto c = std::make_shared<Cached>();
                        c->at = now_();
                        c->answer = a;
                        cache_.insert(CacheKey(Endpoint::Quote, s), c);
                        b->answers[i] = a;
                        std::erase(b->left, i);
                    }
                }
            }
            if (--*count == 0) FinishBatch(b);
        };
        b->asked = true;
        Fetch(adapters_[at]->Build(Endpoint::Quote, 0, base, b->symbols[i]), landed);
    }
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
            Rest(p.first.base, QStringLiteral("no answer in time"), false);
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
        Rest(c.base, f.why, f.reached);
        race->why = f.why;
        return Launch(race);
    }
    auto [outcome, answer, why] = race->parse(*adapters_[c.adapter], f.body);
    switch (outcome) {
    case Outcome::Ok:
        Heal(c.base, c.lane);
        if (race->e == Endpoint::Quote) MemoryOf(c.adapter).unknown.remove(SymbolKey(race->s));
        return Conclude(race, outcome, answer);
    case Outcome::Unknown: // healthy; its other addresses would say the same
        Heal(c.base, c.lane);
        if (race->e == Endpoint::Quote) MemoryOf(c.adapter).unknown.insert(SymbolKey(race->s));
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

void LiveSource::Rest(const QByteArray& base, const QString& why, bool reached)
{
    HostHealth& h = health_[base];
    h.reached = reached;
    // Several requests that fail together are one failure of the address.
    if (h.restUntil > now_()) {
        h.lastError = h.lastError.isEmpty() ? why : h.lastError;
        return;
    }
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
