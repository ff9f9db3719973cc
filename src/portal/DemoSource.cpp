#include "board/Board.h"
#include "portal/ChartDraw.h"
#include "portal/Source.h"

#include <QTimeZone>

#include <QDate>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace Portal
{
namespace
{
quint64 Mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct Rng {
    quint64 s;
    double Next() // 0..1
    {
        s = Mix(s + 0x9e3779b97f4a7c15ULL);
        return static_cast<double>(s >> 11) / static_cast<double>(1ULL << 53);
    }
};

quint64 Seed(const QByteArray& code, int day)
{
    quint64 h = 1469598103934665603ULL;
    for (char c : code)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return Mix(h ^ static_cast<quint64>(day) * 0x100000001b3ULL);
}

struct Known {
    const char* code;
    const char* name;
    int trend;    // +1 rises every day, -1 falls every day, 0 as the day's draw has it
    double level; // about where the real one trades
};
const Known kKnown[] = {
    {"601939", "建设银行", 0, 7.2},  {"600000", "浦发银行", 0, 9.6},
    {"600519", "贵州茅台", 1, 1450}, {"000001", "平安银行", 0, 11.5},
    {"000002", "万科A", -1, 7.2},    {"601398", "工商银行", 0, 6.9},
    {"600036", "招商银行", 0, 38},   {"000858", "五粮液", 0, 130},
    {"601318", "中国平安", 0, 52},
};
const Known* KnownOf(const QByteArray& code)
{
    for (const Known& k : kKnown)
        if (code == k.code) return &k;
    return nullptr;
}

// Whether a market lists numbers that begin so: its stocks, funds, bonds,
// B shares and indexes.
bool OnABoard(const QByteArray& market, const QByteArray& code)
{
    static const char* const sh[] = {"600", "601", "603", "605", "688", "689", "5", "11", "900", "000"};
    static const char* const sz[] = {"000", "001", "002", "003", "300", "301",
                                     "15",  "16",  "18",  "12",  "200", "399"};
    static const char* const bj[] = {"4", "8", "92"};
    auto any = [&](const auto& starts) {
        return std::any_of(std::begin(starts), std::end(starts),
                           [&](const char* p) { return code.startsWith(p); });
    };
    if (market == "sh") return any(sh);
    if (market == "sz") return any(sz);
    if (market == "bj") return any(bj);
    return false;
}

// ETFs that follow an index: their price a thousandth of its points.
struct Tracker {
    const char* code;
    const char* name;
    const char* index;
};
// Their short names, as the quote column has room for them.
const Tracker kTrackers[] = {
    {"510300", "300ETF", "000300"}, {"510050", "50ETF", "000016"},
    {"510500", "500ETF", "000905"}, {"159915", "创业ETF", "399006"},
    {"588000", "科创50", "000688"},
};
const Tracker* TrackerOf(const QByteArray& code)
{
    for (const Tracker& t : kTrackers)
        if (code == t.code) return &t;
    return nullptr;
}

// Indexes the demo knows by name, with their level about now.
struct KnownIndex {
    const char* code;
    const char* name;
    double level;
};
const KnownIndex kIndexes[] = {
    {"000001", "上证指数", 3300},  {"000016", "上证50", 2700},   {"000300", "沪深300", 3900},
    {"000905", "中证500", 6000},   {"000852", "中证1000", 6300}, {"000688", "科创50", 1000},
    {"399001", "深证成指", 10500}, {"399005", "中小100", 6500},  {"399006", "创业板指", 2100},
    {"899050", "北证50", 1200},
};
const KnownIndex* IndexOf(const QByteArray& code)
{
    for (const KnownIndex& k : kIndexes)
        if (code == k.code) return &k;
    return nullptr;
}

Board::Kind KindFor(const QByteArray& code, bool index)
{
    if (index) return Board::Kind::Index;
    const auto s = Board::Read(code);
    return s ? s->kind : Board::Kind::Stock;
}

int TrendFor(const QByteArray& code)
{
    for (const Known& k : kKnown)
        if (code == k.code) return k.trend;
    return 0;
}

QString NameFor(const QByteArray& code, Board::Kind kind)
{
    if (kind == Board::Kind::Index) {
        if (const KnownIndex* k = IndexOf(code)) return QString::fromUtf8(k->name);
    } else {
        if (const Known* k = KnownOf(code)) return QString::fromUtf8(k->name);
        if (const Tracker* t = TrackerOf(code)) return QString::fromUtf8(t->name);
    }
    static const char* const first[] = {"华", "中", "东", "金", "长", "新", "海", "天", "宏", "恒"};
    static const char* const second[] = {"信", "泰", "远", "通", "安",
                                         "盛", "达", "丰", "鑫", "源"};
    static const char* const third[] = {"科技", "股份", "电子", "能源",
                                        "医药", "实业", "控股", "材料"};
    Rng r{Seed(code, 0)};
    const QString two = QString::fromUtf8(first[static_cast<int>(r.Next() * 10)]) +
                        QString::fromUtf8(second[static_cast<int>(r.Next() * 10)]);
    const QString kindWord = QString::fromUtf8(third[static_cast<int>(r.Next() * 8)]);
    switch (kind) {
    case Board::Kind::Index:
        return two + QStringLiteral("指数");
    case Board::Kind::Fund:
        return two + QStringLiteral("ETF");
    case Board::Kind::Bond:
        return two + QStringLiteral("转债");
    case Board::Kind::BShare:
        return two + kindWord + QStringLiteral("B");
    default:
        return two + kindWord;
    }
}

// A price in whole steps: 0.01, or 0.001 for funds and bonds.
double RoundTo(double v, int decimals)
{
    const double k = std::pow(10.0, decimals);
    return std::round(v * k) / k;
}

constexpr int kMinutes = 241; // 09:30 to 11:30 and 13:01 to 15:00

// A session's minute prices: a random walk tied down at both ends, the open
// at 09:30 and the price at 15:00, around the straight line between them,
// in whole cents. Its highest and lowest minutes are the day's high and low.
std::vector<double> DayPath(quint64 seed, double open, double price, double amplitude, int decimals)
{
    Rng rnd{seed ^ 0x5bd1e995ULL};
    std::vector<double> walk(kMinutes, 0.0);
    for (int i = 1; i < kMinutes; ++i)
        walk[i] = walk[i - 1] + rnd.Next() - 0.5;
    double widest = 1e-9;
    for (int i = 0; i < kMinutes; ++i)
        widest = std::max(widest, std::abs(walk[i] - walk[kMinutes - 1] * i / (kMinutes - 1)));
    std::vector<double> path(kMinutes);
    for (int i = 0; i < kMinutes; ++i) {
        const double line = open + (price - open) * i / (kMinutes - 1);
        const double bridge = walk[i] - walk[kMinutes - 1] * i / (kMinutes - 1);
        path[i] = std::max(std::pow(10.0, -decimals),
                           RoundTo(line + bridge / widest * amplitude, decimals));
    }
    path.front() = open;
    path.back() = price;
    return path;
}
} // namespace

int DayOf(const QDateTime& moment)
{
    return static_cast<int>(moment.toTimeZone(QTimeZone(8 * 3600)).date().toJulianDay());
}

int Today()
{
    return DayOf(QDateTime::currentDateTimeUtc());
}

int SessionDay(int day)
{
    while (QDate::fromJulianDay(day).dayOfWeek() > 5)
        --day;
    return day;
}

namespace
{
// The made-up closes are chained from this day on: each session's 昨收 is
// the close of the session before. Before it, a close about the code's
// own level.
constexpr int kChainFrom = 2461042; // 2026-01-01

int DecimalsFor(const QByteArray& code, Board::Kind kind)
{
    return Board::Decimals(Board::Read(code) ? Board::Read(code)->market : "sz", kind);
}

// Where a code trades, about: a known one's real level, an index's points,
// else a level of its kind drawn once for the code.
double LevelFor(const QByteArray& code, bool index)
{
    Rng base{Seed(code, index ? -1 : 0)};
    const Board::Kind kind = KindFor(code, index);
    if (kind == Board::Kind::Index) {
        const KnownIndex* known = IndexOf(code);
        return known ? known->level : 1000 + base.Next() * 4000;
    }
    if (const Known* k = KnownOf(code)) return k->level;
    switch (kind) {
    case Board::Kind::Fund: // a few yuan, in tenths of a cent
        return 0.5 + base.Next() * 5.5;
    case Board::Kind::Bond: // about par to twice par
        return 100 + base.Next() * 100;
    default:
        return 3.0 + base.Next() * 60.0;
    }
}

// The day's change, from the close before: the day's own draw, pulled back
// towards the code's level so that no walk runs away; the codes that rise
// or fall every day do so by at least a step, and by no more than a step
// once they are 5 % past their level.
double ChangeFor(const QByteArray& code, bool index, double prev, Rng& r)
{
    const bool points = index;
    const double level = LevelFor(code, index);
    double pct = (r.Next() - 0.5) * (points ? 0.03 : 0.12); // within the 10% limit, mostly
    pct += 0.15 * std::log(level / prev);
    const double step = std::pow(10.0, -DecimalsFor(code, KindFor(code, index))) / prev;
    if (const int trend = points ? 0 : TrendFor(code); trend != 0) {
        const bool far = trend > 0 ? prev > level * 1.05 : prev < level * 0.95;
        pct = trend * (far ? step : std::max(std::abs(pct), step + 0.001));
    }
    return std::clamp(pct, -0.1, 0.1);
}

// A close before the chain: within 3 % of the code's level, the same every day.
double UnchainedClose(const QByteArray& code, bool index)
{
    Rng base{Seed(code, index ? -1 : 0)};
    (void)base.Next(); // the level's own draw
    return RoundTo(LevelFor(code, index) * (0.97 + base.Next() * 0.06),
                   DecimalsFor(code, KindFor(code, index)));
}

// The close of a session (a weekday's Julian day), chained from kChainFrom.
double ChainedClose(const QByteArray& code, bool index, int day)
{
    const int dp = DecimalsFor(code, KindFor(code, index));
    const auto round = [dp](double v) { return RoundTo(v, dp); };
    if (day < kChainFrom) return UnchainedClose(code, index);
    static std::mutex mutex;
    static std::map<std::pair<QByteArray, bool>, std::vector<double>> chains; // from kChainFrom
    std::lock_guard<std::mutex> lock(mutex);
    if (chains.size() >= 4096) chains.clear(); // keep it small: a chain is made again
    std::vector<double>& closes = chains[{code, index}];
    if (closes.empty()) closes.push_back(UnchainedClose(code, index));
    // closes[i] is the close of kChainFrom + i - 1 (index 0: before the chain).
    while (static_cast<int>(closes.size()) <= day - kChainFrom + 1) {
        const int d = kChainFrom + static_cast<int>(closes.size()) - 1;
        const double prev = closes.back();
        if (QDate::fromJulianDay(d).dayOfWeek() > 5) {
            closes.push_back(prev); // no session: the close stays
            continue;
        }
        Rng r{Seed(code, index ? -d : d)};
        closes.push_back(round(prev * (1.0 + ChangeFor(code, index, prev, r))));
    }
    return closes[static_cast<size_t>(day - kChainFrom + 1)];
}

// A made-up session: the quote, and the minute prices it was made from.
struct Session {
    QuoteFigures q;
    std::vector<double> path;
};

Session MakeSession(const QByteArray& code, int day, bool index)
{
    day = SessionDay(day);
    Rng base{Seed(code, index ? -1 : 0)};
    Rng r{Seed(code, index ? -day : day)};
    const Board::Kind kind = KindFor(code, index);
    const int dp = Board::Decimals(Board::Read(code) ? Board::Read(code)->market : "sz", kind);
    const auto round = [dp](double v) { return RoundTo(v, dp); };
    if (const Tracker* t = index ? nullptr : TrackerOf(code)) {
        // An ETF of an index: a thousandth of its points, minute by minute.
        Session s = MakeSession(t->index, day, true);
        const auto scaled = [&](double v) { return RoundTo(v / 1000.0, 3); };
        QuoteFigures& q = s.q;
        q.name = QString::fromUtf8(kDemoMark) + QString::fromUtf8(t->name);
        for (double* v : {&q.prevClose, &q.price, &q.open})
            *v = scaled(*v);
        for (double& v : s.path)
            v = scaled(v);
        q.high = *std::max_element(s.path.begin(), s.path.end());
        q.low = *std::min_element(s.path.begin(), s.path.end());
        q.change = q.price - q.prevClose;
        q.changePct = q.change / q.prevClose * 100.0;
        q.amplitude = (q.high - q.low) / q.prevClose * 100.0;
        q.volumeLots = std::round(1000000 + r.Next() * 9000000);
        q.turnoverWan = std::round(q.volumeLots * 100 * (q.high + q.low) / 2.0 / 10000.0);
        q.turnoverRate = r.Next() * 3.0;
        q.volumeRatio = 0.5 + r.Next() * 1.5;
        q.pe.reset();
        return s;
    }
    QuoteFigures q;
    q.name = QString::fromUtf8(kDemoMark) + NameFor(code, kind);
    const bool points = kind == Board::Kind::Index;
    // 昨收 is the session before's close, and the price this one's.
    q.prevClose = ChainedClose(code, index, SessionDay(day - 1));
    q.price = ChainedClose(code, index, day);
    (void)r.Next(); // the day's change, drawn by the chain
    q.change = q.price - q.prevClose;
    q.changePct = q.change / q.prevClose * 100.0;
    const double swing = points ? 0.006 : 0.02;
    q.open = round(q.prevClose * (1.0 + (r.Next() - 0.5) * swing));
    // The high and the low are the minutes' own.
    std::vector<double> path = DayPath(Seed(code, index ? -day : day), q.open, q.price,
                                       q.prevClose * swing * (0.3 + r.Next() * 0.7), dp);
    q.high = *std::max_element(path.begin(), path.end());
    q.low = *std::min_element(path.begin(), path.end());
    switch (kind) {
    case Board::Kind::Index: // a few hundred million lots a day
        q.volumeLots = std::round(2.5e8 + r.Next() * 2.5e8);
        break;
    case Board::Kind::Fund:
        q.volumeLots = std::round(100000 + r.Next() * 5000000);
        break;
    case Board::Kind::Bond:
        q.volumeLots = std::round(2000 + r.Next() * 200000);
        break;
    default:
        q.volumeLots = std::round(20000 + r.Next() * 900000);
    }
    // An index's turnover is its shares' (an average share price of 9 to
    // 15 yuan), not its points times its volume.
    const double average = points ? 9 + base.Next() * 6 : (q.high + q.low) / 2.0;
    q.turnoverWan = std::round(q.volumeLots * Board::UnitsPerLot(kind) * average / 10000.0);
    // An index has no turnover rate, P/E or volume ratio; only stocks a P/E.
    if (!points) {
        q.turnoverRate = r.Next() * 3.0;
        q.volumeRatio = 0.5 + r.Next() * 1.5;
    } else {
        (void)r.Next(), (void)r.Next();
    }
    if (kind == Board::Kind::Stock || kind == Board::Kind::Star || kind == Board::Kind::BShare)
        q.pe = 5.0 + base.Next() * 40.0;
    q.amplitude = (q.high - q.low) / q.prevClose * 100.0;
    // The session's close, as the demo makes it up.
    q.time = QDateTime(QDate::fromJulianDay(day), QTime(15, 0), QTimeZone(8 * 3600));
    return {q, std::move(path)};
}
} // namespace

QuoteFigures DemoQuote(const QByteArray& code, int day, bool index)
{
    // A session is made from its minutes: kept, since a page asks for it
    // at every request and the daily rows for 140 days of it.
    static std::mutex mutex;
    static std::map<std::tuple<QByteArray, int, bool>, QuoteFigures> kept;
    const auto key = std::make_tuple(code, SessionDay(day), index);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = kept.find(key); it != kept.end()) return it->second;
    }
    QuoteFigures q = MakeSession(code, day, index).q;
    std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() > 4096) kept.clear();
    kept.emplace(key, q);
    return q;
}

MinuteSeries DemoMinutes(const QByteArray& code, int day, bool index)
{
    const Session session = MakeSession(code, day, index);
    const QuoteFigures& q = session.q;
    const std::vector<double>& path = session.path;
    day = SessionDay(day);
    MinuteSeries s;
    s.date = q.time.date();
    s.prevClose = q.prevClose;
    // Busy at the open and before the close, as real sessions are.
    Rng rnd{Seed(code, index ? -day : day) ^ 0x27d4eb2fULL};
    std::vector<double> weight(kMinutes);
    double total = 0;
    for (int i = 0; i < kMinutes; ++i) {
        weight[i] = (0.3 + rnd.Next() * rnd.Next()) *
                    (1 + 2 * std::exp(-i / 15.0) + std::exp(-(kMinutes - 1 - i) / 15.0));
        total += weight[i];
    }
    double amount = 0, volume = 0;
    for (int i = 0; i < kMinutes; ++i) {
        const int minute = i <= 120 ? 9 * 60 + 30 + i : 13 * 60 + (i - 120);
        MinutePoint m;
        m.hhmm = minute / 60 * 100 + minute % 60;
        m.price = path[i];
        m.volume = std::round(weight[i] / total * q.volumeLots);
        volume += m.volume;
        amount += m.volume * m.price;
        m.average = volume > 0 ? amount / volume : m.price;
        s.points.push_back(m);
    }
    return s;
}

std::vector<DailyRow> DemoDaily(const QByteArray& code, int day, bool index)
{
    // Trading days back from the session's quote: the last candle is the
    // figures the page shows, and the one before closes at its previous
    // close. Older sessions are chained the same way, each pulled a tenth of
    // the way back to the made-up day's own level, so that a stock that
    // falls every day does not fall to nothing.
    std::vector<DailyRow> rows;
    int d = SessionDay(day);
    const QuoteFigures last = DemoQuote(code, d, index);
    const Board::Kind kind = KindFor(code, index);
    const int dp = Board::Decimals(Board::Read(code) ? Board::Read(code)->market : "sz", kind);
    const auto round = [dp](double v) { return RoundTo(v, dp); };
    rows.push_back(
        {QDate::fromJulianDay(d), last.open, last.price, last.high, last.low, last.volumeLots});
    double wantClose = last.prevClose;
    while (rows.size() < static_cast<size_t>(kDailyRowsAsked)) {
        d = SessionDay(d - 1);
        const QuoteFigures q = DemoQuote(code, d, index);
        const double chain = wantClose / q.price;
        const double k = rows.size() == 1 ? chain : 1 + 0.9 * (chain - 1);
        rows.push_back({QDate::fromJulianDay(d), round(q.open * k), round(q.price * k),
                        round(q.high * k), round(q.low * k), q.volumeLots});
        wantClose = q.prevClose * k;
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QByteArray DemoChart(const QByteArray& key, bool daily, int day, int width, int height)
{
    static std::mutex mutex;
    static std::map<std::tuple<QByteArray, bool, int, int, int>, QByteArray> cache;
    const auto k = std::make_tuple(key, daily, day, width, height);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(k); it != cache.end()) return it->second;
    }
    const QByteArray code = key.mid(2);
    const bool index = key.startsWith("zs");
    const Board::Kind kind = KindFor(code, index);
    const int dp = Board::Decimals(key.left(2), kind);
    const QByteArray png = daily ? DrawDaily(DemoDaily(code, day, index), width, height, dp)
                                 : DrawIntraday(DemoMinutes(code, day, index), width, height, dp);
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() > 256) cache.clear();
    cache[k] = png;
    return png;
}

int DemoSource::Day() const
{
    return now_ ? DayOf(now_()) : Today();
}

Answer<QuoteFigures> DemoSource::QuoteOn(const Symbol& s, int day) const
{
    if (s.code == "000000") return Answer<QuoteFigures>::NotKnown();
    // A number no board has (999999) is no stock here either, as the live
    // sources say.
    if (!s.index && !OnABoard(s.market, s.code)) return Answer<QuoteFigures>::NotKnown();
    // No Shenzhen stock carries the number of a Shanghai index the demo
    // knows (000300, 000905), but 000001's bank.
    if (s.market == "sz" && !s.index && s.code != "000001" && s.code.startsWith("000") &&
        IndexOf(s.code))
        return Answer<QuoteFigures>::NotKnown();
    return Answer<QuoteFigures>::Of(DemoQuote(s.code, day, s.index));
}

void DemoSource::Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done)
{
    done(QuoteOn(s, Day()));
}

void DemoSource::Quotes(const std::vector<Symbol>& s,
                        std::function<void(std::vector<Answer<QuoteFigures>>)> done)
{
    const int day = Day(); // once for the list, not for every code
    std::vector<Answer<QuoteFigures>> out;
    out.reserve(s.size());
    for (const Symbol& x : s)
        out.push_back(QuoteOn(x, day));
    done(std::move(out));
}

qint64 DemoSource::ClockMs() const
{
    return now_ ? now_().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<qint64> DemoSource::QuotesKeptUntil(const std::vector<Symbol>&) const
{
    // The figures are the day's: the same until midnight in Beijing.
    const QTimeZone beijing(8 * 3600);
    const QDate today = QDateTime::fromMSecsSinceEpoch(ClockMs(), beijing).date();
    return QDateTime(today.addDays(1), QTime(0, 0), beijing).toMSecsSinceEpoch();
}

namespace
{
// A made-up series is the same for the same code and day: made once, not
// for every chart asked (a chart's request was a third of its cost).
template <class T>
T Kept(std::map<std::tuple<QByteArray, int, bool>, T>& kept, const QByteArray& code, int day,
       bool index, T (*make)(const QByteArray&, int, bool))
{
    const auto key = std::make_tuple(code, day, index);
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= 256) kept.clear();
    return kept.emplace(key, make(code, day, index)).first->second;
}
} // namespace

void DemoSource::Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done)
{
    done(Answer<MinuteSeries>::Of(Kept(minutes_, s.code, Day(), s.index, &DemoMinutes)));
}

void DemoSource::Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done)
{
    done(Answer<std::vector<DailyRow>>::Of(Kept(daily_, s.code, Day(), s.index, &DemoDaily)));
}
} // namespace Portal
