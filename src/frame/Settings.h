#pragma once
// Rules of System.ini that need no widget: the code list split and join, the
// Boolean rule, which menu item a stored value ticks, and the portal hosts.
#include "IniFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Settings
{
inline constexpr int kMaxHistory = 16;

QList<QByteArray> SplitCodeList(const QByteArray& value);
QByteArray JoinCodeList(const QList<QByteArray>& items);
// The history item "code | name". Line breaks and "#" anywhere, and "|" in
// the name, become blanks: the item must stay one item of one line.
QByteArray HistoryItem(const QByteArray& code, const QByteArray& name);
// "IsMultiColor": an integer (decimal, "0x"/"0X"/"$" hex) is 0 -> false, else
// true; a text that is not an integer gives the default, true.
bool ParseMultiColor(const QByteArray& value);

// Index 0..4 of N150, N120, N100, N80, N50 that the scale text ticks.
int ScaleItemIndex(const QByteArray& scaleText);
// Index 0..3 of N_T100, N_T80, N_T50, N_T20 that the transparency text ticks.
int TransItemIndex(const QByteArray& transText);

// The history after recording item, or the same list when the item is there
// already (whole text, letter case ignored). changed tells which.
QStringList RecordItem(const QStringList& items, const QString& item, bool* changed);

// A portal of the user's own; with no page host the built-in one answers.
struct Portal {
    QByteArray pageHost;
    QByteArray intradayChartHost;
    QByteArray klineChartHost;
};
struct Contact {
    QString email, qq, blog, author, shop1, shop2, shopHint, credit;
};

// From the keys of System.ini.
Portal ReadPortal(const IniFile::Index& ini);
Contact ReadContact(const IniFile::Index& ini);
} // namespace Settings
