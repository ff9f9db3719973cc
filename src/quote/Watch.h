#pragma once
// The watch list (自选): what a trader holds, one line per code in
// [Watch] ("600519=100,1450.50": quantity, cost price; either may be
// empty), the plain-text import and export, and the note's arithmetic:
// today's gain, the total gain and the value.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>
#include <utility>
#include <vector>

namespace Watch
{
// The codes a list holds at most: the sources take 60 codes in one request.
inline constexpr int kMostCodes = 60;

struct Holding {
    QByteArray code; // as the user wrote it ("600519", "sh000300")
    std::optional<double> quantity, cost;
    bool operator==(const Holding&) const = default;
};

// Bounds no real holding passes: more shares than any listed company has
// (the largest has about 3.6e11), a cost above any price an A share has had.
inline constexpr double kMostQuantity = 1e12;
inline constexpr double kHighestCost = 100000;
// Figures a list page may give: a price below the portal's highest, and a
// change of at most 100 times the previous close.
inline constexpr double kHighestPrice = 100000;
inline constexpr double kMostPercent = 10000;

// "100,1450.50", "100,", ",1450.5" or ""; nullopt when a part that is there
// is not a number from 0 to its bound.
std::optional<Holding> ParseValue(const QByteArray& code, const QByteArray& value);
// The value ParseValue reads back: "100,1450.5", "100,", "".
QByteArray FormatValue(const Holding& h);

// The [Watch] section's keys in file order (IniFile::Section): every line
// whose key is a code (six digits, with or without a market) and whose
// value reads; other lines are skipped here and kept in the file.
std::vector<Holding> FromSection(const QList<std::pair<QByteArray, QByteArray>>& section);

// Lines pasted from a spreadsheet or a note: "600519 100 1450.5", the parts
// separated by blanks, tabs or commas. A line without a code first (a
// header) is skipped and counted, and so is one whose quantity or cost is
// not a number; blank lines are passed over.
// A line "[name]" starts a group of that name (as ExportGroups writes):
// the lines before any are the first group's (its name empty).
struct Imported {
    std::vector<Holding> holdings; // of every group, in order
    std::vector<std::pair<QString, std::vector<Holding>>> groups;
    int skipped = 0;
    QStringList skippedLines; // the first few skipped, as written
};
Imported ParseImport(const QString& text);
// The list as ParseImport reads it: one "code quantity cost" line each.
QString ExportText(const std::vector<Holding>& holdings);

// What a row of the note shows, from a holding and its last figures; none
// for an index, which cannot be held.
struct Gains {
    std::optional<double> value; // quantity x price
    std::optional<double> today; // quantity x change
    std::optional<double> total; // quantity x (price - cost)
};
Gains GainsOf(const Holding& h, double price, double change);

// The width of a text in a plain-text editor's columns: a Chinese (or any
// full-width) character takes two.
int ColumnWidth(const QString& text);
// text padded with blanks to width columns, on the left (right-aligned) or
// on the right.
QString PadLeft(const QString& text, int width);
QString PadRight(const QString& text, int width);
// Money as the note writes it: two decimals with its sign ("+6950.00").
QString Money(double v, bool sign = true);

// The lines of [Watch] for holdings, in their order, as IniFile::WriteKeys
// takes them.
QList<std::pair<QByteArray, QByteArray>> ToSection(const std::vector<Holding>& holdings);

// ---- groups (accounts) ----

// Several named lists, each with its own holdings: [Watch] is the first,
// as it always was, [Watch2] to [Watch9] the next ones. A section's
// "Name=" line (in the Chinese code page) names the group; a code may be in
// several groups, and is asked once.
struct Group {
    QString name;
    std::vector<Holding> holdings;
    bool operator==(const Group&) const = default;
};
inline constexpr int kMostGroups = 9;
QByteArray GroupSection(int index); // "Watch", "Watch2" … "Watch9"
QString DefaultGroupName(int index); // "自选", "分组2" …
// The groups a file's sections hold: [Watch] always, a further one when its
// section has a line; a missing Name= gives the default name. section()
// gives a section's lines as IniFile::Section does, names in GBK.
std::vector<Group> ReadGroups(
    const std::function<QList<std::pair<QByteArray, QByteArray>>(const QByteArray&)>& section);
// The codes to ask, lower case, each once, in the groups' order, at most
// kMostCodes.
QList<QByteArray> AskedCodes(const std::vector<Group>& groups);
// "600519 100 1450.5" lines; a group after the first starts with its name
// in brackets ("[华泰]"), which ParseGroups reads back.
QString ExportGroups(const std::vector<Group>& groups);

// ---- the figures of a list page and the note ----

// One code's figures as the list page gave them.
struct Figures {
    QString name;
    QString price, change, percent; // as written, at the code's own decimals
    double priceValue = 0, changeValue = 0, percentValue = 0;
    QDate date; // the session the figures are of
    QTime time; // the quote's own time, Beijing; none from an older portal
};
// What the note's stamp says: "01-04 收盘" for figures of a session that
// is over, the quote's own time in one ("10:31:05"), followed by when it was
// asked only when that is a minute or more later; the time of asking when
// the page gave no time. date and time are the newest figures'.
QString Stamp(const QDate& date, const QTime& time, const QDateTime& askedBeijing);
// What the page said of one code: figures, "unknown" (no source knows it),
// or nothing usable this time.
struct Listed {
    enum class State { Ok, Unknown, Failed } state = State::Failed;
    Figures figures;
};
// The session a list page's figures are of: its indexes' newest date when it
// has index rows, else the date most of its rows carry (the newest of equals).
// One stale row (a stock suspended for months) says nothing of the day.
// Invalid when no row has figures with a date.
QDate ListSessionDate(const QList<QByteArray>& lower, const std::vector<Listed>& rows);

// Reads the rows of codes (lower case, as asked) from a list page.
// getText(id) gives an element's text in the page's code page and throws
// when there is none. nullopt when not one code has a row: the portal knows
// no list page.
std::optional<std::vector<Listed>>
ReadList(const QList<QByteArray>& codes,
         const std::function<QByteArray(const QByteArray&)>& getText);

// A row of the note: the holding and the last figures known for it (none
// yet, or the code is unknown).
struct Row {
    Holding holding;
    std::optional<Figures> figures;
    bool unknown = false;
    bool marked = false; // an alert's level was crossed: "*" before the code
};
enum class Sort { Order, Change, Today };
// "order", "change", "today" in [WatchView] Sort; Order for anything else.
Sort SortOf(const QByteArray& text);
QByteArray SortText(Sort sort);
// The rows in the order the note shows: the user's, by change % or by
// today's gain (largest first); rows without figures keep their places at
// the end, in the user's order.
std::vector<Row> Sorted(std::vector<Row> rows, Sort sort);
// The note: a header, one line per row, and the totals line ending in
// stamp; columns aligned with blanks for a fixed-width font in which a
// Chinese character is two columns wide. nameOf gives the name to show
// (office mode's alias or initials). office: the header and the totals in
// words of an office sheet (编号, 单价, 金额…), none of the trade's.
// A row: 代码 名称 现价 涨跌 涨跌幅 持仓 成本 市值 今日 盈亏; in two lines when
// narrow (the holding's five under the name). Yuan totals with 累计 % of
// the cost; B shares' money on a line per currency (美元, 港元), never in
// the yuan total; an index with a quantity counts nothing and says so.
// Several groups: each under its name with a 小计, then the 合计 of all.
enum class Layout { OneLine, TwoLines };
struct NoteGroup {
    QString name;
    std::vector<Row> rows;
};
struct NoteStyle {
    QString stamp;
    bool office = false;
    Layout layout = Layout::OneLine;
};
QString NoteText(const std::vector<NoteGroup>& groups,
                 const std::function<QString(const QByteArray&, const QString&)>& nameOf,
                 const NoteStyle& style);
inline QString NoteText(const std::vector<Row>& rows,
                        const std::function<QString(const QByteArray&, const QString&)>& nameOf,
                        const QString& stamp, bool office = false)
{
    return NoteText({NoteGroup{QString(), rows}}, nameOf, NoteStyle{stamp, office});
}
// The tray's tool tip: "GZMT +1.20% · 300ETF -0.14%", as many whole rows as
// fit in most characters; the tray shows 63, and cuts anything longer in
// the middle of a row. Marked rows come first, each with its "*"; a code
// in several rows is shown once.
inline constexpr int kTipMost = 63;
QString TrayTip(const std::vector<Row>& rows,
                const std::function<QString(const QByteArray&, const QString&)>& shortName,
                int most = kTipMost);
} // namespace Watch
