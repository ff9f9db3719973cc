#pragma once
// Rules of System.ini that need no widget: the code list split and join, the
// Boolean rule, which menu item a stored value ticks, and the portal hosts.
#include "settings/IniFile.h"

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

// One item of a settings menu: its object name, caption (UTF-8) and the
// value it stores. The menus are built from these tables, the stored value
// is looked up in them, and the handlers store the value of the item.
struct Choice {
    const char* item;
    const char* caption;
    const char* value;
};
// 初始比例, [Size] Scale; 100% when the stored text is none of these.
inline constexpr Choice kScaleChoices[] = {{"N150", "150%", "1.5"},
                                           {"N120", "120%", "1.2"},
                                           {"N100", "100%", "1.0"},
                                           {"N80", "80%", "0.8"},
                                           {"N50", "50%", "0.5"}};
// 图片颜色, [Color] IsMultiColor (read by ParseMultiColor).
inline constexpr Choice kColourChoices[] = {{"NSingle", "黑白色", "0"}, {"NColor", "彩色", "1"}};
// 图片透明度, [Transparent] TransValue; 100% when the text is none of these.
inline constexpr Choice kTransChoices[] = {{"N_T100", "100%", "1.0"},
                                           {"N_T80", "80%", "0.8"},
                                           {"N_T50", "50%", "0.5"},
                                           {"N_T20", "20%", "0.2"}};

// 自动刷新, [Refresh] Interval in seconds; 关闭 (0) when absent or unreadable.
inline constexpr Choice kRefreshChoices[] = {{"refreshOffAction", "关闭", "0"},
                                             {"refresh5Action", "5 秒", "5"},
                                             {"refresh15Action", "15 秒", "15"},
                                             {"refresh60Action", "60 秒", "60"}};

// The index in kScaleChoices, kColourChoices, kTransChoices and
// kRefreshChoices that a stored setting ticks.
int ScaleItemIndex(const QByteArray& scaleText);
int ColourItemIndex(bool multiColor);
int TransItemIndex(const QByteArray& transText);
int RefreshItemIndex(const QByteArray& intervalText);

// The history after recording item, or the same list when the item is there
// already (whole text, letter case ignored). changed tells which.
QStringList RecordItem(const QStringList& items, const QString& item, bool* changed);

// The hosts of a portal of the user's own ([Portal] in System.ini); with no
// page host the built-in one answers.
struct QuoteHosts {
    QByteArray pageHost;
    QByteArray intradayChartHost;
    QByteArray klineChartHost;
};
struct Contact {
    QString email, qq, blog, author, shop1, shop2, shopHint, credit;
};

// From the keys of System.ini.
QuoteHosts ReadQuoteHosts(const IniFile::Index& ini);
Contact ReadContact(const IniFile::Index& ini);
} // namespace Settings
