/*
 * Turns raw System.ini text into the values the settings menus need, and builds the history list.
 * Values stay code-page bytes, except the contact texts, which are decoded to QString. Each menu
 * lookup runs through IndexOf() on one of the header's tables, with a fallback row of its own.
 * Nothing here keeps state or writes a file.
 */
#include "settings/Settings.h"

#include "settings/IniFile.h"
#include "text/Codec.h"
#include "text/Text8.h"

namespace Settings
{
QList<QByteArray> SplitCodeList(const QByteArray& value)
{
    QList<QByteArray> items;
    qsizetype from = 0;
    while (from < value.size()) {
        const qsizetype p = value.indexOf('#', from);
        // The last item needs no closing "#": "a#b" gives a and b. "a#" gives only a, while "a##b"
        // keeps the empty item in between.
        if (p < 0) {
            items.append(value.mid(from));
            break;
        }
        items.append(value.mid(from, p - from));
        from = p + 1;
    }
    return items;
}

QByteArray JoinCodeList(const QList<QByteArray>& items)
{
    QByteArray out;
    for (const QByteArray& item : items) {
        // An empty item at the front adds neither text nor separator, so "" and "a" join to "a".
        if (!out.isEmpty()) out += '#';
        out += item;
    }
    return out;
}

QByteArray HistoryItem(const QByteArray& code, const QByteArray& name)
{
    auto blank = [](QByteArray s, bool bar) {
        for (char& c : s)
            if (c == '\r' || c == '\n' || c == '#' || (bar && c == '|')) c = ' ';
        return s;
    };
    // Only the name loses its "|", so the last "|" of the item is the separator even when the code
    // holds one.
    return blank(code, false) + " | " + blank(name, true);
}

bool ParseMultiColor(const QByteArray& value)
{
    if (auto v = Text8::TryStrToInt(value)) return *v != 0;
    return true;
}

namespace
{
template <size_t N> int IndexOf(const Choice (&table)[N], const QByteArray& value, int otherwise)
{
    // The match is byte for byte: a stored "1" misses the row "1.0" and gets the fallback.
    for (size_t i = 0; i < N; ++i)
        if (value == table[i].value) return static_cast<int>(i);
    return otherwise;
}
} // namespace

int ScaleItemIndex(const QByteArray& t)
{
    // 2 is the row "1.0"; the number must follow that row if the table is reordered.
    return IndexOf(kScaleChoices, t, 2);
}

int ColourItemIndex(bool multiColor)
{
    return IndexOf(kColourChoices, multiColor ? "1" : "0", 1);
}

int TransItemIndex(const QByteArray& t)
{
    return IndexOf(kTransChoices, t, 0);
}

int RefreshItemIndex(const QByteArray& t)
{
    return IndexOf(kRefreshChoices, t.trimmed(), 0);
}

QStringList RecordItem(const QStringList& items, const QString& item, bool* changed)
{
    for (const QString& it : items) {
        if (it.compare(item, Qt::CaseInsensitive) == 0) {
            *changed = false;
            return items;
        }
    }
    QStringList out = items;
    // New items go to the end, so the first is the oldest; recording a 17th drops it before
    // appending.
    if (out.size() >= kMaxHistory) out.removeFirst();
    out.append(item);
    *changed = true;
    return out;
}

QuoteHosts ReadQuoteHosts(const IniFile::Index& c)
{
    QuoteHosts p;
    auto take = [&](const char* key, QByteArray& into) {
        if (auto v = c.Find("Portal", key); v && !v->isEmpty()) into = *v;
    };
    take("PageHost", p.pageHost);
    take("IntradayChartHost", p.intradayChartHost);
    take("KLineChartHost", p.klineChartHost);
    // The chart markers are searched for in lower-cased page text.
    p.intradayChartHost = Text8::LowerAscii(p.intradayChartHost);
    p.klineChartHost = Text8::LowerAscii(p.klineChartHost);
    return p;
}

Contact ReadContact(const IniFile::Index& c)
{
    auto get = [&](const char* key) {
        return Codec::FromGbk(c.Find("Contact", key).value_or(QByteArray()));
    };
    Contact k;
    k.email = get("Email");
    k.qq = get("QQ");
    k.blog = get("Blog");
    k.author = get("Author");
    k.shop1 = get("Shop1");
    k.shop2 = get("Shop2");
    k.shopHint = get("ShopHint");
    k.credit = get("Credit");
    return k;
}
} // namespace Settings
