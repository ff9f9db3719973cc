/*
 * Checks, with fixed inputs and expected results, the code that turns raw quote text into what the
 * program shows: names, alert levels, watch lists, page addresses, chart links and parsed HTML. A
 * slot whose name ends in _data fills a table, and the slot of the same name without that ending
 * then runs once for each row, fetching the columns by name. The watch tests follow a holding
 * along its whole path, from a settings line or pasted text through parsing, arithmetic and
 * sorting to the written note and back to the file. Several of them feed a result in again, so a
 * change to a writer has to be matched in its reader. Each slot builds its own inputs, so no test
 * depends on another having run first. Clocks, dates and page lookups are passed in as values or
 * lambdas, which keeps network and system time out of the results, apart from one elapsed-time
 * ceiling.
 */
#include "Slack.h"
#include "browser/HtmlDoc.h"
#include "browser/HtmlNesting.h"
#include "browser/NetPageEngine.h"
#include "quote/Alerts.h"
#include "quote/Alias.h"
#include "quote/QuoteText.h"
#include "quote/RefreshClock.h"
#include "quote/Watch.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "text/Error.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimeZone>

namespace
{
// Gives the GBK bytes of a UTF-8 literal, for the functions that search a page before it is
// decoded. Offsets and lengths in the expected values are therefore counted in GBK bytes, where a
// Chinese character takes two. The literal ends at its first NUL, so a page containing one cannot
// be built this way.
QByteArray G(const char* utf8)
{
    return Codec::ToGbk(QString::fromUtf8(utf8));
}
} // namespace

// Qt Test finds the tests through the meta-object, so a new one only has to be declared under
// private slots. A table slot must keep the exact name of its test plus _data; otherwise the test
// runs without a table and its first QFETCH fails.
class TstQuoteText : public QObject
{
    Q_OBJECT

private slots:
    // Office mode's names: the user's alias, else the pinyin initials.
    void aliases_data()
    {
        // Columns are declared before the first row, and each row then streams its values in the
        // same order and with the same types. Qt Test checks the type while the program runs, not
        // when it is compiled, so a mismatch shows up as an abort in this slot.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("贵州茅台") << QStringLiteral("贵州茅台") << QStringLiteral("GZMT");
        QTest::newRow("中国平安") << QStringLiteral("中国平安") << QStringLiteral("ZGPA");
        // 行 can be read xing or hang. The expected H shows that the word 银行 decides the reading,
        // which a table of single characters could not do.
        QTest::newRow("银行 as a word") << QStringLiteral("建设银行") << QStringLiteral("JSYH");
        // 长 is read chang or zhang. Here the C of 长江 is wanted, so this word too has to be
        // recognised before the single character is looked up.
        QTest::newRow("长 of 长江") << QStringLiteral("长江电力") << QStringLiteral("CJDL");
        // The asterisk leaves no trace while the Latin letters pass through, so *ST康美 becomes ST
        // followed by K and M.
        QTest::newRow("*ST and letters") << QStringLiteral("*ST康美") << QStringLiteral("STKM");
        QTest::newRow("a lower-case letter") << QStringLiteral("万科a") << QStringLiteral("WKA");
        QTest::newRow("digits and a blank") << QStringLiteral("上证 50") << QStringLiteral("SZ50");
        // Both brackets are dropped but the two characters between them still count, which puts YS
        // in front of the four initials of the name.
        QTest::newRow("the demo's mark")
            << QStringLiteral("(演示)贵州茅台") << QStringLiteral("YSGZMT");
        // U+9FA5 closes the original block of unified ideographs and U+3400 in the next row opens
        // an extension outside it. The pair pins the table's upper end: the last entry must still
        // be found, and a character without an entry adds nothing instead of a wrong letter.
        QTest::newRow("last of the table") << QStringLiteral("\u9FA5") << QStringLiteral("Y");
        QTest::newRow("beyond the table") << QStringLiteral("\u3400") << QString();
    }
    void aliases()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(Alias::Initials(name), initials);
    }
    void ownAlias()
    {
        // The three lookups cover the order of choice. MT is the user's own and wins; two blanks
        // count as no alias, so 平安银行 falls back to PAYH; and (-) has no character that gives an
        // initial, so the name itself comes back instead of an empty string.
        const QHash<QByteArray, QString> own = {{"600519", QStringLiteral("MT")},
                                                {"000001", QStringLiteral("  ")}};
        QCOMPARE(Alias::Of(own, "600519", QStringLiteral("贵州茅台")), QStringLiteral("MT"));
        QCOMPARE(Alias::Of(own, "000001", QStringLiteral("平安银行")), QStringLiteral("PAYH"));
        QCOMPARE(Alias::Of(own, "000002", QStringLiteral("(-)")), QStringLiteral("(-)"));
    }

    // [Alerts] values.
    void alertLevels_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("upper"); // 0: none
        QTest::addColumn<double>("lower");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("both") << QByteArray("1400,1250") << true << 1400.0 << 1250.0
                              << QByteArray("1400,1250");
        // The blanks around the number are accepted on reading and gone on writing: " 10.5 ," is
        // written as "10.5,". The comma stays even with one level missing, because its side tells
        // an upper level from a lower one.
        QTest::newRow("upper only")
            << QByteArray(" 10.5 ,") << true << 10.5 << 0.0 << QByteArray("10.5,");
        QTest::newRow("lower only")
            << QByteArray(",9.87") << true << 0.0 << 9.87 << QByteArray(",9.87");
        QTest::newRow("empty") << QByteArray("") << false << 0.0 << 0.0 << QByteArray();
        QTest::newRow("no comma") << QByteArray("1400") << false << 0.0 << 0.0 << QByteArray();
        // A level must be above zero. Neither part qualifies here, and a value left with no level
        // at all is invalid, just as the empty one is.
        QTest::newRow("zero and below")
            << QByteArray("0,-1") << false << 0.0 << 0.0 << QByteArray();
        // Qt's own conversion reads "nan" as a number, so a successful conversion is not enough;
        // the parser also has to reject what is not finite.
        QTest::newRow("not numbers")
            << QByteArray("abc,nan") << false << 0.0 << 0.0 << QByteArray();
        QTest::newRow("three parts") << QByteArray("1,2,3") << false << 0.0 << 0.0 << QByteArray();
    }
    void alertLevels()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        QFETCH(double, upper);
        QFETCH(double, lower);
        QFETCH(QByteArray, written);
        const auto l = Alerts::Parse(value);
        QCOMPARE(l.has_value(), valid);
        // An invalid value leaves the optional empty, so the test must stop before it is
        // dereferenced. The comparison above also returns from the slot when it fails, which
        // covers a row marked valid that did not parse. Further down value_or(0) turns a missing
        // level into the table's 0.
        if (!valid) return;
        QCOMPARE(l->upper.value_or(0), upper);
        QCOMPARE(l->lower.value_or(0), lower);
        QCOMPARE(Alerts::Format(*l), written);
    }

    // The alerts dialog shows a level at its code's decimals, never
    // cutting what the user wrote.
    void alertLevelText_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("text");
        // The text is stored as a QString although it is written as a plain literal, because Qt
        // Test converts those itself. That works for a QString column only, which is why the code
        // beside it is wrapped in QByteArray.
        QTest::newRow("stock") << QByteArray("600519") << 1450.5 << "1450.50";
        QTest::newRow("ETF") << QByteArray("510300") << 4.2 << "4.200";
        QTest::newRow("ETF at 0.001") << QByteArray("510300") << 4.236 << "4.236";
        QTest::newRow("bond") << QByteArray("113042") << 130.0 << "130.000";
        // The board's decimals are a minimum and not a rounding. At two decimals 10.125 would be
        // shown as a different level from the one stored, so the third digit is kept.
        QTest::newRow("more than the board's") << QByteArray("600519") << 10.125 << "10.125";
    }
    void alertLevelText()
    {
        QFETCH(QByteArray, code);
        QFETCH(double, level);
        QFETCH(QString, text);
        QCOMPARE(Alerts::LevelText(code, level), text);
    }

    // [Watch] lines in the file's order: a line whose key is no code or
    // whose value does not read is skipped (and kept in the file).
    void watchSection()
    {
        // Four of the eight lines survive. Dropped are "note" (no code), "abc,1" (no number),
        // "1,2,3" (too many parts) and "-5,1" (a negative quantity). An empty value is not an
        // error: 510300 is watched without a holding, so it is kept with neither quantity nor
        // cost.
        const QList<std::pair<QByteArray, QByteArray>> section = {
            {"600519", "100,1450.50"}, {"510300", ""},      {"note", "1,2"},
            {"113042", "10,"},         {"000001", "abc,1"}, {"sh000300", ",3900"},
            {"000002", "1,2,3"},       {"159915", "-5,1"},
        };
        const std::vector<Watch::Holding> h = Watch::FromSection(section);
        QCOMPARE(h.size(), size_t(4));
        QCOMPARE(h[0], (Watch::Holding{"600519", 100.0, 1450.5}));
        QCOMPARE(h[1], (Watch::Holding{"510300", std::nullopt, std::nullopt}));
        QCOMPARE(h[2], (Watch::Holding{"113042", 10.0, std::nullopt}));
        QCOMPARE(h[3], (Watch::Holding{"sh000300", std::nullopt, 3900.0}));
        // Writing uses the shortest form of the number, so the 1450.50 that was read comes back as
        // 1450.5. A holding with neither part is written as an empty value and not as a lone
        // comma, matching the form it was read from.
        QCOMPARE(Watch::FormatValue(h[0]), QByteArray("100,1450.5"));
        QCOMPARE(Watch::FormatValue(h[1]), QByteArray());
        QCOMPARE(Watch::FormatValue(h[2]), QByteArray("10,"));
        QCOMPARE(Watch::FormatValue(h[3]), QByteArray(",3900"));
    }

    // Pasted lines: blanks, tabs or commas between the parts; a header, a
    // line without a code and one with a part that is no number are
    // skipped and counted.
    void watchImport_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("holdings"); // "code quantity cost", "-" for none
        QTest::addColumn<int>("skipped");
        QTest::newRow("blanks") << "600519 100 1450.5" << QStringList{"600519 100 1450.5"} << 0;
        QTest::newRow("tabs and CR LF") << "600519\t100\t1450.5\r\n510300\t2000\t4.1\r\n"
                                        << QStringList{"600519 100 1450.5", "510300 2000 4.1"} << 0;
        QTest::newRow("commas, full-width too")
            << "600519,100,1450.5\n113042，10，130.2"
            << QStringList{"600519 100 1450.5", "113042 10 130.2"} << 0;
        // The header counts as skipped, since it holds text but no code. The blank line is passed
        // over without being counted, so the total is 1 and not 2.
        QTest::newRow("header and blank lines") << "代码 持仓 成本\n\n600519 100 1450.5\n"
                                                << QStringList{"600519 100 1450.5"} << 1;
        // A code may stand alone, and a quantity may come without a cost. The prefix keeps the
        // capitals it was typed with, so code comparing imported entries with others has to allow
        // for case.
        QTest::newRow("a code alone, a prefix")
            << "510300\nSH000300 1" << QStringList{"510300 - -", "SH000300 1 -"} << 0;
        // Four of the five lines fail: a quantity in Chinese numerals, a cost of x, a negative
        // quantity, and three numbers after the code. One bad part rejects the whole line instead
        // of leaving a holding with half its figures, and the good line after them is still read.
        QTest::newRow("bad numbers")
            << "600519 一百 1450\n601939 100 x\n000001 -5 10\n000002 1 2 3\n600036 100 30"
            << QStringList{"600036 100 30"} << 4;
        // The code has to be the first part of the line. A code further along is not searched for,
        // so both lines are counted as skipped.
        QTest::newRow("no code first") << "茅台 600519 100\nabc" << QStringList{} << 2;
        // The name between code and quantity is passed over, so 1000 and 3.600 land in the right
        // places. The last line ends after its name and becomes a code without a holding; only the
        // header is skipped.
        QTest::newRow("a broker's export: code, name, quantity, cost")
            << "证券代码\t证券名称\t持仓\t成本\n510300\t沪深300ETF\t1000\t3.600\n600519\t贵州茅台"
            << QStringList{"510300 1000 3.6", "600519 - -"} << 1;
        // Full-width digits and the full-width stop are read as their ASCII forms, and U+3000
        // separates parts as a blank does. The code comes out in plain digits, so it equals the
        // same code typed normally.
        QTest::newRow("full-width digits, ideographic spaces, semicolons")
            << QStringLiteral("６００５１９\u3000１００\u3000１４５０．５\n510300;2000;4.1")
            << QStringList{"600519 100 1450.5", "510300 2000 4.1"} << 0;
        QTest::newRow("a broker's comma export with names, junk between")
            << QStringLiteral("510300,沪深300ETF,1000,3.600\n合计,,,\n--------\n600036,招商银行,300,35")
            << QStringList{"510300 1000 3.6", "600036 300 35"} << 2;
    }
    void watchImport()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, holdings);
        QFETCH(int, skipped);
        const Watch::Imported got = Watch::ParseImport(text);
        QStringList seen;
        // Twelve significant digits without trailing zeros, so 3.600 is compared as 3.6. Turning
        // each holding into one string lets a failed comparison show the entry that differs.
        auto part = [](const std::optional<double>& v) {
            return v ? QString::number(*v, 'g', 12) : QStringLiteral("-");
        };
        for (const Watch::Holding& h : got.holdings)
            seen << QString::fromLatin1(h.code) + QLatin1Char(' ') + part(h.quantity) +
                        QLatin1Char(' ') + part(h.cost);
        QCOMPARE(seen, holdings);
        QCOMPARE(got.skipped, skipped);
        // What is exported reads back the same.
        const Watch::Imported again = Watch::ParseImport(Watch::ExportText(got.holdings));
        // Everything exported must be importable: a second pass has to give equal holdings and
        // skip nothing. This also runs for the rows with no holdings at all, where the exported
        // text has to be read without a skipped line.
        QVERIFY(again.holdings == got.holdings);
        QCOMPARE(again.skipped, 0);
    }

    // Groups: [Watch] first, as it always was, further sections with a Name
    // line; an empty [Watch] is still the first group, and a section
    // without lines is none. Exported with "[name]" lines, read back whole.
    void watchGroups()
    {
        // The sections present are Watch, Watch2 and Watch4. A lookup for one that is not in the
        // table returns an empty list, so the reader has to carry on past the gap at 3 to find the
        // last group.
        const QHash<QByteArray, QList<std::pair<QByteArray, QByteArray>>> file = {
            {"Watch", {{"600519", "100,1450.5"}}},
            {"Watch2", {{"Name", "\xbb\xaa\xcc\xa9"}, {"600519", "200,1500"}, {"510300", ""}}},
            {"Watch4", {{"601939", "1000,7"}}}, // no name: the default
        };
        const std::vector<Watch::Group> groups = Watch::ReadGroups(
            [&](const QByteArray& section) { return file.value(section); });
        QCOMPARE(groups.size(), size_t(3));
        QCOMPARE(groups[0].name, QStringLiteral("自选"));
        QCOMPARE(groups[1].name, QStringLiteral("华泰"));
        // The default name takes the number of the section and not the position in the list: the
        // third group found comes from Watch4 and is called 分组4. Removing a group before it
        // therefore does not rename it.
        QCOMPARE(groups[2].name, QStringLiteral("分组4"));
        QCOMPARE(groups[1].holdings.size(), size_t(2)); // Name is no code
        // Codes are merged in the order they first appear. 600519 is held in two groups but is
        // asked for once, and its quote then serves both.
        QCOMPARE(Watch::AskedCodes(groups),
                 (QList<QByteArray>{"600519", "510300", "601939"})); // 600519 once
        // The first group is exported without a name line, so a list with a single group stays
        // plain lines. On the way back the lines before any "[name]" come out as a group with an
        // empty name, which is what the checks below expect.
        const QString text = Watch::ExportGroups(groups);
        QCOMPARE(text, QStringLiteral("600519 100 1450.5\r\n[华泰]\r\n600519 200 1500\r\n510300\r\n"
                                      "[分组4]\r\n601939 1000 7\r\n"));
        const Watch::Imported back = Watch::ParseImport(text);
        QCOMPARE(back.groups.size(), size_t(3));
        QCOMPARE(back.groups[0].first, QString());
        QCOMPARE(back.groups[1].first, QStringLiteral("华泰"));
        QVERIFY(back.groups[1].second == groups[1].holdings);
        QVERIFY(back.groups[2].second == groups[2].holdings);
        QCOMPARE(back.skipped, 0);

        // The note: each group under its name with its 小计, a code in both
        // counted in both, the 合计 over all.
        auto fig = [](const char* price, const char* change, const char* pct, double p, double c) {
            // Price and changes are passed twice, as text and as numbers. The note prints the
            // texts as the page gave them and uses the numbers for the money columns, so a test
            // has to keep the two in step.
            return Watch::Figures{QStringLiteral("茅台"), QString::fromLatin1(price),
                                  QString::fromLatin1(change), QString::fromLatin1(pct), p, c, 0,
                                  QDate(2026, 12, 17), QTime()};
        };
        const Watch::Figures mt = fig("1520.00", "+18.00", "+1.20%", 1520, 18);
        // One code is held at two costs, so a mix-up between the groups would change the figures.
        // The final percentage comes from the summed gain over the summed cost: 10950 / 445050 is
        // 2.46 %, whereas the mean of 4.79 % and 1.33 % would give 3.06 %.
        const std::vector<Watch::NoteGroup> note = {
            {QStringLiteral("自选"), {{{"600519", 100.0, 1450.5}, mt}}},
            {QStringLiteral("华泰"), {{{"600519", 200.0, 1500.0}, mt}}},
        };
        // 100 x 1520 = 152000, +1800, 100 x 69.5 = +6950 of 145050: +4.79 %;
        // 200 x 1520 = 304000, +3600, 200 x 20 = +4000 of 300000: +1.33 %;
        // together 456000, +5400, +10950 of 445050: +2.46 %.
        QCOMPARE(Watch::NoteText(note, [](const QByteArray&, const QString& n) { return n; },
                                 {QStringLiteral("10:31:05")}),
                 QStringLiteral(
                     "代码    名称     现价    涨跌  涨跌幅  持仓     成本       市值      今日      盈亏\n"
                     "【自选】\n"
                     "600519  茅台  1520.00  +18.00  +1.20%   100  1450.50  152000.00  +1800.00  +6950.00\n"
                     "小计  市值 152000.00  今日 +1800.00  累计 +6950.00 (+4.79%)\n"
                     "【华泰】\n"
                     "600519  茅台  1520.00  +18.00  +1.20%   200  1500.00  304000.00  +3600.00  +4000.00\n"
                     "小计  市值 304000.00  今日 +3600.00  累计 +4000.00 (+1.33%)\n"
                     "合计  市值 456000.00  今日 +5400.00  累计 +10950.00 (+2.46%)  10:31:05\n"));
    }

    // The stamp: a session that is over by its date, the quote's own time
    // in one, when it was asked only when that is a minute later.
    void watchStamp_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("asked");
        QTest::addColumn<QString>("stamp");
        const QTimeZone bj(8 * 3600);
        const QDate mon(2027, 1, 4), tue(2027, 1, 5);
        // The quote is from the 4th and was asked for on the 5th, so the date alone shows the
        // session is over. The quote's clock time no longer matters and is left out.
        QTest::newRow("the morning after") << mon << QTime(15, 0, 3)
                                           << QDateTime(tue, QTime(7, 17, 2), bj)
                                           << QStringLiteral("01-04 收盘");
        // Quote and question lie 15 seconds apart, less than the minute from which the second time
        // is worth showing.
        QTest::newRow("in the session") << tue << QTime(10, 31, 5)
                                        << QDateTime(tue, QTime(10, 31, 20), bj)
                                        << QStringLiteral("10:31:05");
        QTest::newRow("asked later than quoted (lunch)")
            << tue << QTime(11, 30, 0) << QDateTime(tue, QTime(12, 10, 0), bj)
            << QStringLiteral("11:30:00（12:10:00 查询）");
        // 20:00 is also far more than a minute after 15:00:01, so the test for a closed session
        // has to come before the one for a late question. In the other order this row would show
        // two times instead of the close.
        QTest::newRow("after the close, the same day") << tue << QTime(15, 0, 1)
                                                       << QDateTime(tue, QTime(20, 0), bj)
                                                       << QStringLiteral("01-05 收盘");
        // Without a quote time the time of asking stands in for it. The same holds in the next
        // row, where a missing date must not be taken for an earlier day and shown as a close.
        QTest::newRow("an older portal: no time")
            << tue << QTime() << QDateTime(tue, QTime(10, 0, 9), bj) << QStringLiteral("10:00:09");
        QTest::newRow("no date at all") << QDate() << QTime()
                                        << QDateTime(tue, QTime(10, 0, 9), bj)
                                        << QStringLiteral("10:00:09");
    }
    void watchStamp()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDateTime, asked);
        QFETCH(QString, stamp);
        QCOMPARE(Watch::Stamp(date, time, asked), stamp);
    }

    // The note's arithmetic: value = quantity x price, today = quantity x
    // change, total = quantity x (price - cost).
    void watchGains_data()
    {
        QTest::addColumn<QByteArray>("value"); // the [Watch] value
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("shown"); // value / today / total, "-" for none
        QTest::newRow("a gain") << QByteArray("100,1450.50") << 1520.0 << 18.0
                                << "152000.00 / +1800.00 / +6950.00";
        // A cost without a quantity yields no money at all, whereas a quantity without a cost in
        // the next row still gives value and today's gain and lacks only the total. Missing stays
        // missing and is not shown as 0.00.
        QTest::newRow("no quantity") << QByteArray(",1450.50") << 1520.0 << 18.0 << "- / - / -";
        QTest::newRow("no cost") << QByteArray("100,") << 1520.0 << -18.0
                                 << "152000.00 / -1800.00 / -";
        // Traced: 300 x 11.21 = 3363, 300 x -0.19 = -57, and 300 x (11.21 - 12.80) = -477.
        QTest::newRow("a loss") << QByteArray("300,12.80") << 11.21 << -0.19
                                << "3363.00 / -57.00 / -477.00";
        QTest::newRow("an ETF at 0.001")
            << QByteArray("20000,4.300") << 4.236 << -0.006 << "84720.00 / -120.00 / -1280.00";
        // The quantity counts bonds and is multiplied by the price as it stands: 30 x 131.25 =
        // 3937.50, with no further factor for the bond's face value. Both gains are 30 x 0.75 =
        // 22.50.
        QTest::newRow("a bond in bonds")
            << QByteArray("30,130.5") << 131.25 << 0.75 << "3937.50 / +22.50 / +22.50";
        QTest::newRow("flat") << QByteArray("100,10") << 10.0 << 0.0 << "1000.00 / 0.00 / 0.00";
    }
    void watchGains()
    {
        QFETCH(QByteArray, value);
        QFETCH(double, price);
        QFETCH(double, change);
        QFETCH(QString, shown);
        // The parsed value is dereferenced unchecked, so each value in the table must be one that
        // parses. Invalid ones belong in watchValueBounds, which tests the optional itself.
        const Watch::Gains g = Watch::GainsOf(*Watch::ParseValue("600519", value), price, change);
        // The flag asks for a plus sign on gains, while a market value is written without one.
        // Zero gets no sign even when it is asked for, as the flat row shows.
        auto text = [](const std::optional<double>& v, bool sign) {
            return v ? Watch::Money(*v, sign) : QStringLiteral("-");
        };
        QCOMPARE(text(g.value, false) + " / " + text(g.today, true) + " / " + text(g.total, true),
                 shown);
    }

    // Columns in a plain-text editor: a Chinese character takes two.
    void watchColumns()
    {
        QCOMPARE(Watch::ColumnWidth(QStringLiteral("贵州茅台")), 8);
        // Two characters of two columns and six of one make 10. Padding by the length of the
        // string, 8 here, would push each row with Chinese text out of line by the difference.
        QCOMPARE(Watch::ColumnWidth(QStringLiteral("沪深300ETF")), 10);
        QCOMPARE(Watch::ColumnWidth(QStringLiteral("Ａ")), 2);
        QCOMPARE(Watch::PadRight(QStringLiteral("贵州茅台"), 10), QStringLiteral("贵州茅台  "));
        QCOMPARE(Watch::PadLeft(QStringLiteral("4.236"), 8), QStringLiteral("   4.236"));
        // A text wider than its field comes back whole. The column shifts, but no part of a name
        // or figure is lost.
        QCOMPARE(Watch::PadLeft(QStringLiteral("沪深300ETF"), 8), QStringLiteral("沪深300ETF"));
    }

    // An index given a quantity counts no money and says so; a B share's
    // money is totalled in its own currency, on a line of its own, never
    // in the yuan total.
    void watchNoteMoneyOnly()
    {
        auto f = [](const char* name, const char* price, double p, double c) {
            return Watch::Figures{QString::fromUtf8(name), QString::fromLatin1(price),
                                  QStringLiteral("+0"), QStringLiteral("+0.00%"), p, c, 0,
                                  QDate(2026, 12, 17), QTime()};
        };
        // The four rows are a stock, an index and two B shares in different currencies, each with
        // a quantity. If the index were counted, its single unit would add 14354.07 to the yuan
        // total, which the expected 152000.00 rules out.
        const std::vector<Watch::Row> rows = {
            {{"600519", 100.0, 1450.5}, f("贵州茅台", "1520.00", 1520, 18)},
            {{"399001", 1.0, std::nullopt}, f("深证成指", "14354.07", 14354.07, 286.57)},
            {{"900901", 1000.0, 0.5}, f("云赛B股", "0.600", 0.6, 0.01)},
            {{"200002", 100.0, 10.0}, f("万科B", "12.00", 12, -0.5)},
        };
        const QString note = Watch::NoteText(
            rows, [](const QByteArray&, const QString& n) { return n; }, QString());
        // 600519: 100 x 1520 = 152000, 100 x 18, 100 x 69.5 = 6950 of 145050.
        // 900901: 1000 x 0.6 US dollars, 1000 x 0.01, 1000 x 0.1 = 100 of 500.
        // 200002: 100 x 12 HK dollars, 100 x -0.5, 100 x 2 = 200 of 1000.
        QVERIFY2(note.endsWith(QStringLiteral(
                     "合计  市值 152000.00  今日 +1800.00  累计 +6950.00 (+4.79%)\n"
                     "  美元  市值 600.00  今日 +10.00  累计 +100.00 (+20.00%)\n"
                     "  港元  市值 1200.00  今日 -50.00  累计 +200.00 (+20.00%)\n")),
                 qPrintable(note));
        // The index row still shows the quantity the user entered, but the money columns give way
        // to a note that it is not counted. The total is thus explained in the row that is missing
        // from it.
        QVERIFY2(note.contains(QStringLiteral("399001  深证成指  14354.07    +0  +0.00%     1            指数不计\n")),
                 qPrintable(note));
    }

    // The note: columns aligned for a fixed-width font (a Chinese character
    // two columns), prices as the page wrote them, costs at the code's own
    // decimals, an unknown code in its row, and the totals.
    void watchNote()
    {
        auto figures = [](const char* name, const char* price, const char* change, const char* pct,
                          double p, double c, double r) {
            return Watch::Figures{QString::fromUtf8(name),
                                  QString::fromLatin1(price),
                                  QString::fromLatin1(change),
                                  QString::fromLatin1(pct),
                                  p,
                                  c,
                                  r,
                                  QDate(2026, 12, 17),
                                  QTime()};
        };
        // One row of each kind: a full holding, a code without a holding, a holding at a loss, and
        // a holding whose code is unknown. The last has no figures, so it prints its quantity and
        // cost but no money.
        const std::vector<Watch::Row> rows = {
            {{"600519", 100.0, 1450.5},
             figures("贵州茅台", "1520.00", "+18.00", "+1.20%", 1520, 18, 1.2)},
            {{"510300", std::nullopt, std::nullopt},
             figures("沪深300ETF", "4.236", "-0.006", "-0.14%", 4.236, -0.006, -0.14)},
            {{"510500", 20000.0, 6.0},
             figures("中证500ETF", "5.900", "+0.050", "+0.85%", 5.9, 0.05, 0.85)},
            {{"600000", 10.0, 1.0}, std::nullopt, true},
        };
        // Returns the name unchanged. NoteText asks such a function for each name it prints, which
        // is where an alias takes the place of the real name.
        auto same = [](const QByteArray&, const QString& name) { return name; };
        // The money is summed over rows that have both a holding and a price: 152000 + 118000 =
        // 270000, 1800 + 1000 = 2800 and 6950 - 2000 = 4950. The unknown code's 10 at 1.00 stays
        // out of the total. Its name cell and dash are padded like the others, so its quantity
        // still falls under the right heading.
        const QString note = Watch::NoteText(rows, same, QStringLiteral("14:32:05"));
        // 累计 4950 of a cost of 145050 + 120000: +1.87 %.
        const QString want = QStringLiteral(
            "代码    名称           现价    涨跌  涨跌幅   持仓     成本       市值      今日      盈亏\n"
            "600519  贵州茅台    1520.00  +18.00  +1.20%    100  1450.50  152000.00  +1800.00  +6950.00\n"
            "510300  沪深300ETF    4.236  -0.006  -0.14%\n"
            "510500  中证500ETF    5.900  +0.050  +0.85%  20000    6.000  118000.00  +1000.00  -2000.00\n"
            "600000  未知代码          —                     10     1.00\n"
            "合计  市值 270000.00  今日 +2800.00  累计 +4950.00 (+1.87%)  14:32:05\n");
        QCOMPARE(note, want);
        // Narrow: two lines a row, the holding's five under the name; a row
        // without a holding keeps one line.
        const QString narrow = Watch::NoteText({Watch::NoteGroup{QString(), rows}}, same,
                                               {QStringLiteral("14:32:05"), false,
                                                Watch::Layout::TwoLines});
        // A group with an empty name gets neither a name line nor a subtotal of its own, so the
        // note ends in the total alone. The second line exists only where there is a holding to
        // show: 510300 takes one line, while 600000 keeps its second for quantity and cost though
        // it has no figures.
        QCOMPARE(narrow,
                 QStringLiteral("代码    名称           现价    涨跌  涨跌幅\n"
                                "         持仓     成本       市值      今日      盈亏\n"
                                "600519  贵州茅台    1520.00  +18.00  +1.20%\n"
                                "          100  1450.50  152000.00  +1800.00  +6950.00\n"
                                "510300  沪深300ETF    4.236  -0.006  -0.14%\n"
                                "510500  中证500ETF    5.900  +0.050  +0.85%\n"
                                "        20000    6.000  118000.00  +1000.00  -2000.00\n"
                                "600000  未知代码          —\n"
                                "           10     1.00\n"
                                "合计  市值 270000.00  今日 +2800.00  累计 +4950.00 (+1.87%)  14:32:05\n"));
        // A row whose alert level was crossed is marked.
        std::vector<Watch::Row> crossed = rows;
        // The copy keeps the mark away from the rows used below. The line break in the expected
        // text pins the asterisk to the start of the row, directly before the code.
        crossed[2].marked = true;
        QVERIFY(Watch::NoteText(crossed, same, QString())
                    .contains(QStringLiteral("\n*510500  中证500ETF    5.900")));
        // Office mode's names go through nameOf.
        const QString office = Watch::NoteText(
            rows,
            [](const QByteArray& code, const QString&) {
                return QString::fromLatin1(code.right(2));
            },
            QString());
        QVERIFY(office.contains(QStringLiteral("600519  19")));
        QVERIFY(!office.contains(QStringLiteral("贵州茅台")));
        // With no stamp the total line ends right after its percentage, without the two blanks
        // that would have set the stamp apart.
        QVERIFY(office.endsWith(QStringLiteral("累计 +4950.00 (+1.87%)\n")));
        // In office mode the header and totals read as an office sheet's.
        const QString sheet = Watch::NoteText(rows, same, QString(), true);
        QVERIFY2(sheet.startsWith(QStringLiteral(
                     "编号    项目           单价    变动    幅度   数量     原价       金额      本日      差额\n")),
                 qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("600000  未知编号")));
        QVERIFY(sheet.endsWith(QStringLiteral("合计  金额 270000.00  本日 +2800.00  累计 +4950.00 (+1.87%)\n")));
        // Looks for the ordinary wording anywhere in the office note, rows included. A heading or
        // label added to the note later needs an office form too, and its ordinary word belongs in
        // this list.
        for (const char* word : {"代码", "现价", "涨跌", "持仓", "成本", "盈亏", "市值", "今日"})
            QVERIFY2(!sheet.contains(QString::fromUtf8(word)), word);

        // Sorting: by change %, by today's gain; rows without figures last.
        auto codes = [](const std::vector<Watch::Row>& r) {
            QByteArrayList out;
            for (const Watch::Row& row : r)
                out << row.holding.code;
            return out.join(' ');
        };
        QCOMPARE(codes(Watch::Sorted(rows, Watch::Sort::Order)),
                 QByteArray("600519 510300 510500 600000"));
        // By percentage the order is 1.20, 0.85, -0.14, and then the row without figures, which
        // goes last because it has nothing to compare.
        QCOMPARE(codes(Watch::Sorted(rows, Watch::Sort::Change)),
                 QByteArray("600519 510500 510300 600000"));
        QCOMPARE(codes(Watch::Sorted(rows, Watch::Sort::Today)),
                 QByteArray("600519 510500 510300 600000"));
        // With today's gains at 1000 for 510500 and -3000 for 600519, the code without a holding
        // sorts between them. It counts as zero and so ranks above a loss, while the row without
        // figures still comes last.
        std::vector<Watch::Row> losing = rows;
        losing[0].figures->changeValue = -30; // 100 x -30 = -3000, below the ETF without holding
        QCOMPARE(codes(Watch::Sorted(losing, Watch::Sort::Today)),
                 QByteArray("510500 510300 600519 600000"));
        // The setting is read without regard to case or surrounding blanks. A word that is not
        // known falls back to the user's own order instead of failing.
        QCOMPARE(Watch::SortOf(" Change "), Watch::Sort::Change);
        QCOMPARE(Watch::SortOf("today"), Watch::Sort::Today);
        QCOMPARE(Watch::SortOf("x"), Watch::Sort::Order);

        // The tray's tip: short names, whole items within the tray's 63
        // characters (it cut "… GZMT +5.04% · JTZZ +" before).
        auto initials = [](const QByteArray& code, const QString&) {
            return code == "600519" ? QStringLiteral("GZMT") : QStringLiteral("300ETF");
        };
        // The tip follows the order of the rows and leaves out 600000, which has no figures to
        // show.
        QCOMPARE(Watch::TrayTip(rows, initials),
                 QStringLiteral("GZMT +1.20% · 300ETF -0.14% · 300ETF +0.85%"));
        // Each copy gets a code of its own, because a code that appears twice is shown once; 40
        // equal codes would give a tip of one item and not reach the limit.
        std::vector<Watch::Row> many(40, rows[0]);
        for (int i = 0; i < 40; ++i)
            many[static_cast<size_t>(i)].holding.code = QByteArray::number(600100 + i);
        const QString tip = Watch::TrayTip(many, initials);
        // An item such as "300ETF +1.20%" has 13 characters and the separator 3. Four items make 4
        // x 13 + 3 x 3 = 61, and a fifth would make 77, past 63. With a limit of 60 even the
        // fourth no longer fits, which leaves three.
        QCOMPARE(tip, QStringLiteral("300ETF +1.20% · 300ETF +1.20% · 300ETF +1.20% · 300ETF +1.20%"));
        QCOMPARE(Watch::TrayTip(many, initials, 60).size(), 45); // 16 x 3 - 3
        // A code twice (in two groups) once; a crossed code first, with its mark.
        std::vector<Watch::Row> marked = {rows[0], rows[1], rows[0]};
        // The marked row stands second and must move to the front, so that a crossed level is not
        // the item lost when the tip runs out of room. The repeated 600519 also shows that
        // duplicates are recognised when they are not next to each other.
        marked[1].marked = true;
        QCOMPARE(Watch::TrayTip(marked, initials),
                 QStringLiteral("*300ETF -0.14% · GZMT +1.20%"));
    }

    // The rows of a list page: figures, unknown, a row cut short, a code
    // without a row; a page without any row is no list page.
    void watchReadList()
    {
        const QHash<QByteArray, QByteArray> page = {
            {"600519_state", "ok"},      {"600519_name", "\xb9\xf3\xd6\xdd\xc3\xa9\xcc\xa8"},
            {"600519_itaa", "1520.00"},  {"600519_itab", "+18.00"},
            {"600519_itac", "+1.20%"},   {"600519_date", "2026-12-17"},
            {"600000_state", "unknown"}, {"000001_state", "ok"},
            {"000001_itaa", "11.00"},    {"601939_state", "failed"},
        };
        // An element that is not on the page raises an exception instead of giving an empty text.
        // ReadList has to catch it for each code separately, or one missing cell would lose the
        // whole list.
        auto get = [&](const QByteArray& id) {
            if (!page.contains(id)) throw std::runtime_error("no such element");
            return page.value(id);
        };
        const auto rows = Watch::ReadList({"600519", "600000", "000001", "601939", "300750"}, get);
        QVERIFY(rows);
        // There is one result for each code asked, in the order asked, even for 300750, which the
        // page does not mention. Callers can match codes and rows by index.
        QCOMPARE(rows->size(), size_t(5));
        using S = Watch::Listed::State;
        QCOMPARE((*rows)[0].state, S::Ok);
        QCOMPARE((*rows)[0].figures.name, QStringLiteral("贵州茅台"));
        QCOMPARE((*rows)[0].figures.priceValue, 1520.0);
        QCOMPARE((*rows)[0].figures.percentValue, 1.2);
        QCOMPARE((*rows)[0].figures.date, QDate(2026, 12, 17));
        QCOMPARE((*rows)[1].state, S::Unknown);
        // The page calls 000001 ok and gives a price, but the change, percentage, name and date
        // are missing. A row without all its figures counts as failed and is not shown half
        // filled.
        QCOMPARE((*rows)[2].state, S::Failed); // its row lacks figures
        QCOMPARE((*rows)[3].state, S::Failed);
        QCOMPARE((*rows)[4].state, S::Failed);
        // Every lookup fails here, so no row was seen at all and the optional is empty. That
        // differs from a list whose rows failed: the caller can tell a page of another kind from a
        // list without figures.
        QVERIFY(!Watch::ReadList({"600519"}, [](const QByteArray&) -> QByteArray {
            throw std::runtime_error("a page page, no list");
        }));
    }

    // A list row's figures are taken only when they could be a quote's:
    // finite, within bounds, and a change % that is the change over the
    // previous close (price - change), to their rounding.
    void watchListFiguresChecked_data()
    {
        QTest::addColumn<QByteArray>("price");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QByteArray>("percent");
        QTest::addColumn<bool>("ok");
        // The previous close is 1520.00 - 18.00 = 1502.00, and 18 / 1502 = 1.198 %, which agrees
        // with 1.20 % once rounded. The comparison therefore needs a tolerance and cannot ask for
        // equality.
        QTest::newRow("a stock") << QByteArray("1520.00") << QByteArray("+18.00")
                                 << QByteArray("+1.20%") << true;
        QTest::newRow("an ETF at 0.001") << QByteArray("4.236") << QByteArray("-0.006")
                                         << QByteArray("-0.14%") << true;
        QTest::newRow("a cheap stock, rounded") << QByteArray("1.01") << QByteArray("+0.01")
                                                << QByteArray("+1.00%") << true;
        QTest::newRow("suspended") << QByteArray("5.50") << QByteArray("0.00")
                                   << QByteArray("0.00%") << true;
        // A previous close of 10 and a rise of 40 do make 400 %. The check is on agreement between
        // the figures, so a large move is accepted as long as they fit together.
        QTest::newRow("a new listing's first day")
            << QByteArray("50.00") << QByteArray("+40.00") << QByteArray("+400.00%") << true;
        QTest::newRow("inf price") << QByteArray("inf") << QByteArray("+18.00")
                                   << QByteArray("+1.20%") << false;
        QTest::newRow("nan%") << QByteArray("1520.00") << QByteArray("+18.00")
                              << QByteArray("nan%") << false;
        QTest::newRow("change % that disagrees")
            << QByteArray("1520.00") << QByteArray("+18.00") << QByteArray("-55.55%") << false;
        // Price minus change is 0 here, so there is no previous close to divide by. The row has to
        // be refused before the percentage is worked out.
        QTest::newRow("change as large as the price")
            << QByteArray("10.00") << QByteArray("+10.00") << QByteArray("+100.00%") << false;
        // Change and percentage agree with each other, so only the bound on the price can refuse
        // this row.
        QTest::newRow("price out of bounds") << QByteArray("1e6") << QByteArray("0")
                                             << QByteArray("0.00%") << false;
    }
    void watchListFiguresChecked()
    {
        QFETCH(QByteArray, price);
        QFETCH(QByteArray, change);
        QFETCH(QByteArray, percent);
        QFETCH(bool, ok);
        // Name, state and date are valid throughout, so the three figures from the table alone
        // decide between ok and failed.
        const QHash<QByteArray, QByteArray> page = {
            {"600519_state", "ok"},     {"600519_name", "x"},          {"600519_itaa", price},
            {"600519_itab", change},    {"600519_itac", percent},      {"600519_date", "2026-12-17"},
        };
        const auto rows = Watch::ReadList({"600519"}, [&](const QByteArray& id) {
            if (!page.contains(id)) throw std::runtime_error("no such element");
            return page.value(id);
        });
        QVERIFY(rows);
        QCOMPARE((*rows)[0].state == Watch::Listed::State::Ok, ok);
    }

    // The session a list is of: its indexes', else most rows'; one stale
    // row (a stock suspended since June) is not the day.
    void listSessionDate_data()
    {
        QTest::addColumn<QList<QByteArray>>("codes");
        QTest::addColumn<QStringList>("dates"); // "" for a row without figures
        QTest::addColumn<QDate>("session");
        const QString today = QStringLiteral("2026-12-15"), june = QStringLiteral("2026-06-01");
        QTest::newRow("one stale row among stocks")
            << QList<QByteArray>{"600519", "600600", "000002", "300750"}
            << QStringList{june, today, today, today} << QDate(2026, 12, 15);
        // One index outweighs three stocks with an older date. An index is not suspended as a
        // single stock can be, so its date is the better evidence of the last session.
        QTest::newRow("an index decides")
            << QList<QByteArray>{"600519", "600600", "sh000001", "300750"}
            << QStringList{june, june, today, june} << QDate(2026, 12, 15);
        QTest::newRow("a tie: the newer") << QList<QByteArray>{"600519", "600600"}
                                          << QStringList{june, today} << QDate(2026, 12, 15);
        QTest::newRow("every row of the last session")
            << QList<QByteArray>{"600519", "600600"} << QStringList{june, june}
            << QDate(2026, 6, 1);
        // Without a prefix 000001 is the bank. Were it taken for the index of the same number, its
        // June date would win; as a stock it is outvoted two to one.
        QTest::newRow("000001 is a bank, no index")
            << QList<QByteArray>{"000001", "600600", "600601"} << QStringList{june, today, today}
            << QDate(2026, 12, 15);
        QTest::newRow("no figures") << QList<QByteArray>{"600519"} << QStringList{QString()}
                                    << QDate();
    }
    void listSessionDate()
    {
        QFETCH(QList<QByteArray>, codes);
        QFETCH(QStringList, dates);
        QFETCH(QDate, session);
        std::vector<Watch::Listed> rows;
        for (const QString& d : dates) {
            // A row without a date keeps the state a new entry starts with, and its date stays
            // null, so it has no vote. Rows and codes belong together by position, which is why an
            // empty entry is still appended.
            Watch::Listed l;
            if (!d.isEmpty()) {
                l.state = Watch::Listed::State::Ok;
                l.figures.date = QDate::fromString(d, Qt::ISODate);
            }
            rows.push_back(l);
        }
        QCOMPARE(Watch::ListSessionDate(codes, rows), session);
    }

    // Quantities and costs no holding has are refused, with the bounds.
    void watchValueBounds_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        // Both bounds are inclusive: 1e12 shares at a cost of 100000 are accepted, while 1.1e12
        // and 100000.01 further down are refused. Finite limits keep a quantity times a price well
        // within the range of a double.
        QTest::newRow("the bounds themselves") << QByteArray("1e12,100000") << true;
        QTest::newRow("1e308 shares") << QByteArray("1e308,10") << false;
        QTest::newRow("a cost of 1e308") << QByteArray("100,1e308") << false;
        QTest::newRow("over a trillion shares") << QByteArray("1.1e12,") << false;
        QTest::newRow("a cost over 100000") << QByteArray("100,100000.01") << false;
        QTest::newRow("inf") << QByteArray("inf,") << false;
    }
    void watchValueBounds()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QCOMPARE(Watch::ParseValue("600519", value).has_value(), ok);
        // The same value is tried as pasted text, with the code in front and the comma as
        // separator. Settings file and import must agree on the bounds, or a holding could be
        // imported and then be skipped when the file is next read.
        QCOMPARE(Watch::ParseImport(QString::fromLatin1("600519," + value)).holdings.size(),
                 size_t(ok ? 1 : 0));
    }

    // [Watch] written back in the user's order: only the lines of codes in
    // the list change; comments, bad lines, other keys and other sections
    // stay byte for byte, GBK and CR LF included.
    void watchWrite()
    {
        // The file mixes what may change with what must not: a comment in GBK, a key that is no
        // code, a code whose value does not read, and the same code 600519 in another section.
        const QByteArray before = "[Setup]\r\nCode=600519\r\n[Watch]\r\n; mine \xce\xd2\r\n"
                                  "600519=100,1450.5\r\nfoo=bar\r\n510300=\r\n000001=abc\r\n\r\n"
                                  "[Alerts]\r\n600519=1400,\r\n";
        const auto old = Watch::FromSection(IniFile::Section(before, "Watch"));
        QCOMPARE(old.size(), size_t(2));
        const std::vector<Watch::Holding> now = {{"510300", 2000.0, 4.1},
                                                 {"600519", 100.0, 1450.5},
                                                 {"sh000300", std::nullopt, std::nullopt}};
        // The owned keys are the codes that were read before plus those to be written. The old
        // ones are needed so that the line of a code the user removed goes away; 000001 did not
        // parse, is in neither list, and so keeps its line. Keys are lowered because SH000300 and
        // sh000300 name the same entry.
        QSet<QByteArray> owned;
        for (const auto& h : old)
            owned << h.code.toLower();
        for (const auto& h : now)
            owned << h.code.toLower();
        const QByteArray after =
            IniFile::PutKeys(before, "Watch", Watch::ToSection(now),
                             [&](const QByteArray& k) { return owned.contains(k.toLower()); });
        // The new lines go where the first owned line stood, below the comment and above foo=bar,
        // in the order of the list. The 600519 line under [Alerts] stays as it is, since only the
        // named section is touched.
        QCOMPARE(after,
                 QByteArray("[Setup]\r\nCode=600519\r\n[Watch]\r\n; mine \xce\xd2\r\n"
                            "510300=2000,4.1\r\n600519=100,1450.5\r\nsh000300=\r\nfoo=bar\r\n"
                            "000001=abc\r\n\r\n[Alerts]\r\n600519=1400,\r\n"));
        QCOMPARE(Watch::FromSection(IniFile::Section(after, "Watch")), now);
        // Emptied: the bad line and the comment stay.
        QCOMPARE(IniFile::PutKeys(after, "Watch", {},
                                  [&](const QByteArray& k) { return owned.contains(k.toLower()); }),
                 QByteArray("[Setup]\r\nCode=600519\r\n[Watch]\r\n; mine \xce\xd2\r\nfoo=bar\r\n"
                            "000001=abc\r\n\r\n[Alerts]\r\n600519=1400,\r\n"));
        // No section yet: one at the end; a file without a last line break keeps its lines.
        QCOMPARE(IniFile::PutKeys("[Setup]\nCode=1", "Watch", Watch::ToSection(now),
                                  [](const QByteArray&) { return true; }),
                 QByteArray(
                     "[Setup]\nCode=1\n[Watch]\n510300=2000,4.1\n600519=100,1450.5\nsh000300=\n"));
        // The last line has no line break, so one is added before the new key; without it the key
        // would become part of the comment. The added lines use the bare line feed of this file,
        // just as the earlier one kept its CR LF.
        QCOMPARE(IniFile::PutKeys("[Watch]\n; x", "Watch", {{"600519", ""}},
                                  [](const QByteArray&) { return true; }),
                 QByteArray("[Watch]\n; x\n600519=\n"));
    }

    // One crossing fires once; 0.5 % back past the level arms it again; a
    // price of 0 and one before 09:30 change nothing.
    void alertCrossings()
    {
        const QTimeZone bj(8 * 3600);
        const QDateTime open(QDate(2026, 12, 14), QTime(10, 0), bj);
        const QDateTime early(QDate(2026, 12, 14), QTime(9, 25), bj);
        // One object sees all the steps below and remembers which levels are armed, so the steps
        // form a single sequence and cannot be reordered or tested alone. The two levels are armed
        // separately: the lower one fires at 1250 although the upper fired just before.
        Alerts::Watch w(Alerts::Levels{1400.0, 1250.0});
        // The levels re-arm at 1400 x 0.995 = 1393 from below and at 1250 x 1.005 = 1256.25 from
        // above. Hence 1394 leaves the upper level spent and 1392.9 arms it, and 1256 leaves the
        // lower one spent while 1256.3 arms it.
        const struct {
            double price;
            bool early;
            bool fires;
        } steps[] = {
            {0, false, false},                               // no trade yet
            {1500, true, false},                             // the auction, before 09:30
            {1399.99, false, false},                         // under the upper level
            {1400, false, true},                             // at it: a crossing
            {1410, false, false},                            // still past it
            {1394, false, false},                            // back, but less than 0.5 % (1393)
            {1400.5, false, false},                          // so no second crossing
            {1392.9, false, false},                          // 0.5 % back: armed again
            {1401, false, true},                             // a new crossing
            {1250, false, true},                             // the lower level, at it
            {0, false, false},                               // a price of 0 does not re-arm
            {1256, false, false},                            // back less than 0.5 % (1256.25)
            {1249, false, false},    {1256.3, false, false}, // 0.5 % back
            {1200, false, true},
        };
        // The number of the step goes into the message, since prices such as 0 occur more than
        // once and would not show which step failed.
        int i = 0;
        for (const auto& s : steps) {
            QVERIFY2(w.See(s.price, s.early ? early : open) == s.fires,
                     qPrintable(QStringLiteral("step %1, %2").arg(i).arg(s.price)));
            ++i;
        }
        // A price past the level before 09:30 is ignored and does not use up the crossing. The
        // first price in the session then fires, although no price below the level was ever seen.
        Alerts::Watch armedEarly(Alerts::Levels{10.0, std::nullopt});
        QVERIFY(!armedEarly.See(11, early));
        QVERIFY(armedEarly.See(11, open)); // the first price after 09:30
    }

    // When the quiet checks may run, Beijing time.
    void alertSessions_data()
    {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<int>("day"); // of December 2026: 14 a Monday
        QTest::addColumn<qint64>("untilMin");
        QTest::newRow("09:15, the auction") << QTime(9, 15) << 14 << qint64(15);
        QTest::newRow("09:29") << QTime(9, 29) << 14 << qint64(1);
        QTest::newRow("09:30") << QTime(9, 30) << 14 << qint64(0);
        QTest::newRow("11:29") << QTime(11, 29) << 14 << qint64(0);
        // The end of a half-day session is already outside it: at 11:30 the wait is the 90 minutes
        // to 13:00. The start is inside, so 13:00 gives 0.
        QTest::newRow("11:30") << QTime(11, 30) << 14 << qint64(90);
        QTest::newRow("12:59") << QTime(12, 59) << 14 << qint64(1);
        QTest::newRow("13:00") << QTime(13, 0) << 14 << qint64(0);
        QTest::newRow("14:59") << QTime(14, 59) << 14 << qint64(0);
        // From 15:00 it is 9 hours to midnight and 9.5 more to 09:30. Friday adds the 48 hours of
        // the weekend, which makes 66.5, and Saturday at 10:00 has 14 + 24 + 9.5 = 47.5 to go.
        QTest::newRow("15:00") << QTime(15, 0) << 14 << qint64(18 * 60 + 30);
        QTest::newRow("Friday 15:00") << QTime(15, 0) << 18 << qint64(66 * 60 + 30);
        QTest::newRow("Saturday 10:00") << QTime(10, 0) << 19 << qint64(47 * 60 + 30);
    }
    void alertSessions()
    {
        QFETCH(QTime, at);
        QFETCH(int, day);
        QFETCH(qint64, untilMin);
        const QDateTime t(QDate(2026, 12, day), at, QTimeZone(8 * 3600));
        // The result is in milliseconds while the table is in minutes. A null date means that no
        // day is known to be closed; with the day itself given on the next line, the wait is above
        // zero even at times inside a session.
        QCOMPARE(Refresh::UntilSession(t, QDate()), untilMin * 60 * 1000);
        QCOMPARE(Refresh::UntilSession(t, QDate(2026, 12, day)) > 0, true); // a holiday
    }
    void pageAddress_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<Quote::QueryKind>("kind");
        QTest::addColumn<QByteArray>("address");
        const QByteArray h = "http://q.example:81";
        constexpr auto Stock = Quote::QueryKind::Stock;
        QTest::newRow("shanghai") << QByteArray("601939") << Stock
                                  << h + "/sh601939.html?StockCode=601939";
        QTest::newRow("shenzhen") << QByteArray("000001") << Stock
                                  << h + "/sz000001.html?StockCode=000001";
        // Shanghai's B shares, funds and bonds are Shanghai's (every board is
        // in tst_adapters' table).
        QTest::newRow("nine") << QByteArray("900901") << Stock
                              << h + "/sh900901.html?StockCode=900901";
        QTest::newRow("fund") << QByteArray("510300") << Stock
                              << h + "/sh510300.html?StockCode=510300";
        // The prefix chooses the exchange and is not put in front a second time. It is lowered in
        // both places, in the page name and in the query.
        QTest::newRow("prefix") << QByteArray("SH000300") << Stock
                                << h + "/sh000300.html?StockCode=sh000300";
        QTest::newRow("letter") << QByteArray("a1") << Stock << h + "/sza1.html?StockCode=a1";
        // For the two indexes the code is ignored, so x appears nowhere in the address. Their page
        // names are fixed, and the second one carries no query.
        QTest::newRow("index 1") << QByteArray("x") << Quote::QueryKind::ShanghaiIndex
                                 << h + "/zs000001.html?StockCode=000001";
        QTest::newRow("index 2") << QByteArray("x") << Quote::QueryKind::ShenzhenIndex
                                 << h + "/zs399001.html";
        QTest::newRow("blank kept inside")
            << QByteArray("60 ") << Stock << h + "/sh60%20.html?StockCode=60%20";
        // Slash, question mark and hash are escaped in the page name and in the query alike.
        // Unescaped they would end the path or start a query or fragment, and the server would be
        // asked for a different page.
        QTest::newRow("path and query chars")
            << QByteArray("6/../x?a#b") << Stock
            << h + "/sh6%2F..%2Fx%3Fa%23b.html?StockCode=6%2F..%2Fx%3Fa%23b";
    }
    void pageAddress()
    {
        QFETCH(QByteArray, code);
        QFETCH(Quote::QueryKind, kind);
        QFETCH(QByteArray, address);
        QCOMPARE(Quote::PageAddress("q.example:81", code, kind), address);
    }

    void stockName_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("name");
        // Filler that moves the markers well away from the start of the page, where the piece
        // before a marker is cut differently, as the row "poll marker near start" shows.
        const QByteArray far(200, 'x');
        QTest::newRow("poll marker")
            << far + G("<a href=\"/v\">建设银行网友调查</a>") << G("建设银行");
        // Near the start the piece is the page's first 50 characters, phrase and all.
        QTest::newRow("poll marker near start") << G("<b>ab</b>建设网友调查") << G("建设网友调查");
        // With no ">" in front of the phrase nothing marks where the name begins, so the whole
        // piece of 50 is returned out of the 60 characters that are there.
        QTest::newRow("poll piece without >")
            << far + QByteArray(60, 'y') + G("网友调查") << QByteArray(50, 'y');
        // Only the 50 characters before the phrase count: the name is cut.
        QTest::newRow("poll long name")
            << far + ">" + QByteArray(55, 'n') + G("网友调查") << QByteArray(50, 'n');
        QTest::newRow("announcement marker")
            << far + G("点击查看更多</a>>>建设银行最新公告") << G("建设银行");
        QTest::newRow("announcement without phrase")
            << G("abcdefghijklmnop最新公告") << G("lmnop最新公告");
        QTest::newRow("neither") << QByteArray("<html>nothing</html>") << QByteArray();
        // The announcement marker comes first in the page and the poll marker still decides. The
        // choice follows a fixed preference and not the position in the text.
        QTest::newRow("poll wins") << far + G("最新公告 x>甲网友调查") << G("甲");
    }
    void stockName()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, name);
        QCOMPARE(Quote::ExtractStockName(html), name);
    }

    void chartUrl_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("kline");
        QTest::addColumn<QByteArray>("url");
        // Two images on two hosts, the first in capitals. The flag picks the host to look for, and
        // the address found is in lower case with its old query replaced by the given fraction.
        const QByteArray page = "<IMG SRC=\"http://Img.Host/r/SH601939.png?x=1\"><img "
                                "src=\"http://k.host/k/sh601939.png?y\">";
        QTest::newRow("intraday") << page << false
                                  << QByteArray("http://img.host/r/sh601939.png?0.5");
        QTest::newRow("kline") << page << true << QByteArray("http://k.host/k/sh601939.png?0.5");
        QTest::newRow("no marker")
            << QByteArray("<p>http?x</p>") << false << QByteArray("http?0.5");
        QTest::newRow("no marker no http")
            << QByteArray("<p>plain</p>") << false << QByteArray("?0.5");
        // The 120 letters push the question mark more than 100 characters from the start, so no
        // end of the address is found. The result is then the bare query, the same as for a page
        // with no address at all.
        QTest::newRow("question mark beyond 100")
            << "<img src=\"http://img.host/r/" + QByteArray(120, 'p') + ".png?1\">" << false
            << QByteArray("?0.5");
    }
    void chartUrl()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, kline);
        QFETCH(QByteArray, url);
        QCOMPARE(Quote::ExtractChartUrl(html, kline, "img.host", "k.host", 0.5f), url);
    }

    void chartUrlRandomFraction()
    {
        const float r = Quote::RandomFraction();
        QVERIFY(r >= 0.0f && r < 1.0f);
        const QByteArray u =
            Quote::ExtractChartUrl("<img src=\"http://h/r/a.png?1\">", false, "h", "h", 0.1f);
        // The fraction is a float written with 15 significant digits, so 0.1f shows its nearest
        // binary value. The table above uses 0.5, which a float holds exactly and which prints
        // short.
        QCOMPARE(u, QByteArray("http://h/r/a.png?0.100000001490116"));
    }

    void codeFromBox_data()
    {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("blanks") << QByteArray("  601939 \t") << QByteArray("601939");
        QTest::newRow("history item") << G("601939 | 建设银行") << QByteArray("601939");
        // A history item has a blank before its bar, and one character before the bar is dropped
        // without looking at what it is. Here that is the 9, which gives 60193; with two blanks in
        // front, one of them remains.
        QTest::newRow("bar right after") << QByteArray("601939| x") << QByteArray("60193");
        QTest::newRow("bar first") << QByteArray("| x") << QByteArray();
        QTest::newRow("two blanks") << QByteArray("601939  | x") << QByteArray("601939 ");
        QTest::newRow("empty") << QByteArray("   ") << QByteArray();
    }
    void codeFromBox()
    {
        QFETCH(QByteArray, box);
        QFETCH(QByteArray, code);
        QCOMPARE(Quote::CodeFromBox(box), code);
    }

    void topLineAndColour()
    {
        // The text after the first hyphen is taken, so a later hyphen belongs to it. Without a
        // hyphen the whole text is returned, and with one at the very end nothing is left.
        QCOMPARE(Quote::TopLineText("601939-A-B"), QByteArray("A-B"));
        QCOMPARE(Quote::TopLineText("whole"), QByteArray("whole"));
        QCOMPARE(Quote::TopLineText("end-"), QByteArray());
        QVERIFY(!Quote::ChangeIsNegative("0.00"));
        // The sign is judged from the number and not from the leading character, so a minus in
        // front of zero does not count as a fall.
        QVERIFY(!Quote::ChangeIsNegative("-0.00"));
        QVERIFY(!Quote::ChangeIsNegative(" 0 "));
        QVERIFY(Quote::ChangeIsNegative("-0.01"));
        // Text that is no number raises EError instead of passing for an unchanged price. Callers
        // that colour a figure must be ready for that when the page gives a dash or nothing.
        QVERIFY_THROWS_EXCEPTION(EError, Quote::ChangeIsNegative("-"));
        QVERIFY_THROWS_EXCEPTION(EError, Quote::ChangeIsNegative(""));
    }

    void innerText()
    {
        HtmlDoc d(
            QStringLiteral("<html><body><div id=a>\n  one  <b>two</b>\t three<script>x=1</script>"
                           "<style>.c{}</style><br>four </div><p id=b></p><p id=a>second</p>"));
        // Runs of blanks shrink to one, the br becomes a line break, and script and style add
        // nothing. Two elements have the id a, and the first one is returned.
        QCOMPARE(d.ElementText("a").value(), QStringLiteral("one two three\nfour"));
        // An element that is present but empty gives an empty text, while a missing one gives no
        // value. Code that uses only value_or would lose this difference.
        QCOMPARE(d.ElementText("b").value(), QString());
        QVERIFY(!d.ElementText("missing"));
    }

    void outerHtml()
    {
        // The class value contains a double quote, so it is written back in single quotes, and
        // other values get double ones. The bare < in the text is escaped, but the one inside the
        // script must stay, or the script would change its meaning.
        HtmlDoc d(QStringLiteral("<p class='x\"y'>a &amp; b < c<img "
                                 "src=i.png><script>if(a<b)</script><Custom>z</Custom>"));
        QCOMPARE(
            d.RootOuterHtml(),
            QStringLiteral(
                "<html><body><p class='x\"y'>a &amp; b &lt; c"
                "<img src=\"i.png\"><script>if(a<b)</script><custom>z</custom></p></body></html>"));
        // What follows </body></html> stays in the body, as in a browser.
        HtmlDoc after(QStringLiteral("<p id=a>1</p></body></html><p id=b>2</p>"));
        QCOMPARE(after.RootOuterHtml(),
                 QStringLiteral("<html><body><p id=\"a\">1</p><p id=\"b\">2</p></body></html>"));
        // A NUL does not end the page.
        HtmlDoc nul(QStringLiteral("<p id=a>1") + QChar(0) + QStringLiteral("2</p><p id=b>3</p>"));
        // The fallback "-" makes a missing element fail as a readable comparison instead of an
        // exception from the empty optional.
        QCOMPARE(nul.ElementText("a").value_or("-"), QStringLiteral("1\uFFFD2"));
        QCOMPARE(nul.ElementText("b").value_or("-"), QStringLiteral("3"));
        // A stray "</>" leaves its ">" as text; the tag after it keeps its
        // name, so the page reads back the same.
        HtmlDoc stray(QStringLiteral("</><d id=x>t</d>"));
        QCOMPARE(stray.RootOuterHtml(),
                 QStringLiteral("<html><body><p>&gt;<d id=\"x\">t</d></p></body></html>"));
        // Writing the page and reading it again must settle at once: the second output equals the
        // first. The same is asked of the raw-text pages below.
        QCOMPARE(HtmlDoc(stray.RootOuterHtml()).RootOuterHtml(), stray.RootOuterHtml());
        // Text the parser reads raw is written raw, or each reading would
        // escape it once more.
        for (const QString& page : {QStringLiteral("<iframe>a&lt;b</iframe>"),
                                    QStringLiteral("<noframes>a&amp;b</noframes>"),
                                    QStringLiteral("<r \t") + QChar(0) + QStringLiteral(">x"),
                                    QStringLiteral("<br\v>x")}) {
            const QString once = HtmlDoc(page).RootOuterHtml();
            QCOMPARE(HtmlDoc(once).RootOuterHtml(), once);
        }
        QVERIFY(HtmlDoc(QStringLiteral("<iframe>a&lt;b</iframe>"))
                    .RootOuterHtml()
                    .contains(QStringLiteral("<iframe>a&lt;b</iframe>")));
    }

    void charset()
    {
        // The header is heard before the meta element and the name is returned in lower case.
        QCOMPARE(NetPageEngine::DetectCharset("text/html; charset=UTF-8", "<meta charset=gbk>"),
                 QByteArray("utf-8"));
        QCOMPARE(NetPageEngine::DetectCharset("text/html", "<head><meta charset=\"GBK\">"),
                 QByteArray("gbk"));
        // The search in the undecoded bytes covers only the beginning of the page. The 1100 blanks
        // put the element past it, so the result is empty; MetaCharset below works on the parsed
        // page and still finds one that far down.
        QCOMPARE(NetPageEngine::DetectCharset("text/html",
                                              QByteArray(1100, ' ') + "<meta charset=utf-8>"),
                 QByteArray());
        // An empty charset name means GBK, and so does a name that is not known, so a page with a
        // wrong or missing declaration is still decoded.
        QCOMPARE(NetPageEngine::Decode(G("中文"), QByteArray()), QStringLiteral("中文"));
        QCOMPARE(NetPageEngine::Decode(QStringLiteral("中文").toUtf8(), "utf-8"),
                 QStringLiteral("中文"));
        QCOMPARE(NetPageEngine::Decode(G("中文"), "no-such-charset"), QStringLiteral("中文"));
        // A UTF-8 byte-order mark outranks the header, as in a browser.
        QCOMPARE(NetPageEngine::DetectCharset("text/html; charset=gbk", "\xEF\xBB\xBFx"),
                 QByteArray("utf-8"));
        // The first <meta> that names a charset, wherever it is.
        HtmlDoc late(QString(1100, u' ') + QStringLiteral("<meta http-equiv=\"Content-Type\" "
                                                          "content=\"text/html; Charset=UTF-8\">"
                                                          "<meta charset=gbk>"));
        QCOMPARE(late.MetaCharset(), QStringLiteral("utf-8"));
        QCOMPARE(HtmlDoc(QStringLiteral("<p>x</p>")).MetaCharset(), QString());
        // The text was decoded before it is parsed: what its <meta> says
        // does not decode it again.
        QCOMPARE(HtmlDoc(QStringLiteral("<meta charset=gbk><p id=x>中文</p>"))
                     .ElementText("x")
                     .value_or("-"),
                 QStringLiteral("中文"));
    }

    // Past the depth cap elements become siblings: nothing of the page is
    // lost, and the parse stays quick however deep the page nests.
    void nestingCap_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("div") << "<div>"
                             << "</div>";
        // The ">" inside the quoted value does not end the tag. A scan that stopped there would
        // miscount the open elements.
        QTest::newRow("span with attributes") << "<span class='a>b'>"
                                              << "</span>";
        QTest::newRow("b, never closed") << "<b>"
                                         << "";
        QTest::newRow("div/ (not self-closing in HTML)") << "<div/>"
                                                         << "";
        QTest::newRow("table and cell") << "<table><td>"
                                        << "";
        QTest::newRow("svg, then div") << "<svg><div>"
                                       << "";
        // Tags the parser keeps open, or end tags it ignores.
        QTest::newRow("wbr (open until its end tag)") << "<wbr>"
                                                      << "";
        QTest::newRow("dd in dd") << "<dd>"
                                  << "";
        QTest::newRow("end tag past a div") << "<span><div></span>"
                                            << "";
        QTest::newRow("textarea holds tags") << "<textarea><i>"
                                             << "";
        // Text that looks like markup, then a tag.
        QTest::newRow("<! then div") << "<!<div>"
                                     << "";
        QTest::newRow("<? then div") << "<?<div>"
                                     << "";
        // The name only begins like script. If it were taken for one, the tags after it would be
        // treated as raw text and their depth would go uncounted.
        QTest::newRow("scriptx (no script), then div") << "<scriptx></scriptx><div>"
                                                       << "";
    }
    void nestingCap()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        const int n = 100000;
        // One element stands before the nesting, one at its deepest point and one after it.
        // Finding all three shows that the cap dropped no content on either side.
        const QString page = QStringLiteral("<p id=top>1.00</p>") + open.repeated(n) +
                             QStringLiteral("<i id=deep>deep</i>") + close.repeated(n) +
                             QStringLiteral("<p id=after>after</p>");
        // The time covers parsing, writing out and the lookups together, because the depth of the
        // tree bears on each of them.
        QElapsedTimer t;
        t.start();
        HtmlDoc d(page);
        const QString html = d.RootOuterHtml();
        QCOMPARE(d.ElementText("top").value_or("-"), QStringLiteral("1.00"));
        QCOMPARE(d.ElementText("deep").value_or("-"), QStringLiteral("deep"));
        QVERIFY(d.ElementText("after").has_value());
        // A ceiling against a hang; the speed is bench_html's to measure.
        QVERIFY2(t.elapsed() < 30000 * kTimeSlack, qPrintable(QString::number(t.elapsed())));
        // The serialised page parses to the same page again.
        QCOMPARE(HtmlDoc(html).RootOuterHtml(), html);
    }

    void nestingCapKeepsShallowPages()
    {
        // Below the cap the markup is left exactly as it was.
        const QByteArray page = "<div><p>a<p>b<ul><li>c<li>d</ul><script>'<div>'</script>"
                                "<!-- <div> --><table><tr><td>e</table></div>";
        // Tags inside the script text and the comment open nothing, and li and p close their
        // predecessors. Far below the cap the result has to be the input, byte for byte.
        QCOMPARE(CapNesting(page, 512), page);
        // With a cap of 2, a and b may hold further elements. c opens inside b but is closed
        // before d opens, which makes the two siblings, and the later end tag of c is dropped
        // because nothing is left for it to close.
        QCOMPARE(CapNesting("<a><b><c><d>x</d></c></b></a>", 2),
                 QByteArray("<a><b><c></c><d>x</d></b></a>"));
    }
};

// The guiless form creates a QCoreApplication, so the tests run without a display. The moc file is
// included afterwards because a class with Q_OBJECT defined in a source file needs its generated
// code in the same unit.
QTEST_GUILESS_MAIN(TstQuoteText)
#include "tst_quotetext.moc"
