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
    int trend; // +1 rises every day, -1 falls every day, 0 as the day's draw has it
};
const Known kKnown[] = {
    {"601939", "建设银行", 0}, {"600000", "浦发银行", 0}, {"600519", "贵州茅台", 1},
    {"000001", "平安银行", 0}, {"000002", "万科A", -1},   {"601398", "工商银行", 0},
    {"600036", "招商银行", 0}, {"000858", "五粮液", 0},   {"601318", "中国平安", 0},
};

int TrendFor(const QByteArray& code)
{
    for (const Known& k : kKnown)
        if (code == k.code) return k.trend;
    return 0;
}

QString NameFor(const QByteArray& code)
{
    for (const Known& k : kKnown)
        if (code == k.code) return QString::fromUtf8(k.name);
    static const char* const first[] = {"华", "中", "东", "金", "长", "新", "海", "天", "宏", "恒"};
    static const char* const second[] = {"信", "泰", "远", "通", "安",
                                         "盛", "达", "丰", "鑫", "源"};
    static const char* const third[] = {"科技", "股份", "电子", "能源",
                                        "医药", "实业", "控股", "材料"};
    Rng r{Seed(code, 0)};
    return QString::fromUtf8(first[static_cast<int>(r.Next() * 10)]) +
           QString::fromUtf8(second[static_cast<int>(r.Next() * 10)]) +
           QString::fromUtf8(third[static_cast<int>(r.Next() * 8)]);
}

double Round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}
} // namespace

int Today()
{
    return static_cast<int>(QDate::currentDate().toJulianDay());
}

QuoteFigures DemoQuote(const QByteArray& code, int day)
{
    Rng base{Seed(code, 0)};
    Rng r{Seed(code, day)};
    QuoteFigures q;
    q.name = QStringLiteral("(演示)") + NameFor(code);
    q.prevClose = Round2(3.0 + base.Next() * 60.0);
    double pct = (r.Next() - 0.5) * 0.12; // within the 10% limit, mostly
    // At least a cent either way for the codes that always rise or fall.
    if (const int trend = TrendFor(code); trend != 0)
        pct = trend * std::max(std::abs(pct), 0.01 / q.prevClose + 0.001);
    q.price = Round2(q.prevClose * (1.0 + std::clamp(pct, -0.1, 0.1)));
    q.change = q.price - q.prevClose;
    q.changePct = q.change / q.prevClose * 100.0;
    q.open = Round2(q.prevClose * (1.0 + (r.Next() - 0.5) * 0.02));
    q.high = Round2(std::max({q.price, q.open}) * (1.0 + r.Next() * 0.02));
    q.low = Round2(std::min({q.price, q.open}) * (1.0 - r.Next() * 0.02));
    q.volumeLots = std::round(20000 + r.Next() * 900000);
    q.turnoverWan = std::round(q.volumeLots * 100.0 * (q.high + q.low) / 2.0 / 10000.0);
    q.turnoverRate = r.Next() * 3.0;
    q.pe = 5.0 + base.Next() * 40.0;
    q.volumeRatio = 0.5 + r.Next() * 1.5;
    q.amplitude = (q.high - q.low) / q.prevClose * 100.0;
    // Today's session, as the demo makes it up.
    q.time = QDateTime(QDate::fromJulianDay(day), QTime(15, 0), QTimeZone(8 * 3600));
    return q;
}

MinuteSeries DemoMinutes(const QByteArray& code, int day)
{
    const QuoteFigures q = DemoQuote(code, day);
    MinuteSeries s;
    s.date = QDate::fromJulianDay(day);
    s.prevClose = q.prevClose;
    Rng rnd{Seed(code, day) ^ 0x5bd1e995ULL};
    double v = q.prevClose, amount = 0, volume = 0;
    for (int i = 0; i <= 240; ++i) {
        const double target = q.prevClose + (q.price - q.prevClose) * i / 240.0;
        v += (rnd.Next() - 0.5) * q.prevClose * 0.004 + (target - v) * 0.05;
        if (i == 240) v = q.price;
        const int minute = i <= 120 ? 9 * 60 + 30 + i : 13 * 60 + (i - 120);
        MinutePoint m;
        m.hhmm = minute / 60 * 100 + minute % 60;
        m.price = v;
        m.volume = std::round(rnd.Next() * rnd.Next() * q.volumeLots / 60.0);
        volume += m.volume;
        amount += m.volume * v;
        m.average = volume > 0 ? amount / volume : v;
        s.points.push_back(m);
    }
    return s;
}

std::vector<DailyRow> DemoDaily(const QByteArray& code, int day)
{
    // Chained backwards from today's quote, so that the last candle is the
    // figures the page shows and each close meets the next day's open; each
    // step is pulled a tenth of the way back to the made-up day's own level,
    // so that a stock that falls every day does not fall to nothing.
    std::vector<DailyRow> rows;
    for (int i = 0; i < kDailySessions; ++i) {
        const QuoteFigures q = DemoQuote(code, day - i);
        DailyRow r{QDate::fromJulianDay(day - i), q.open, q.price, q.high, q.low, q.volumeLots};
        const double chain = rows.empty() || r.close <= 0 ? 1.0 : rows.back().open / r.close;
        const double k = 1 + 0.9 * (chain - 1);
        r.open *= k, r.close *= k, r.high *= k, r.low *= k;
        rows.push_back(r);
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
    const QByteArray png = daily ? DrawDaily(DemoDaily(code, day), width, height)
                                 : DrawIntraday(DemoMinutes(code, day), width, height);
    std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() > 256) cache.clear();
    cache[k] = png;
    return png;
}

void DemoSource::Quote(const Symbol& s, std::function<void(Answer<QuoteFigures>)> done)
{
    if (s.code == "000000") return done(Answer<QuoteFigures>::NotKnown());
    done(Answer<QuoteFigures>::Of(DemoQuote(s.code, Today())));
}

void DemoSource::Minutes(const Symbol& s, std::function<void(Answer<MinuteSeries>)> done)
{
    done(Answer<MinuteSeries>::Of(DemoMinutes(s.code, Today())));
}

void DemoSource::Daily(const Symbol& s, std::function<void(Answer<std::vector<DailyRow>>)> done)
{
    done(Answer<std::vector<DailyRow>>::Of(DemoDaily(s.code, Today())));
}
} // namespace Portal
