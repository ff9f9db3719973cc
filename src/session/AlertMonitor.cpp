#include "session/AlertMonitor.h"

#include "browser/PageEngine.h"
#include "portal/PageForm.h"
#include "quote/QuoteText.h"
#include "quote/RefreshClock.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"

#include <QTimer>

namespace Session
{
namespace
{
// A quiet request that has not ended by then is dropped until the next minute.
constexpr int kTransferMs = 20 * 1000;
} // namespace

AlertMonitor::AlertMonitor(QuoteSession& session, QObject* parent)
    : QObject(parent), session_(session)
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &AlertMonitor::Tick);
    // The engine's own timeout waits for silence only: a page sent a byte
    // at a time would hold the checks for ever.
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &AlertMonitor::TimedOut);
    connect(&session_, &QuoteSession::clockJumped, this, &AlertMonitor::Start);
}

void AlertMonitor::TimedOut()
{
    if (queue_.isEmpty()) return;
    queue_.clear();
    if (engine_) {
        engine_->OnComplete = nullptr;
        engine_->Navigate(QStringLiteral("about:blank"));
    }
    Schedule();
}

AlertMonitor::~AlertMonitor() = default;

void AlertMonitor::SetLevels(const std::map<QByteArray, Alerts::Levels>& levels)
{
    std::map<QByteArray, Alerts::Watch> watches;
    for (const auto& [code, l] : levels) {
        const auto old = alerts_.find(code);
        watches.emplace(code, old != alerts_.end() && old->second.levels() == l ? old->second
                                                                                : Alerts::Watch(l));
    }
    alerts_ = std::move(watches);
}

QList<QByteArray> AlertMonitor::Codes() const
{
    QList<QByteArray> codes;
    QSet<QByteArray> seen;
    auto add = [&](const QByteArray& code) {
        if (codes.size() >= Alerts::kMostAsked) return; // the rest stay unasked
        const QByteArray lower = code.trimmed().toLower();
        if (seen.contains(lower)) return;
        seen.insert(lower);
        codes << code;
    };
    for (const auto& entry : alerts_)
        add(entry.first);
    if (more_)
        for (const QByteArray& c : more_())
            add(c);
    return codes;
}

void AlertMonitor::SeePrice(const QByteArray& code, double price, bool shown)
{
    const auto it = alerts_.find(code);
    if (it == alerts_.end()) return;
    const bool crossed = it->second.See(price, session_.BeijingNow());
    const qsizetype before = marked_.size();
    if (shown)
        marked_.remove(code); // the user sees the figures of that code
    else if (crossed)
        marked_.insert(code);
    if (marked_.size() != before) emit marksChanged();
}

void AlertMonitor::ClearMarks()
{
    if (marked_.isEmpty()) return;
    marked_.clear();
    emit marksChanged();
}

void AlertMonitor::Schedule()
{
    if (session_.Closed() || Codes().isEmpty()) {
        timer_->stop();
        queue_.clear();
        return;
    }
    const qint64 until = Refresh::UntilSession(session_.BeijingNow(), session_.Holiday());
    // Far waits are measured again each hour: a clock set forward is followed.
    timer_->start(until > 0 ? static_cast<int>(std::min<qint64>(until, 3600 * 1000)) : everyMs_);
}

void AlertMonitor::Start()
{
    Schedule();
    // Inside a session the first check comes soon after the start.
    if (timer_->isActive() && timer_->interval() == everyMs_)
        timer_->start(std::min(everyMs_, 1000));
}

void AlertMonitor::Tick()
{
    if (queue_.isEmpty() && Refresh::UntilSession(session_.BeijingNow(), session_.Holiday()) == 0) {
        queue_ = Codes();
        Next();
    }
    Schedule();
}

void AlertMonitor::Stop()
{
    timer_->stop();
    deadline_->stop();
    queue_.clear();
    if (engine_) engine_->OnComplete = nullptr;
}

void AlertMonitor::Next()
{
    if (queue_.isEmpty() || session_.Closed()) return;
    if (!engine_) engine_ = session_.NewEngine(kTransferMs);
    const bool more = more_ && !more_().isEmpty();
    if (byList_ && (queue_.size() > 1 || more)) return ListRequest();
    const QByteArray code = queue_.first();
    engine_->OnComplete = [this, code] {
        // Runs inside the engine's own handler: the next request comes after.
        QTimer::singleShot(0, this, [this, code] {
            if (queue_.isEmpty() || queue_.first() != code) return;
            deadline_->stop();
            queue_.removeFirst();
            try {
                bool ok = false;
                const double value = engine_->GetElementText("itaa").trimmed().toDouble(&ok);
                if (ok) SeePrice(code, value, false);
            } catch (const std::exception&) {
                // A failed quiet request says nothing; the next minute asks again.
            }
            // From 09:45 on, a page of another day than today: no trading
            // today, and no more quiet checks until the next session.
            if (session_.NoteSessionDate(*engine_)) {
                queue_.clear();
                Schedule();
                return;
            }
            Next();
        });
    };
    deadline_->start(deadlineMs_);
    engine_->Navigate(Codec::FromGbk(
        Quote::PageAddress(session_.Hosts().pageHost, code, Quote::QueryKind::Stock)));
}

void AlertMonitor::ListRequest()
{
    // One page for every code queued (at most the 60 asked): the built-in
    // portal and the relay ask each source once for all of them.
    const QList<QByteArray> codes = queue_;
    QList<QByteArray> lower;
    for (const QByteArray& c : codes)
        lower << c.trimmed().toLower();
    engine_->OnComplete = [this, codes, lower] {
        QTimer::singleShot(0, this, [this, codes, lower] {
            if (queue_ != codes) return;
            deadline_->stop();
            const auto rows = Watch::ReadList(
                lower, [this](const QByteArray& id) { return engine_->GetElementText(id); });
            if (!rows) {
                // A portal that knows no list (an older one: no such page,
                // or a page without rows) is asked one page per code from
                // now on; a page that failed otherwise (the network, the
                // sources resting or refusing) waits for the next minute.
                QByteArray html;
                try {
                    html = engine_->GetPageHtml();
                } catch (const std::exception&) {
                    html.clear();
                }
                if (html.isEmpty() && !engine_->NotFound()) return queue_.clear();
                byList_ = false;
                return Next();
            }
            for (qsizetype i = 0; i < codes.size(); ++i) {
                const Watch::Listed& l = (*rows)[static_cast<size_t>(i)];
                // A code that is not on the page says nothing this minute.
                if (l.state == Watch::Listed::State::Ok)
                    SeePrice(codes[i], l.figures.priceValue, false);
            }
            emit listSeen(lower, *rows);
            queue_.clear();
            // From 09:45 on, figures of another day than today: no trading
            // today, and no more quiet checks until the next session.
            if (session_.NoteSessionDate(Watch::ListSessionDate(lower, *rows))) Schedule();
        });
    };
    deadline_->start(deadlineMs_);
    engine_->Navigate(
        Codec::FromGbk("http://" + session_.Hosts().pageHost + Portal::ListPath(lower)));
}
} // namespace Session
