#pragma once
// The watch list (自选): what a trader holds, one line per code in
// [Watch] ("600519=100,1450.50": quantity, cost price; either may be
// empty), the plain-text import and export, and the note's arithmetic:
// today's gain, the total gain and the value.
#include <QByteArray>
#include <QDate>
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
struct Imported {
    std::vector<Holding> holdings;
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

// ---- the figures of a list page and the note ----

// One code's figures as the list page gave them.
struct Figures {
    QString name;
    QString price, change, percent; // as written, at the code's own decimals
    double priceValue = 0, changeValue = 0, percentValue = 0;
    QDate date; // the session the figures are of
};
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
QString NoteText(const std::vector<Row>& rows,
                 const std::function<QString(const QByteArray&, const QString&)>& nameOf,
                 const QString& stamp, bool office = false);
// The tray's tool tip: "GZMT +1.20% · 300ETF -0.14%", as many whole rows as
// fit in most characters; the tray shows 63, and cuts anything longer in
// the middle of a row.
inline constexpr int kTipMost = 63;
QString TrayTip(const std::vector<Row>& rows,
                const std::function<QString(const QByteArray&, const QString&)>& shortName,
                int most = kTipMost);
} // namespace Watch
