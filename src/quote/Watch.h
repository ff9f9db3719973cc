#pragma once
// The watch list (自选): what a trader holds, one line per code in
// [Watch] ("600519=100,1450.50": quantity, cost price; either may be
// empty), the plain-text import and export, and the note's arithmetic:
// today's gain, the total gain and the value.
#include <QByteArray>
#include <QList>
#include <QString>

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

// "100,1450.50", "100,", ",1450.5" or ""; nullopt when a part that is there
// is not a number of 0 or more.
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
};
Imported ParseImport(const QString& text);
// The list as ParseImport reads it: one "code quantity cost" line each.
QString ExportText(const std::vector<Holding>& holdings);

// What a row of the note shows, from a holding and its last figures.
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
} // namespace Watch
