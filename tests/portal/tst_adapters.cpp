// Each source's parsers against its recorded answers: stocks of both
// exchanges, both indexes, an unknown code, a suspended stock, a day without
// trading, and broken answers (truncated, bad GBK, a non-number, another
// code, an HTML page), which must fail whole, never give half a record.
#include "board/Board.h"
#include "browser/HtmlDoc.h"
#include "portal/Adapters.h"
#include "portal/ChartDraw.h"
#include "portal/PageForm.h"
#include "quote/QuoteText.h"
#include "text/Codec.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

using namespace Portal;

// Outcome is used as a test column, and columns are stored in QVariant, which has to know the
// type.
Q_DECLARE_METATYPE(Portal::Outcome)

namespace
{
// Returns the raw bytes, since many recordings are GBK and must reach the parser unchanged.
// FIXTURES must be a string literal, because it is joined to the next one by the compiler. A
// missing recording stops the whole run: an empty answer could otherwise pass for one of the
// broken ones that are expected to fail.
QByteArray Recorded(const QString& name)
{
    QFile f(QStringLiteral(FIXTURES "/sources/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Splits "sh601939" into the market "sh" and the code "601939", so the text needs its two-letter
// prefix. Only the two composite indexes are marked as such; other indexes have to be built by
// hand or through PageSymbolsFor.
Symbol Sym(const QByteArray& text)
{
    const bool index = text == "sh000001" || text == "sz399001";
    return {text.left(2), text.mid(2), index};
}

std::unique_ptr<Adapter> Make(const QByteArray& name)
{
    return MakeAdapter(name, SourceSettings());
}

// A Tencent quote record of 53 fields: the fields given, blanks elsewhere.
QByteArray TencentRecord(const QByteArray& sym, std::initializer_list<std::pair<int, QByteArray>> f)
{
    // Valid positions run from 0 to 52. Fields 0 and 2 are filled here, the latter with the code
    // without its market, so that the record belongs to the symbol in its name.
    QList<QByteArray> fields(53);
    fields[0] = "1";
    fields[2] = sym.mid(2);
    for (const auto& [i, v] : f)
        fields[i] = v;
    // Field 1 of sh510300 then follows the opening as v_sh510300="1~沪深300ETF~510300~4.236~ and so
    // on. The literals are UTF-8, and the finished record is turned into GBK as a whole.
    return "v_" + sym + "=\"" + Codec::ToGbk(QString::fromUtf8(fields.join('~'))) + "\";\n";
}

// What a page from the portal shows in one element.
QString PageText(const Symbol& shown, const QuoteFigures& q, const char* id)
{
    // Writes a full page and reads one element back, so the figure is tested as it is displayed. A
    // missing element gives "?", which differs from the "-" that the page writes for a figure the
    // source did not give.
    const Target t{Resource::Page, shown.market, shown.code, {}};
    return HtmlDoc(Codec::FromGbk(WritePage(t, &q, QString(), "h.invalid", 1, &shown)))
        .ElementText(id)
        .value_or(QStringLiteral("?"));
}
} // namespace

class TstAdapters : public QObject
{
    Q_OBJECT

private slots:
    void quote_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("lots");
        QTest::addColumn<bool>("hasPe"); // Sina gives no P/E, rate or ratio
        const struct {
            const char* source;
            const char* prefix;
            const char* suffix;
            bool sina;
        } sources[] = {{"tencent", "tencent/quote_", ".txt", false},
                       {"eastmoney", "eastmoney/quote_", ".json", false},
                       {"sina", "sina/quote_", ".txt", true}};
        for (const auto& s : sources) {
            // The Eastmoney recordings are named after a market number and the code: sh601939
            // becomes 1.601939, while sz000001 and bj430047 become 0.000001 and 0.430047. The
            // other two sources use the symbol itself.
            auto file = [&](const char* sym) {
                QByteArray id = sym;
                if (QByteArray(s.source) == "eastmoney" && id.size() == 8)
                    id = (id.startsWith("sh") ? "1." : "0.") + id.mid(2);
                return QString::fromLatin1(s.prefix + id + s.suffix);
            };
            // The source's name goes into the row's label, because the same cases are added once
            // for each of the three sources.
            auto row = [&](const char* label, const char* sym, const QString& f, Outcome o,
                           const char* name, double price, double change, double lots, bool pe) {
                QTest::addRow("%s: %s", s.source, label)
                    << QByteArray(s.source) << f << QByteArray(sym) << o << QString::fromUtf8(name)
                    << price << change << lots << pe;
            };
            row("Shanghai stock", "sh601939", file("sh601939"), Outcome::Ok, "建设银行", 7.13, 0.11,
                1532087, !s.sina);
            row("Shenzhen stock", "sz000001", file("sz000001"), Outcome::Ok, "平安银行", 11.21,
                -0.19, 984311, !s.sina);
            row("Shanghai index", "sh000001", file("sh000001"), Outcome::Ok, "上证指数", 3402.54,
                10.66, 301234567, false);
            row("Shenzhen index", "sz399001", file("sz399001"), Outcome::Ok, "深证成指", 10702.11,
                -88.19, 412345678, false);
            // With no trade today the price is the previous close, so the change and the volume
            // must be 0 rather than the outcome a failure.
            row("suspended: the previous close, no change", "sh600001", file("sh600001"),
                Outcome::Ok, "南京港", 5.50, 0, 0, !s.sina);
            row("a day without trading: the last session as given", "sz000002", file("sz000002"),
                Outcome::Ok, "万科Ａ", 8.30, 0.20, 701234, !s.sina);
            // Sina's empty line still names the code it was asked for, as batches() shows, so the
            // row has to ask for sh688999 and not for a code the answer does not mention.
            const char* unknownSym = s.sina ? "sh688999" : "sh601939";
            row("unknown code", unknownSym, QString::fromLatin1(s.prefix) + "unknown" + s.suffix,
                Outcome::Unknown, "", 0, 0, 0, false);
            // Cut short: the source failed. A figure that does not read: the
            // record is of no use for this code, the source stays in use.
            row("truncated", "sh601939", QString::fromLatin1(s.prefix) + "truncated" + s.suffix,
                Outcome::Failed, "", 0, 0, 0, false);
            row("nonnumber", "sh601939", QString::fromLatin1(s.prefix) + "nonnumber" + s.suffix,
                Outcome::Rejected, "", 0, 0, 0, false);
            // The recording is intact but belongs to sh601939. Taking it for sh600000 would show
            // one stock's figures under another's code, so it counts as a failure of the source.
            row("another code's record", "sh600000", file("sh601939"), Outcome::Failed, "", 0, 0, 0,
                false);
            row("Beijing stock", "bj430047", file("bj430047"), Outcome::Ok, "诺思兰德", 12.66, 0.26,
                45210, !s.sina);
            // Tencent counts the STAR market's volume in shares (37179050),
            // Sina every stock's; the column shows lots.
            row("STAR market: volume in lots", "sh688981", file("sh688981"), Outcome::Ok,
                "中芯国际", 102.14, 2.34, 371790.5, !s.sina);
        }
        // A withdrawn or delisted stock: every figure 0, the previous close
        // too. The source is healthy; it has nothing for the code.
        auto unknown = [](const char* source, const char* file, const char* sym) {
            QTest::addRow("%s: withdrawn, %s", source, file)
                << QByteArray(source) << QString::fromLatin1(file) << QByteArray(sym)
                << Outcome::Unknown << QString() << 0.0 << 0.0 << 0.0 << false;
        };
        unknown("tencent", "tencent/quote_sz002710.txt", "sz002710"); // status U
        // Status U with the last previous close as its price: no trade today
        // or any other day, not a flat quote.
        unknown("tencent", "tencent/quote_sh600349.txt", "sh600349");
        unknown("sina", "sina/quote_sz002710.txt", "sz002710"); // status -3
        unknown("sina", "sina/quote_sz002711.txt", "sz002711"); // status -2
        // Failed is the usual expectation; the rows with bad GBK pass Rejected instead, since
        // there the answer arrived whole and only its record is of no use. Each row asks for
        // sh601939.
        auto failed = [](const char* source, const char* file, Outcome o = Outcome::Failed) {
            QTest::addRow("%s: %s", source, file)
                << QByteArray(source) << QString::fromLatin1(file) << QByteArray("sh601939") << o
                << QString() << 0.0 << 0.0 << 0.0 << false;
        };
        failed("tencent", "tencent/quote_badgbk.txt", Outcome::Rejected);
        failed("tencent", "tencent/quote_othercode.txt");
        failed("eastmoney", "eastmoney/quote_othercode.json");
        failed("eastmoney", "eastmoney/quote_html.json");
        failed("sina", "sina/quote_badgbk.txt", Outcome::Rejected);
        failed("sina", "sina/quote_refused.txt");
        QTest::newRow("sina: 32 fields")
            << QByteArray("sina") << "sina/quote_32fields.txt" << QByteArray("sh601939")
            << Outcome::Ok << "建设银行" << 7.13 << 0.11 << 1532087.0 << false;
    }
    void quote()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, file);
        QFETCH(QByteArray, symbol);
        QFETCH(Outcome, outcome);
        QFETCH(QString, name);
        QFETCH(double, price);
        QFETCH(double, change);
        QFETCH(double, lots);
        QFETCH(bool, hasPe);
        // The adapter and the recording are temporaries that are gone after this line, so the
        // answer must own its text and figures.
        const auto a = Make(source)->ParseQuote(Recorded(file), Sym(symbol));
        QCOMPARE(a.outcome, outcome);
        // Without Ok the value carries no figures to compare, so the rows for broken answers end
        // here.
        if (outcome != Outcome::Ok) return;
        const QuoteFigures& q = a.value;
        QCOMPARE(q.name, name);
        // Prices are compared in whole hundredths: 7.13 * 100 may come out slightly below 713 in
        // binary, and rounding removes that.
        QCOMPARE(qRound(q.price * 100), qRound(price * 100));
        QCOMPARE(qRound(q.change * 100), qRound(change * 100));
        // Half a lot of room is needed for the STAR stock: 37179050 shares are 371790.5 lots,
        // while a source that gives whole lots can only say 371790 or 371791.
        QVERIFY2(qAbs(q.volumeLots - lots) <= 0.5,
                 qPrintable(QString::number(q.volumeLots, 'f', 1)));
        // For an index the left side is false whether or not the source sent a P/E, which is why
        // the index rows carry false.
        QCOMPARE(q.pe.has_value() && !Sym(symbol).index, hasPe);
        QCOMPARE(q.volumeRatio.has_value(), source != "sina");
        QVERIFY(q.prevClose > 0);
        // QCOMPARE on doubles is relative, so against 0 it accepts nothing but 0. An unchanged
        // price must not show a tiny percentage left over from a division.
        if (qRound(q.change * 100) == 0) QCOMPARE(q.changePct, 0.0);
        // The year has to come from the recording. An invalid time would give 0 here.
        QCOMPARE(q.time.date().year(), 2026);
    }

    void series_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("count"); // points or rows
        const struct {
            const char* source;
            const char* ext;
            // A full session has four trading hours with a point for each minute and one more for
            // the opening: 4 * 60 + 1 = 241.
            int bars; // points in a session
        } sources[] = {
            {"tencent", ".json", 241}, {"eastmoney", ".json", 241}, {"sina", ".txt", 241}};
        for (const auto& s : sources) {
            for (const char* sym : {"sh601939", "sz000001", "sh000001", "sz399001"}) {
                QByteArray id = sym;
                // Same naming as in quote_data(): the Shanghai market is 1 and the others are 0,
                // so sz399001 is read from a file ending in 0.399001.
                if (QByteArray(s.source) == "eastmoney")
                    id = (id.startsWith("sh") ? "1." : "0.") + id.mid(2);
                // Each symbol gives two rows. For sh601939 at Tencent these are
                // tencent/minute_sh601939.json with 241 points and tencent/daily_sh601939.json
                // with 120 rows.
                for (bool daily : {false, true})
                    QTest::addRow("%s %s %s", s.source, daily ? "daily" : "minutes", sym)
                        << QByteArray(s.source) << daily
                        << QString::fromLatin1(QByteArray(s.source) +
                                               (daily ? "/daily_" : "/minute_") + id + s.ext)
                        << QByteArray(sym) << Outcome::Ok << (daily ? 120 : s.bars);
            }
            for (bool daily : {false, true})
                QTest::addRow("%s %s unknown", s.source, daily ? "daily" : "minutes")
                    << QByteArray(s.source) << daily
                    << QString::fromLatin1(QByteArray(s.source) +
                                           (daily ? "/daily_unknown" : "/minute_unknown") + s.ext)
                    << QByteArray("sh601939") << Outcome::Unknown << 0;
        }
        // The file name serves as the row's label, so each file can be listed only once without
        // repeating a label. The count is 0 because the test stops before it for outcomes other
        // than Ok.
        auto failed = [](const char* source, bool daily, const char* file,
                         Outcome o = Outcome::Failed) {
            QTest::addRow("%s", file) << QByteArray(source) << daily << QString::fromLatin1(file)
                                      << QByteArray("sh601939") << o << 0;
        };
        failed("tencent", false, "tencent/minute_truncated.json");
        failed("tencent", false, "tencent/minute_nonnumber.json", Outcome::Rejected);
        failed("tencent", true, "tencent/daily_nonnumber.json", Outcome::Rejected);
        failed("eastmoney", false, "eastmoney/minute_truncated.json");
        failed("eastmoney", true, "eastmoney/daily_nonnumber.json", Outcome::Rejected);
        failed("sina", true, "sina/daily_truncated.txt");
        failed("sina", false, "sina/minute_nonnumber.txt", Outcome::Rejected);
        // The five-minute bars the first request form once asked for still read.
        QTest::newRow("sina five-minute bars")
            << QByteArray("sina") << false << "sina/minute5_sh601939.txt" << QByteArray("sh601939")
            << Outcome::Ok << 48;
        // Another code's series.
        QTest::newRow("eastmoney minutes for another code")
            << QByteArray("eastmoney") << false << "eastmoney/minute_1.601939.json"
            << QByteArray("sh600000") << Outcome::Failed << 0;
    }
    void series()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, daily);
        QFETCH(QString, file);
        QFETCH(QByteArray, symbol);
        QFETCH(Outcome, outcome);
        QFETCH(int, count);
        const auto adapter = Make(source);
        // The two parsers return different types, rows by day or one session with its points, so
        // each has its own branch with its own checks.
        if (daily) {
            const auto a = adapter->ParseDaily(Recorded(file), Sym(symbol));
            QCOMPARE(a.outcome, outcome);
            if (outcome != Outcome::Ok) return;
            QCOMPARE(static_cast<int>(a.value.size()), count);
            for (const DailyRow& r : a.value)
                QVERIFY(r.date.isValid() && r.high >= r.low && r.volume > 0);
            // Each field where it belongs: the recordings' open and close lie
            // strictly between the day's low and high.
            for (const DailyRow& r : a.value)
                QVERIFY2(r.low < std::min(r.open, r.close) && std::max(r.open, r.close) < r.high,
                         qPrintable(r.date.toString(Qt::ISODate)));
            // Open 6.95 and close 6.88 are two neighbouring figures of similar size. The check
            // between low and high would pass if they were swapped; only comparing them by value
            // catches that.
            if (symbol == "sh601939") {
                const DailyRow& first = a.value.front();
                QCOMPARE(first.date, QDate(2026, 7, 1));
                QVERIFY(qAbs(first.open - 6.95) < 1e-9 && qAbs(first.close - 6.88) < 1e-9);
            }
            return;
        }
        const auto a = adapter->ParseMinutes(Recorded(file), Sym(symbol));
        QCOMPARE(a.outcome, outcome);
        if (outcome != Outcome::Ok) return;
        const MinuteSeries& m = a.value;
        QCOMPARE(static_cast<int>(m.points.size()), count); // points after 15:00 dropped
        // Times are plain integers of hours and minutes, so 1500 stands for 15:00. A later point
        // at the end would mean that trades after the close had been kept.
        QCOMPARE(m.points.back().hhmm, 1500);
        QCOMPARE(m.date, QDate(2026, 12, 15));
        // The average must stay within a tenth of the price, for example between 6.417 and 7.843
        // at 7.13. Volume or turnover read in the wrong unit would move it by a factor of 100 or
        // more.
        for (const MinutePoint& p : m.points)
            QVERIFY2(p.average > p.price * 0.9 && p.average < p.price * 1.1,
                     qPrintable(QString::number(p.average)));
        // Sina's minutes carry no previous close, and the parser must leave it empty instead of
        // filling in a number.
        QCOMPARE(m.prevClose.has_value(), source != "sina");
    }

    // Every figure of each source's quote for sh601939, against the figures
    // the recordings were made from (prev 7.02, open 7.05, price 7.13, high
    // 7.16, low 7.01, 1532087 lots, 108937 wan), written out here by hand.
    void everyFigure_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("file");
        // price, change, change %, open, prev, high, low, lots, wan, then the
        // optional rate, P/E, ratio, amplitude (-1: not given)
        QTest::addColumn<QList<double>>("figures");
        QTest::newRow("tencent") << QByteArray("tencent") << "tencent/quote_sh601939.txt"
                                 << QList<double>{7.13,    0.11,   1.57, 7.05, 7.02, 7.16, 7.01,
                                                  1532087, 108937, 0.61, 4.90, 1.07, 2.14};
        QTest::newRow("eastmoney") << QByteArray("eastmoney") << "eastmoney/quote_1.601939.json"
                                   << QList<double>{7.13,    0.11,   1.57, 7.05, 7.02, 7.16, 7.01,
                                                    1532087, 108937, 0.61, 4.90, 1.07, 2.14};
        // Sina gives no rate, P/E or ratio; change, % and amplitude are computed.
        QTest::newRow("sina") << QByteArray("sina") << "sina/quote_sh601939.txt"
                              << QList<double>{7.13,    0.11,   1.57, 7.05, 7.02, 7.16,    7.01,
                                               1532087, 108937, -1,       -1,   -1,   2.136752};
    }
    void everyFigure()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, file);
        QFETCH(QList<double>, figures);
        const auto a = Make(source)->ParseQuote(Recorded(file), Sym("sh601939"));
        QCOMPARE(a.outcome, Outcome::Ok);
        const QuoteFigures& q = a.value;
        QCOMPARE(q.name, QStringLiteral("建设银行"));
        // Turns a missing figure into -1, so that optional and plain figures can share one list
        // and one comparison.
        auto opt = [](const std::optional<double>& v) { return v ? *v : -1.0; };
        // The order must match both the names below and the expected lists, since the three are
        // only joined by position.
        const QList<double> got{q.price,         q.change,
                                q.changePct,     q.open,
                                q.prevClose,     q.high,
                                q.low,           q.volumeLots,
                                q.turnoverWan,   opt(q.turnoverRate),
                                opt(q.pe),       opt(q.volumeRatio),
                                opt(q.amplitude)};
        const char* names[] = {"price", "change", "change %", "open", "prev",  "high",     "low",
                               "lots",  "wan",    "rate",     "P/E",  "ratio", "amplitude"};
        // At 1e-6 the rounding matters for what is computed from Sina's record. The change is 0.11
        // / 7.02 = 1.566952 %, expected as the rounded 1.57, whereas the amplitude, (7.16 - 7.01)
        // / 7.02 = 2.136752 %, is expected unrounded.
        for (int i = 0; i < figures.size(); ++i)
            QVERIFY2(qAbs(got[i] - figures[i]) < 1e-6, qPrintable(QStringLiteral("%1: %2, not %3")
                                                                      .arg(QLatin1String(names[i]))
                                                                      .arg(got[i], 0, 'f', 6)
                                                                      .arg(figures[i], 0, 'f', 6)));
        // The zone is given as an offset of 8 hours in seconds, so the comparison does not depend
        // on the zone of the machine running the test.
        QCOMPARE(q.time, QDateTime(QDate(2026, 12, 15), QTime(15, 0, 3), QTimeZone(8 * 3600)));
    }

    // Records no market can give are rejected whole, as a non-number is: a price
    // of 1e308 or of 290 digits, a negative volume. Made from the
    // recordings by changing one field.
    void implausibleQuotes_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // A 1 followed by 289 zeros is still a finite double, as is 1e308. The conversion to a
        // number therefore succeeds, and only a check of the range can turn the price down.
        const QByteArray huge = "1" + QByteArray(289, '0');
        QTest::newRow("tencent: price 1e308")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~7.13~")
            << QByteArray("~1e308~");
        QTest::newRow("tencent: price of 290 digits")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~7.13~")
            << "~" + huge + "~";
        QTest::newRow("tencent: negative volume")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~1532087~")
            << QByteArray("~-1532087~");
        QTest::newRow("eastmoney: high 1e308")
            << QByteArray("eastmoney") << "eastmoney/quote_1.601939.json"
            << QByteArray("\"f44\":7.16") << QByteArray("\"f44\":1e308");
        QTest::newRow("eastmoney: negative turnover")
            << QByteArray("eastmoney") << "eastmoney/quote_1.601939.json"
            << QByteArray("\"f48\":1089370000.0") << QByteArray("\"f48\":-1.0");
        // Change fields that disagree with price - previous close: a
        // record that lies about one figure may lie about others.
        QTest::newRow("tencent: change % off")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~0.11~1.57~")
            << QByteArray("~0.11~-55.55~");
        // The percentage still says a rise of 1.57 while the change now says a fall, and the price
        // less the previous close is +0.11.
        QTest::newRow("tencent: change off")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~0.11~1.57~")
            << QByteArray("~-0.11~1.57~");
        // The true value is 0.11 / 7.02 = 1.567 %, so 1.57 is ordinary rounding and 1.59 is
        // already too far away. The tolerance has to stay below that distance.
        QTest::newRow("tencent: change % off by 0.02")
            << QByteArray("tencent") << "tencent/quote_sh601939.txt" << QByteArray("~0.11~1.57~")
            << QByteArray("~0.11~1.59~");
        // Price less previous close is 7.13 - 7.02 = 0.11, so a change of 0.12 is off by the
        // smallest step of the price.
        QTest::newRow("eastmoney: change off")
            << QByteArray("eastmoney") << "eastmoney/quote_1.601939.json"
            << QByteArray("\"f169\":0.11") << QByteArray("\"f169\":0.12");
        // Sina gives no change of its own to disagree with. The price of 7.13 would mean a fall of
        // 99.99 % from this close, and that alone has to be enough.
        QTest::newRow("sina: previous close 100000")
            << QByteArray("sina") << "sina/quote_sh601939.txt" << QByteArray(",7.020,")
            << QByteArray(",100000.000,");
    }
    void implausibleQuotes()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray body = Recorded(file);
        // Without this a recording that no longer holds the text would be parsed unchanged, and
        // the test would report the wrong cause.
        QVERIFY(body.contains(from));
        body.replace(from, to);
        QCOMPARE(Make(source)->ParseQuote(body, Sym("sh601939")).outcome, Outcome::Rejected);
    }

    // Names keep only what real names carry, so the page holds no markup and
    // the history stores what the label shows.
    void namesAreCleaned()
    {
        QByteArray body = Recorded("tencent/quote_sh601939.txt");
        // The recording is GBK, so both the text looked for and its replacement are encoded first.
        // The new name mixes what may stay with what may not: a tab, a form feed, a blank and
        // angle brackets.
        body.replace(Codec::ToGbk(QStringLiteral("建设银行")),
                     Codec::ToGbk(QStringLiteral("*ST建\t设<b>\f(Ａ)-1.银 行")));
        const auto a = Make("tencent")->ParseQuote(body, Sym("sh601939"));
        QCOMPARE(a.outcome, Outcome::Ok);
        // The brackets go but the letter between them stays, so <b> leaves "b". The star,
        // parentheses, hyphen, digit, full stop and the wide letter all survive, since real names
        // use them.
        QCOMPARE(a.value.name, QStringLiteral("*ST建设b(Ａ)-1.银行"));
    }

    // Daily rows no session can have are dropped; the others stay. A series
    // left with fewer than 2 rows is no data.
    void implausibleDailyRows()
    {
        // Tencent's rows run date, open, close, high, low, volume. The first replacement puts the
        // high at 6.00 under the low of 6.81, the second makes a high of 1e300, and both leave the
        // other rows alone.
        QByteArray body = Recorded("tencent/daily_sh601939.json");
        // The first session: high below the low, then a price of 1e300.
        body.replace("[\"2026-07-01\",\"6.95\",\"6.88\",\"7.02\",\"6.81\"",
                     "[\"2026-07-01\",\"6.95\",\"6.88\",\"6.00\",\"6.81\"");
        body.replace("[\"2026-07-02\",\"6.97\",\"7.04\",\"7.11\",\"6.90\"",
                     "[\"2026-07-02\",\"6.97\",\"7.04\",\"1e300\",\"6.90\"");
        const auto a = Make("tencent")->ParseDaily(body, Sym("sh601939"));
        QCOMPARE(a.outcome, Outcome::Ok);
        // The recording has 120 rows and two are dropped. The count also proves that both
        // replacements found their text, as an unmatched replace changes nothing.
        QCOMPARE(a.value.size(), size_t(118));
        QCOMPARE(a.value.front().date, QDate(2026, 7, 3));
        // The second of the two rows has a high of 6.00 below its low of 6.90, so one usable row
        // is left.
        const QByteArray two = "kline_dayqfq={\"code\":0,\"data\":{\"sh601939\":{\"qfqday\":["
                               "[\"2026-07-01\",\"6.95\",\"6.88\",\"7.02\",\"6.81\",\"1\"],"
                               "[\"2026-07-02\",\"6.97\",\"7.04\",\"6.00\",\"6.90\",\"1\"]]}}}";
        QCOMPARE(Make("tencent")->ParseDaily(two, Sym("sh601939")).outcome, Outcome::Unknown);
    }

    // Volumes in lots in every daily series, whatever unit the source uses:
    // the recordings' first session traded 100000 lots, or 100000 shares
    // where the source counts shares (Sina's stocks, Tencent's STAR market
    // and indexes).
    void dailyVolumeInLots_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<double>("lots");     // the first row's
        QTest::addColumn<double>("lastLots"); // the last row's; -1: not checked
        QTest::newRow("Tencent main board")
            << QByteArray("tencent") << "tencent/daily_sh601939.json" << QByteArray("sh601939")
            << 100000.0 << -1.0;
        QTest::newRow("Tencent STAR market")
            << QByteArray("tencent") << "tencent/daily_sh688981.json" << QByteArray("sh688981")
            << 100000.0 << -1.0;
        QTest::newRow("Tencent index") << QByteArray("tencent") << "tencent/daily_sh000001.json"
                                       << QByteArray("sh000001") << 100000.0 << -1.0;
        // The index rows' real shape: lots in both sources, the same figure.
        QTest::newRow("Tencent index, 2026-09")
            << QByteArray("tencent") << "tencent/daily_sh000001_lots.json" << QByteArray("sh000001")
            << 398112345.0 << 414560247.0;
        QTest::newRow("Eastmoney index, 2026-09")
            << QByteArray("eastmoney") << "eastmoney/daily_1.000001_lots.json"
            << QByteArray("sh000001") << 398112345.0 << 414560247.0;
        QTest::newRow("Eastmoney stock")
            << QByteArray("eastmoney") << "eastmoney/daily_1.601939.json" << QByteArray("sh601939")
            << 100000.0 << -1.0;
        // This recording counts shares: 100000 of them are 1000 lots of 100, where the sources
        // above are expected to give 100000 lots.
        QTest::newRow("Sina stock") << QByteArray("sina") << "sina/daily_sh601939.txt"
                                    << QByteArray("sh601939") << 1000.0 << -1.0;
    }
    void dailyVolumeInLots()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, file);
        QFETCH(QByteArray, symbol);
        QFETCH(double, lots);
        QFETCH(double, lastLots);
        const auto a = Make(source)->ParseDaily(Recorded(file), Sym(symbol));
        QCOMPARE(a.outcome, Outcome::Ok);
        QCOMPARE(a.value.front().volume, lots);
        // Volumes cannot be negative, so -1 is free to mark the rows for which only the first
        // volume is checked.
        if (lastLots >= 0) QCOMPARE(a.value.back().volume, lastLots);
    }

    // Tencent's minutes of a STAR code, the volume so far in shares or in
    // lots: the turnover tells which, and the first minute traded 1000 lots
    // at 99.81 either way.
    void starMinutesInLots_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("shares") << "tencent/minute_sh688981.json";
        QTest::newRow("lots") << "tencent/minute_sh688981_lots.json";
    }
    void starMinutesInLots()
    {
        QFETCH(QString, file);
        const auto a = Make("tencent")->ParseMinutes(Recorded(file), Sym("sh688981"));
        QCOMPARE(a.outcome, Outcome::Ok);
        // The two files must end in the same figures. For 1000 lots at 99.81 the turnover is
        // 9981000 yuan: over 100000 shares this gives 99.81, but over a volume of 1000 it gives
        // 9981, which shows that the 1000 are lots.
        QCOMPARE(a.value.points.front().volume, 1000.0);
        QCOMPARE(a.value.points.front().average, 99.81);
        QCOMPARE(a.value.points.size(), size_t(241));
    }

    // Sina's one-minute rows carry each minute's amount: the average line is
    // the amount so far over the volume so far (40500 / 4000 shares =
    // 10.125), not the closes weighed by volume (10.15).
    void sinaAverageFromAmounts()
    {
        // The answer is not plain JSON: a script comment and an opening "=(" come before the rows
        // and have to be skipped. The amounts are chosen so that they do not equal close times
        // volume.
        const QByteArray body =
            "/*<script>location.href='//sina.com';</script>*/\n=(["
            "{\"day\":\"2026-12-15 09:30:00\",\"open\":\"10.400\",\"high\":\"10.600\","
            "\"low\":\"9.900\",\"close\":\"10.000\",\"volume\":\"1000\",\"amount\":\"10500.000\"},"
            "{\"day\":\"2026-12-15 09:31:00\",\"open\":\"10.000\",\"high\":\"10.200\","
            "\"low\":\"9.950\",\"close\":\"10.200\",\"volume\":\"3000\",\"amount\":\"30000.000\"}])"
            ";";
        const auto a = Make("sina")->ParseMinutes(body, Sym("sh601939"));
        QCOMPARE(a.outcome, Outcome::Ok);
        QCOMPARE(a.value.points.size(), size_t(2));
        // The first amount over the first volume is 10500 / 1000 = 10.5, although that minute
        // closed at 10.000.
        QCOMPARE(a.value.points[0].average, 10.5);
        QCOMPARE(a.value.points[1].average, 10.125);
        // The volume is that of the minute alone, 3000 shares or 30 lots. Only the average is
        // built from the running totals.
        QCOMPARE(a.value.points[1].volume, 30.0); // lots
    }

    // A figure in another unit than the parser reads it in (a source that
    // changed its units overnight) fails the answer, naming the field,
    // instead of showing a volume 100 times off. Made from the recordings by
    // changing one figure's unit.
    void unitsChecked_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("endpoint"); // 0 quote, 1 minutes, 2 daily
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("field");
        // The recorded turnover of 108937 wan over 153208700 shares is 7.11 yuan, inside the day's
        // range. With the volume in shares read as lots it would be 0.07. The neighbouring field
        // is part of the text only to make the match unique.
        QTest::newRow("tencent: volume in shares")
            << QByteArray("tencent") << 0 << "tencent/quote_sh601939.txt" << QByteArray("sh601939")
            << QByteArray("~1532087~766043~") << QByteArray("~153208700~766043~") << "field 6";
        // The reverse case: this code's volume is read as shares, so 371791 lots would be taken
        // for 371791 shares and make the average price 100 times too high.
        QTest::newRow("tencent: STAR volume in lots")
            << QByteArray("tencent") << 0 << "tencent/quote_sh688981.txt" << QByteArray("sh688981")
            << QByteArray("~37179050~18589525~") << QByteArray("~371791~18589525~") << "field 6";
        // Field 37 is read in units of 10000 yuan, so a figure in yuan makes the turnover 10000
        // times too large. Here the field named must be the turnover, not the volume.
        QTest::newRow("tencent: turnover in yuan")
            << QByteArray("tencent") << 0 << "tencent/quote_sh601939.txt" << QByteArray("sh601939")
            << QByteArray("~108937~") << QByteArray("~1089370000~") << "field 37";
        QTest::newRow("eastmoney: volume in shares")
            << QByteArray("eastmoney") << 0 << "eastmoney/quote_1.601939.json"
            << QByteArray("sh601939") << QByteArray("\"f47\":1532087,")
            << QByteArray("\"f47\":153208700,") << "f47";
        // Sina's field 8 counts shares, so the mistake to catch is the opposite of Tencent's: lots
        // in their place.
        QTest::newRow("sina: volume in lots")
            << QByteArray("sina") << 0 << "sina/quote_sh601939.txt" << QByteArray("sh601939")
            << QByteArray(",153208700,") << QByteArray(",1532087,") << "field 8";
        // By then 286300 lots have traded for 202602879 yuan, which is 7.08 a share. The new
        // turnover is 10000 times that.
        QTest::newRow("tencent minutes: turnover in another unit")
            << QByteArray("tencent") << 1 << "tencent/minute_sh601939.json"
            << QByteArray("sh601939") << QByteArray(" 286300 202602879.00")
            << QByteArray(" 286300 2026028790000.00") << "field 4";
        // The replacement only adds digits in front of the last minute's volume, whatever that
        // volume is, and so makes it many thousand times larger.
        QTest::newRow("eastmoney minutes: volume in shares")
            << QByteArray("eastmoney") << 1 << "eastmoney/minute_1.601939.json"
            << QByteArray("sh601939") << QByteArray("15:00,7.13,7.13,7.13,7.13,")
            << QByteArray("15:00,7.13,7.13,7.13,7.13,99999") << "f56";
        QTest::newRow("eastmoney daily: last volume in shares")
            << QByteArray("eastmoney") << 2 << "eastmoney/daily_1.601939.json"
            << QByteArray("sh601939") << QByteArray(",219000,") << QByteArray(",21900000,")
            << "last kline";
    }
    void unitsChecked()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, endpoint);
        QFETCH(QString, file);
        QFETCH(QByteArray, symbol);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, field);
        const QByteArray good = Recorded(file);
        // The text must occur exactly once, because replace changes every match, and a second
        // changed figure would blur which field caused the rejection.
        QVERIFY2(good.count(from) == 1, from);
        QByteArray bad = good;
        bad.replace(from, to);
        const auto adapter = Make(source);
        // Brings the three answer types down to the two parts needed here, the outcome and the
        // reason. Any endpoint other than 0 and 1 is read as daily.
        auto parse = [&](const QByteArray& body) {
            if (endpoint == 0) {
                const auto a = adapter->ParseQuote(body, Sym(symbol));
                return std::pair(a.outcome, a.why);
            }
            if (endpoint == 1) {
                const auto a = adapter->ParseMinutes(body, Sym(symbol));
                return std::pair(a.outcome, a.why);
            }
            const auto a = adapter->ParseDaily(body, Sym(symbol));
            return std::pair(a.outcome, a.why);
        };
        // The untouched recording has to pass first, so that the rejection below can only come
        // from the changed figure.
        QCOMPARE(parse(good).first, Outcome::Ok);
        const auto [outcome, why] = parse(bad);
        QCOMPARE(outcome, Outcome::Rejected);
        QVERIFY2(why.contains(field), qPrintable(why));
        // The kind of failure and the field only: no figure of the code asked.
        QVERIFY2(why.startsWith(QStringLiteral("units check failed: ")) &&
                     !why.contains(QStringLiteral("outside")),
                 qPrintable(why));
    }

    // A source's figures never go into the page unescaped: a name with
    // markup in it stays text, and the page keeps its form.
    void pageEscapesWhatSourcesSay()
    {
        QuoteFigures q;
        // The name carries a whole element with the id of the price. Written without escaping, it
        // would give the page a second itaa and could pass its own text off as the price.
        q.name = QStringLiteral("A<b id=\"itaa\">&'</b>");
        q.price = 7.13;
        q.prevClose = 7.02;
        q.change = 0.11;
        const Target t{Resource::Page, "sh", "601939", {}};
        const QByteArray page = WritePage(t, &q, QString(), "h.invalid", 1);
        HtmlDoc doc(Codec::FromGbk(page));
        QCOMPARE(doc.ElementText("itaf").value_or("-"), QStringLiteral("601939-") + q.name);
        QCOMPARE(doc.ElementText("itaa").value_or("-"), QStringLiteral("7.13"));
        // P/E was never set, so the page must hold the element with a dash. The "?" would mean
        // that the element itself is missing.
        QCOMPARE(doc.ElementText("itbe").value_or("?"), QStringLiteral("-")); // not given
        QCOMPARE(doc.ElementText("itab").value_or("?"), QStringLiteral("+0.11"));
        // The name the program cuts from the markup is the escaped text.
        QVERIFY(Quote::ExtractStockName(page).endsWith("&lt;/b&gt;"));
    }

    // Volumes as terminals write them, so that the column's label holds
    // them: whole lots below a million, then 万 and 亿.
    void volumesWrittenCompactly_data()
    {
        QTest::addColumn<double>("lots");
        QTest::addColumn<QString>("text");
        QTest::newRow("a few") << 0.0 << "0";
        QTest::newRow("below a million") << 999999.0 << "999999";
        QTest::newRow("a million") << 1000000.0 << "100.0万";
        QTest::newRow("a bank's day") << 1532087.0 << "153.2万";
        QTest::newRow("just below ten million") << 9999499.0 << "999.9万";
        // 9999500 lots are 999.95万, which would round to 1000.0 at one decimal, so the form
        // without decimals is due already. One lot less is 999.9499万 and still gives 999.9.
        QTest::newRow("rounds up to ten million") << 9999500.0 << "1000万";
        QTest::newRow("tens of millions") << 23456789.0 << "2346万";
        // In whole 万 this would round to 10000, so the next unit takes over below its nominal
        // limit. The form has to be chosen by the rounded value, not by the raw one.
        QTest::newRow("rounds up to a hundred million") << 99999999.0 << "1.00亿";
        QTest::newRow("a hundred million") << 123456789.0 << "1.23亿";
    }
    void volumesWrittenCompactly()
    {
        QFETCH(double, lots);
        QFETCH(QString, text);
        QuoteFigures q;
        q.name = QStringLiteral("建设银行");
        // Price and previous close are equal and the change stays at its default, so the volume is
        // the only figure that varies between rows.
        q.price = q.prevClose = 7.13;
        q.volumeLots = lots;
        const QByteArray page =
            WritePage(Target{Resource::Page, "sh", "601939", {}}, &q, QString(), "h.invalid", 1);
        QCOMPARE(HtmlDoc(Codec::FromGbk(page)).ElementText("itad").value_or("?"), text);
    }

    // Every board's code as typed: the page address the program asks (the
    // path forms every portal knows), and what the portal then asks the
    // sources for, with its decimals. A prefix always decides.
    void boards_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("symbol");  // asked of the sources; "i:" an index
        QTest::addColumn<QByteArray>("instead"); // when no source knows it
        QTest::addColumn<int>("decimals");
        auto row = [](const char* label, const char* typed, const char* path, const char* symbol,
                      const char* instead, int decimals) {
            QTest::newRow(label) << QByteArray(typed) << QByteArray(path) << QByteArray(symbol)
                                 << QByteArray(instead) << decimals;
        };
        row("SH main board", "600519", "/sh600519.html?StockCode=600519", "sh600519", "", 2);
        row("STAR 688", "688981", "/sh688981.html?StockCode=688981", "sh688981", "", 2);
        row("STAR 689", "689009", "/sh689009.html?StockCode=689009", "sh689009", "", 2);
        row("SH ETF", "510300", "/sh510300.html?StockCode=510300", "sh510300", "", 3);
        row("SH ETF 56", "563300", "/sh563300.html?StockCode=563300", "sh563300", "", 3);
        row("SH ETF 58", "588000", "/sh588000.html?StockCode=588000", "sh588000", "", 3);
        row("SH fund 50", "501018", "/sh501018.html?StockCode=501018", "sh501018", "", 3);
        row("SH fund 52", "520830", "/sh520830.html?StockCode=520830", "sh520830", "", 3);
        row("SH bond 110", "110059", "/sh110059.html?StockCode=110059", "sh110059", "", 3);
        row("SH bond 118", "118003", "/sh118003.html?StockCode=118003", "sh118003", "", 3);
        row("SH REIT", "508000", "/sh508000.html?StockCode=508000", "sh508000", "", 3);
        row("SH bond 113", "113042", "/sh113042.html?StockCode=113042", "sh113042", "", 3);
        row("SH bond 111", "111024", "/sh111024.html?StockCode=111024", "sh111024", "", 3);
        row("SH B share", "900901", "/sh900901.html?StockCode=900901", "sh900901", "", 3);
        // The bare number is read as the Shenzhen stock first. The Shanghai index of the same
        // number is only the second choice, used when no source knows the stock.
        row("SZ stock 000001", "000001", "/sz000001.html?StockCode=000001", "sz000001",
            "i:sh000001", 2);
        row("SZ number, SH index", "000300", "/sz000300.html?StockCode=000300", "sz000300",
            "i:sh000300", 2);
        row("SZ 001", "001979", "/sz001979.html?StockCode=001979", "sz001979", "", 2);
        row("SZ 002", "002594", "/sz002594.html?StockCode=002594", "sz002594", "", 2);
        row("SZ 003", "003816", "/sz003816.html?StockCode=003816", "sz003816", "", 2);
        row("ChiNext 300", "300750", "/sz300750.html?StockCode=300750", "sz300750", "", 2);
        row("ChiNext 301", "301269", "/sz301269.html?StockCode=301269", "sz301269", "", 2);
        row("SZ ETF", "159915", "/sz159915.html?StockCode=159915", "sz159915", "", 3);
        row("SZ LOF", "161725", "/sz161725.html?StockCode=161725", "sz161725", "", 3);
        row("SZ REIT", "180101", "/sz180101.html?StockCode=180101", "sz180101", "", 3);
        row("SZ bond", "127007", "/sz127007.html?StockCode=127007", "sz127007", "", 3);
        // Unlike the Shanghai B share above, which has three decimals, this one has two, so the
        // decimals follow the board and not the class of share.
        row("SZ B share", "200002", "/sz200002.html?StockCode=200002", "sz200002", "", 2);
        row("SZ index", "399006", "/sz399006.html?StockCode=399006", "i:sz399006", "", 2);
        // The path forms know no Beijing market, so these codes travel under sz. The portal has to
        // find bj again from the code's first digits.
        row("Beijing 4", "430047", "/sz430047.html?StockCode=430047", "bj430047", "", 2);
        row("Beijing 8", "830799", "/sz830799.html?StockCode=830799", "bj830799", "", 2);
        row("Beijing 92", "920002", "/sz920002.html?StockCode=920002", "bj920002", "", 2);
        row("prefix: SH index", "sh000300", "/sh000300.html?StockCode=sh000300", "i:sh000300", "",
            2);
        // The typed prefix is put into small letters in both the path and the query.
        row("prefix in capitals", "SZ399006", "/sz399006.html?StockCode=sz399006", "i:sz399006", "",
            2);
        // A typed prefix rules out the second choice: 000300 alone may turn into the Shanghai
        // index, sz000300 may not.
        row("prefix: the Shenzhen stock only", "sz000300", "/sz000300.html?StockCode=sz000300",
            "sz000300", "", 2);
        // The path again says sz, while the query keeps bj920002 as typed.
        row("prefix: Beijing", "bj920002", "/sz920002.html?StockCode=bj920002", "bj920002", "", 2);
        row("prefix: SH composite", "sh000001", "/sh000001.html?StockCode=sh000001", "i:sh000001",
            "", 2);
    }
    // A list page: at most 60 codes, each row's figures at its own decimals.
    void listPages()
    {
        QList<QByteArray> sixty;
        for (int i = 0; i < 61; ++i)
            sixty << QByteArray::number(600000 + i);
        // 61 codes, 600000 to 600060, are one too many. ListPath still writes them all, so the
        // limit is kept by the side that reads the path, which returns nothing at all rather than
        // the first sixty.
        QVERIFY(!ParseListPath(ListPath(sixty)));
        sixty.removeLast();
        QCOMPARE(ParseListPath(ListPath(sixty))->size(), 60);
        QuoteFigures etf;
        etf.name = QStringLiteral("沪深300ETF");
        etf.price = 4.236, etf.prevClose = 4.242, etf.change = -0.006, etf.changePct = -0.14;
        // A copy of the fund, so that the two rows differ only in the figures set next. The fund
        // needs three decimals and the stock two, though both go through the same writer.
        QuoteFigures stock = etf;
        stock.price = 1520, stock.prevClose = 1502, stock.change = 18, stock.changePct = 1.2;
        const QString page = Codec::FromGbk(WriteList(
            {{"510300", Symbol{"sh", "510300"}, Answer<QuoteFigures>::Of(etf)},
             {"600519", Symbol{"sh", "600519"}, Answer<QuoteFigures>::Of(stock)}}));
        // Each cell's id is the typed code and the element's name. The closing "<" belongs to the
        // pattern: without it 4.236 would also match a longer number such as 4.2361.
        for (const char* cell : {"510300_itaa\">4.236<", "510300_itab\">-0.006<",
                                 "510300_itbb\">4.242<", "510300_itac\">-0.14%<",
                                 "600519_itaa\">1520.00<", "600519_itab\">+18.00<"})
            QVERIFY2(page.contains(QLatin1String(cell)), cell);
    }

    void boards()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, symbol);
        QFETCH(QByteArray, instead);
        QFETCH(int, decimals);
        // The test follows the program's whole way: typed code to address, address to target,
        // target to the symbols asked of the sources. PageAddress adds only the scheme and the
        // host in front of the path.
        const QByteArray address = Quote::PageAddress("p", typed, Quote::QueryKind::Stock);
        QCOMPARE(address, "http://p" + path);
        const auto target = ParsePath(path);
        QVERIFY(target);
        const auto asked = PageSymbolsFor(*target);
        QVERIFY(asked);
        // Symbols are compared as text with "i:" marking an index, because sh000001 as an index
        // and as a stock would otherwise look alike.
        auto text = [](const Symbol& x) { return (x.index ? "i:" : "") + x.Text(); };
        QCOMPARE(text(asked->first), symbol);
        // No second choice is expressed as an empty text, so rows without one also prove that none
        // was offered.
        QCOMPARE(asked->instead ? text(*asked->instead) : QByteArray(), instead);
        QCOMPARE(DecimalsOf(asked->first), decimals);
        // The charts of what the page shows come back to the same symbol.
        const Symbol back = *SymbolFor(ChartKey(asked->first).left(2), asked->first.code);
        // The round trip must keep the index mark and the market too, or a page of one symbol
        // would show the chart of another.
        QCOMPARE(text(back), symbol);
    }

    // An older program sent every code not starting with 6 on a Shenzhen
    // path: the portal reads the board from the code.
    void oldPathsReadByBoard()
    {
        // The path says sz, but the digits 510300 belong to Shanghai, and the code's own board
        // wins over the path.
        const auto asked = PageSymbolsFor(*ParsePath("/sz510300.html?StockCode=510300"));
        QCOMPARE(asked->first.Text(), QByteArray("sh510300"));
        // There is no query here, so the code has to be taken from the path alone.
        QCOMPARE(PageSymbolsFor(*ParsePath("/sz113042.html"))->first.Text(),
                 QByteArray("sh113042"));
        // The zs form marks an index by itself, whatever the code's digits would suggest.
        QCOMPARE(PageSymbolsFor(*ParsePath("/zs000300.html"))->first.index, true);
        // Five digits match no board, and the answer must be empty instead of a guess.
        QVERIFY(!PageSymbolsFor(*ParsePath("/sz51030.html?StockCode=51030")));
    }

    // Real 2026 shapes of everything but stocks: funds and bonds at three
    // decimals, a bond's lots of 10 from all three sources, a typed index's
    // figures without a stock's rules, Sina's index volume in shares, and
    // records of codes that no longer trade.
    void instruments_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<double>("lots");
        QTest::addColumn<QStringList>("texts"); // "id=text" on the page
        // sh510300, 2026-11-20: 4.236, change -0.006
        QTest::newRow("tencent ETF at 0.001")
            << QByteArray("tencent")
            << TencentRecord("sh510300", {{1, "沪深300ETF"},
                                          {3, "4.236"},
                                          {4, "4.242"},
                                          {5, "4.240"},
                                          {6, "8123456"},
                                          {30, "20261120150003"},
                                          {31, "-0.006"},
                                          {32, "-0.14"},
                                          {33, "4.251"},
                                          {34, "4.221"},
                                          {37, "344110"},
                                          {38, "0.90"},
                                          {43, "0.71"},
                                          {49, "0.85"}})
            << QByteArray("510300") << Outcome::Ok << 8123456.0
            << QStringList{"itaa=4.236", "itab=-0.006", "itac=-0.14%", "itbb=4.242",
                           "itbc=4.251", "itbd=4.221",  "itba=4.240"};
        // sz161725: open 0.525, previous close 0.527, high 0.531, low 0.525
        QTest::newRow("tencent LOF at 0.001")
            << QByteArray("tencent")
            << TencentRecord("sz161725", {{1, "招商中证白酒指数"},
                                          {3, "0.529"},
                                          {4, "0.527"},
                                          {5, "0.525"},
                                          {6, "2345678"},
                                          {30, "20261120150003"},
                                          {31, "0.002"},
                                          {32, "0.38"},
                                          {33, "0.531"},
                                          {34, "0.525"},
                                          {37, "12409"}})
            << QByteArray("161725") << Outcome::Ok << 2345678.0
            << QStringList{"itaa=0.529", "itab=+0.002", "itac=+0.38%", "itba=0.525",
                           "itbb=0.527", "itbc=0.531",  "itbd=0.525"};
        // sh513500: a change of -0.002, never "-0.00"
        QTest::newRow("tencent ETF, small fall")
            << QByteArray("tencent")
            << TencentRecord("sh513500", {{1, "标普500ETF"},
                                          {3, "2.118"},
                                          {4, "2.120"},
                                          {5, "2.121"},
                                          {6, "1000000"},
                                          {30, "20261120150003"},
                                          {31, "-0.002"},
                                          {32, "-0.09"},
                                          {33, "2.125"},
                                          {34, "2.110"},
                                          {37, "21180"}})
            << QByteArray("513500") << Outcome::Ok << 1000000.0
            << QStringList{"itab=-0.002", "itac=-0.09%"};
        // sh111024, 2026-11-20: 3806300 lots of 10 bonds, 6,949,265,600 yuan
        QTest::newRow("tencent bond in lots of 10")
            << QByteArray("tencent") << Recorded("tencent/quote_sh111024.txt")
            << QByteArray("111024") << Outcome::Ok << 3806300.0
            << QStringList{"itaa=193.810", "itab=+3.810", "itad=380.6万"};
        // The same trade as in the Tencent row must give the same 3806300 lots. A bond lot has 10
        // pieces, so multiplying by 100 as for stocks would put the average price ten times too
        // low and fail the check of units.
        QTest::newRow("eastmoney bond: f47 in lots of 10")
            << QByteArray("eastmoney") << Recorded("eastmoney/quote_1.111024.json")
            << QByteArray("111024") << Outcome::Ok << 3806300.0
            << QStringList{"itaa=193.810", "itbd=158.880"};
        // This source counts single bonds, so its figure is divided by 10, where a stock's is
        // divided by 100.
        QTest::newRow("sina bond: field 8 counts bonds")
            << QByteArray("sina") << Recorded("sina/quote_sh111024.txt") << QByteArray("111024")
            << Outcome::Ok << 3806300.0 << QStringList{"itaa=193.810"};
        // sh113042 on Sina, 2026-10-12: 2738850 bonds are 273,885 lots
        QTest::newRow("sina bond 113042")
            << QByteArray("sina")
            << QByteArray("var hq_str_sh113042=\"") + Codec::ToGbk(QStringLiteral("上银转债")) +
                   ",130.100,130.500,131.250,132.400,129.800,131.240,131.250,2738850,"
                   "358913000.000,10,131.240,10,131.230,10,131.220,10,131.210,10,131.200,10,"
                   "131.250,10,131.260,10,131.270,10,131.280,10,131.290,2026-10-12,15:00:03,00,\";"
                   "\n"
            << QByteArray("113042") << Outcome::Ok << 273885.0 << QStringList{"itaa=131.250"};
        QTest::newRow("tencent bond, volume a unit off")
            << QByteArray("tencent") << Recorded("tencent/quote_sz127999.txt")
            << QByteArray("127999") << Outcome::Rejected << 0.0 << QStringList{};
        QTest::newRow("eastmoney bond, volume a unit off")
            << QByteArray("eastmoney") << Recorded("eastmoney/quote_0.127999.json")
            << QByteArray("127999") << Outcome::Rejected << 0.0 << QStringList{};
        QTest::newRow("sina bond, volume a unit off")
            << QByteArray("sina") << Recorded("sina/quote_sz127999.txt") << QByteArray("127999")
            << Outcome::Rejected << 0.0 << QStringList{};
        // sz399006, 2026-03-10: turnover / volume 27.29 against 3306.14 points
        QTest::newRow("tencent index typed like a stock")
            << QByteArray("tencent")
            << TencentRecord("sz399006", {{1, "创业板指"},
                                          {3, "3306.14"},
                                          {4, "3290.02"},
                                          {5, "3291.50"},
                                          {6, "40123456"},
                                          {30, "20260310150003"},
                                          {31, "16.12"},
                                          {32, "0.49"},
                                          {33, "3312.80"},
                                          {34, "3280.11"},
                                          {37, "10949691"},
                                          {38, "2.10"},
                                          {43, "0.99"}})
            << QByteArray("399006") << Outcome::Ok << 40123456.0
            << QStringList{"itaa=3306.14", "itab=+16.12", "itbe=-",
                           "itbf=-",       "itbg=-",      "itbh=0.99%"};
        // sz399001 on Sina: field 8 in shares (amount / volume = 10.97)
        QTest::newRow("sina index volume in shares")
            << QByteArray("sina")
            << QByteArray("var hq_str_sz399001=\"") + Codec::ToGbk(QStringLiteral("深证成指")) +
                   ",10785.020,10790.300,10702.110,10801.330,10690.580,0.000,0.000,"
                   "41234567800,452342210000.000,0,0.000,0,0.000,0,0.000,0,0.000,0,0.000,0,"
                   "0.000,0,0.000,0,0.000,0,0.000,0,0.000,2026-12-15,15:00:03,00,\";\n"
            << QByteArray("399001") << Outcome::Ok << 412345678.0
            << QStringList{"itaa=10702.11", "itad=4.12亿", "itae=4523万"};
        // Delisted bonds (D) and an old Beijing code after its move to 92 (C)
        QTest::newRow("tencent D: delisted bond")
            << QByteArray("tencent")
            << TencentRecord("sz123001", {{1, "蓝标转债"},
                                          {3, "136.00"},
                                          {4, "136.00"},
                                          {5, "0.00"},
                                          {6, "0"},
                                          {30, "20261120090000"},
                                          {31, "0.00"},
                                          {32, "0.00"},
                                          {33, "0.00"},
                                          {34, "0.00"},
                                          {37, "0"},
                                          {40, "D"}})
            << QByteArray("123001") << Outcome::Unknown << 0.0 << QStringList{};
        // The record still shows a price of 8.17 equal to the previous close and would read like a
        // quiet day. Its status alone says that the code no longer trades, so the outcome is
        // Unknown.
        QTest::newRow("tencent C: a Beijing code that moved")
            << QByteArray("tencent")
            << TencentRecord("bj430047", {{1, "诺思兰德"},
                                          {3, "8.17"},
                                          {4, "8.17"},
                                          {5, "0.00"},
                                          {6, "0"},
                                          {30, "20261023090000"},
                                          {31, "0.00"},
                                          {32, "0.00"},
                                          {33, "0.00"},
                                          {34, "0.00"},
                                          {37, "0"},
                                          {40, "C"}})
            << QByteArray("430047") << Outcome::Unknown << 0.0 << QStringList{};
    }
    void instruments()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, typed);
        QFETCH(Outcome, outcome);
        QFETCH(double, lots);
        QFETCH(QStringList, texts);
        const QByteArray path = Quote::PageAddress("p", typed, Quote::QueryKind::Stock).mid(8);
        // The symbol is worked out the way the portal does it, not with Sym(), which would not
        // mark sz399006 as an index or turn 430047 into a Beijing code.
        const Symbol s = PageSymbolsFor(*ParsePath(path))->first;
        const auto a = Make(source)->ParseQuote(body, s);
        QCOMPARE(a.outcome, outcome);
        if (outcome != Outcome::Ok) return;
        QCOMPARE(a.value.volumeLots, lots);
        // Each text is the figure in its page form. For the Sina index, 452342210000 yuan are
        // 45234221 wan, and the column, which counts in wan already, shortens this to "4523万".
        for (const QString& t : texts) {
            // Splitting at "=" must give exactly the id and the text, so an expected text cannot
            // contain that sign itself.
            const QStringList kv = t.split(u'=');
            QCOMPARE(PageText(s, a.value, kv[0].toLatin1().constData()), kv[1]);
        }
    }

    // The unit check's band: the turnover over the volume lies within the
    // day's low and high, 3 % either side (low 10.00: from 9.70; high 11.00:
    // to 11.33). Just inside passes, just outside is rejected.
    void unitBand_data()
    {
        QTest::addColumn<QByteArray>("turnover"); // yuan, for 1000 lots
        QTest::addColumn<Outcome>("outcome");
        // 1000 lots are 100000 shares, so 971000 yuan mean an average of 9.71, just above 10.00
        // less 3 %. The next row's 9.69 lies just below 9.70.
        QTest::newRow("9.71 inside") << QByteArray("971000") << Outcome::Ok;
        QTest::newRow("9.69 outside") << QByteArray("969000") << Outcome::Rejected;
        QTest::newRow("11.32 inside") << QByteArray("1132000") << Outcome::Ok;
        QTest::newRow("11.34 outside") << QByteArray("1134000") << Outcome::Rejected;
    }
    void unitBand()
    {
        QFETCH(QByteArray, turnover);
        QFETCH(Outcome, outcome);
        // All other figures agree with each other: 10.5 - 10.3 is 0.2, which is 1.94 %, and the
        // range of 1.0 is 9.7 % of 10.3. Only the turnover can therefore decide the outcome.
        const QByteArray body =
            "{\"rc\":0,\"data\":{\"f43\":10.5,\"f44\":11.0,\"f45\":10.0,\"f46\":10.2,\"f47\":1000,"
            "\"f48\":" +
            turnover +
            ",\"f50\":1.0,\"f57\":\"600519\",\"f58\":\"X\",\"f60\":10.3,\"f86\":1797318003,"
            "\"f162\":5,\"f168\":1,\"f169\":0.2,\"f170\":1.94,\"f171\":9.7}}";
        QCOMPARE(Make("eastmoney")->ParseQuote(body, {"sh", "600519", false}).outcome, outcome);
    }

    // Sina's one-minute rows pass the same check: a volume in lots where
    // shares are due makes the session's average a hundred times the price.
    void sinaMinuteUnits_data()
    {
        QTest::addColumn<QByteArray>("volumes");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("shares") << QByteArray("1000,3000") << Outcome::Ok;
        // The same amounts over 40 instead of 4000 make the average 40500 / 40 = 1012.5, while the
        // session never traded above 10.600.
        QTest::newRow("lots") << QByteArray("10,30") << Outcome::Rejected;
    }
    void sinaMinuteUnits()
    {
        QFETCH(QByteArray, volumes);
        QFETCH(Outcome, outcome);
        // The first part goes into the 09:30 row and the second into the 09:31 row, so the column
        // must hold exactly two numbers.
        const QList<QByteArray> v = volumes.split(',');
        const QByteArray body =
            "=([{\"day\":\"2026-12-15 09:30:00\",\"open\":\"10.400\",\"high\":\"10.600\","
            "\"low\":\"9.900\",\"close\":\"10.000\",\"volume\":\"" +
            v[0] +
            "\",\"amount\":\"10500.000\"},"
            "{\"day\":\"2026-12-15 09:31:00\",\"open\":\"10.000\",\"high\":\"10.200\","
            "\"low\":\"9.950\",\"close\":\"10.200\",\"volume\":\"" +
            v[1] + "\",\"amount\":\"30000.000\"}]);";
        QCOMPARE(Make("sina")->ParseMinutes(body, {"sh", "601939", false}).outcome, outcome);
    }

    // 689 is the STAR market as 688 is: Tencent counts its volume in shares
    // in quotes, minutes and daily rows.
    void starMarket689()
    {
        // Field 6 holds 2000000 shares and field 37 holds 10000 wan, that is 100000000 yuan, so
        // the average is 50.00 and fits the day's range of 49.00 to 50.50.
        const QByteArray quote = TencentRecord("sh689009", {{1, "九号公司"},
                                                            {3, "50.00"},
                                                            {4, "49.00"},
                                                            {5, "49.50"},
                                                            {6, "2000000"},
                                                            {30, "20261120150003"},
                                                            {31, "1.00"},
                                                            {32, "2.04"},
                                                            {33, "50.50"},
                                                            {34, "49.00"},
                                                            {37, "10000"}});
        const Symbol s{"sh", "689009", false};
        const auto q = Make("tencent")->ParseQuote(quote, s);
        QCOMPARE(q.outcome, Outcome::Ok);
        QCOMPARE(q.value.volumeLots, 20000.0);
        const QByteArray minutes =
            "{\"data\":{\"sh689009\":{\"data\":{\"date\":\"20261120\",\"data\":["
            "\"0930 50.00 100000 5000000.00\",\"0931 50.10 300000 15020000.00\"]}}}}";
        const auto m = Make("tencent")->ParseMinutes(minutes, s);
        QCOMPARE(m.outcome, Outcome::Ok);
        // Tencent's minutes give the volume so far. The last minute is 300000 - 100000 = 200000
        // shares, which is 2000 lots.
        QCOMPARE(m.value.points.back().volume, 2000.0); // lots in the minute
        const QByteArray daily =
            "{\"data\":{\"sh689009\":{\"qfqday\":["
            "[\"2026-11-19\",\"49.00\",\"49.00\",\"49.50\",\"48.50\",\"1500000\"],"
            "[\"2026-11-20\",\"49.50\",\"50.00\",\"50.50\",\"49.00\",\"2000000\"]]}}}";
        const auto d = Make("tencent")->ParseDaily(daily, s);
        QCOMPARE(d.outcome, Outcome::Ok);
        // These rows carry no turnover to judge the unit by, so it has to follow from the code:
        // 2000000 shares become 20000 lots.
        QCOMPARE(d.value.back().volume, 20000.0);
    }

    // Several codes in one answer: Tencent's batch is voided whole by one
    // unknown code; Sina's has a line per code, a suspended one and an
    // unknown one among them, each read on its own.
    void batches()
    {
        const std::vector<Symbol> two{{"sh", "601939", false}, {"sz", "000001", false}};
        const QByteArray both =
            Recorded("tencent/quote_sh601939.txt") + Recorded("tencent/quote_sz000001.txt");
        const auto t = Make("tencent")->ParseBatch(both, two);
        QCOMPARE(t.size(), size_t(2));
        QCOMPARE(t[1].value.name, QStringLiteral("平安银行"));
        // The answer says only that something did not match, not which code. The result is
        // therefore empty instead of two Unknown entries, so that a good code is not written off
        // along with the bad one.
        QVERIFY(Make("tencent")->ParseBatch("v_pv_none_match=\"1\";\n", two).empty());
        QCOMPARE(Make("tencent")->BuildBatch("http://t", two).url,
                 QByteArray("http://t/q=sh601939,sz000001"));
        const std::vector<Symbol> three{
            {"sh", "601939", false}, {"sh", "600001", false}, {"sh", "688999", false}};
        const QByteArray sina = Recorded("sina/quote_sh601939.txt") +
                                Recorded("sina/quote_sh600001.txt") + "var hq_str_sh688999=\"\";\n";
        const auto s = Make("sina")->ParseBatch(sina, three);
        // There is one answer for each code asked, in the order asked, and the code without data
        // keeps its place as Unknown.
        QCOMPARE(s.size(), size_t(3));
        QCOMPARE(s[0].outcome, Outcome::Ok);
        QCOMPARE(s[1].outcome, Outcome::Ok);
        QCOMPARE(s[1].value.price, 5.50); // suspended: the previous close
        QCOMPARE(s[1].value.change, 0.0);
        QCOMPARE(s[2].outcome, Outcome::Unknown);
        // Sina's batch needs the referer header just as its single request does, which requests()
        // checks.
        QCOMPARE(Make("sina")->BuildBatch("http://s", three).referer,
                 QByteArray("https://finance.sina.com.cn/"));
        QCOMPARE(Make("eastmoney")->BatchSize(), 0); // asked one code at a time
    }

    // The charts' volume captions fit beside the panes: 万 and 亿 with at
    // most six characters before them.
    void chartVolumeCaptions_data()
    {
        QTest::addColumn<double>("lots");
        QTest::addColumn<QString>("text");
        // Below 10000 the number stands alone. The limits differ from those of the page's column,
        // which writes whole lots up to a million: 123456 stays as it is there and becomes 12.35万
        // here.
        QTest::newRow("lots") << 9999.0 << "9999";
        QTest::newRow("万 with decimals") << 123456.0 << "12.35万";
        // 12345678 lots are 1234.5678万. From a thousand on the decimals are dropped, which keeps
        // the caption within its six characters.
        QTest::newRow("whole 万") << 12345678.0 << "1235万";
        QTest::newRow("an index's day") << 496078900.0 << "4.96亿";
        QTest::newRow("tens of 亿") << 2345678901.0 << "23.46亿";
    }
    void chartVolumeCaptions()
    {
        QFETCH(double, lots);
        QFETCH(QString, text);
        QCOMPARE(ChartLots(lots), text);
    }

    void requests()
    {
        SourceSettings s;
        s.tencentQuote = "http://t";
        s.eastmoneyData = "http://e";
        s.sinaQuote = "http://s";
        const Symbol index{"sz", "399001", true};
        QCOMPARE(MakeAdapter("tencent", s)->Build(Endpoint::Quote, index).url,
                 QByteArray("http://t/q=sz399001"));
        // Only the start is compared, up to the symbol. Shanghai is market 1 here as in the
        // recordings' names, and the parameters after it are left open.
        QVERIFY(MakeAdapter("eastmoney", s)
                    ->Build(Endpoint::Daily, {"sh", "000001", true})
                    .url.startsWith("http://e/api/qt/stock/kline/get?secid=1.000001&"));
        const UpstreamRequest sina = MakeAdapter("sina", s)->Build(Endpoint::Quote, index);
        QCOMPARE(sina.url, QByteArray("http://s/list=sz399001"));
        QCOMPARE(sina.referer, QByteArray("https://finance.sina.com.cn/"));
        // The demo has no upstream source, so the factory must return null for its name, and
        // callers have to expect that.
        QVERIFY(!MakeAdapter("demo", s));
    }

    // The Windows readme names every host the program asks by default (a
    // numbered spare host by its kind, "及其编号的分站"), so that an office
    // can open its firewall for exactly them.
    void readmeNamesEveryHost()
    {
        QFile f(QStringLiteral(FIXTURES "/../../data/windows/说明.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(f.readAll());
        const SourceSettings s;
        int hosts = 0;
        for (const QByteArray& key : {s.tencentQuote, s.tencentData, s.tencentKLine,
                                      s.eastmoneyQuote, s.eastmoneyData, s.sinaQuote, s.sinaData})
            for (const QByteArray& base : SplitBases(key)) {
                QString host = QUrl(QString::fromLatin1(base)).host();
                ++hosts;
                if (readme.contains(host)) continue;
                // Drops the first part of the host: 7.a.b becomes a.b, the name under which the
                // readme may list numbered hosts together.
                const QString unnumbered = host.section(QLatin1Char('.'), 1);
                // toInt() gives 0 for a part that is not a number, so a host with an ordinary name
                // must be listed in full. A numbered one passes only if the readme also has the
                // words about numbered hosts.
                QVERIFY2(host.section(QLatin1Char('.'), 0, 0).toInt() > 0 &&
                             readme.contains(unnumbered) &&
                             readme.contains(QStringLiteral("编号的分站")),
                         qPrintable(host));
            }
        // The 16 expected addresses prove that the loops really ran. Adding or removing a default
        // address also fails here, which draws attention to the readme.
        QCOMPARE(hosts, 3 + 6 + 5 + 2); // Tencent, Eastmoney quotes and data, Sina
        QVERIFY(readme.contains(QStringLiteral("push2delay.eastmoney.com")));
    }
};

// These tests need no window, so the main without a GUI is enough and they can run without a
// display.
QTEST_GUILESS_MAIN(TstAdapters)
#include "tst_adapters.moc"
