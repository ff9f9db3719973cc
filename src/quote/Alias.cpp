#include "quote/Alias.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <iterator>

namespace
{
// The first letter of the pinyin of U+4E00..U+9FFF, "-" for none; made at
// build time from data/pinyin/initials.txt.
constexpr char kInitials[] =
#include "PinyinInitials.inc"
    ;
constexpr char32_t kFirst = 0x4E00, kLast = 0x9FFF;
// Words of stock names whose characters read otherwise alone (the table
// gives 银行 "YX", 长江 "ZJ"): their letters as the words say them.
constexpr struct {
    char16_t word[3];
    char letters[3];
} kWords[] = {
    {u"银行", "YH"}, {u"长江", "CJ"}, {u"长城", "CC"}, {u"长安", "CA"},
    {u"长春", "CC"}, {u"长沙", "CS"}, {u"长虹", "CH"}, {u"长电", "CD"},
    {u"长征", "CZ"}, {u"长航", "CH"}, {u"长源", "CY"}, {u"厦门", "XM"},
    {u"重工", "ZG"}, {u"重型", "ZX"}, {u"重机", "ZJ"}, {u"重装", "ZZ"},
};
static_assert(sizeof(kInitials) - 1 == kLast - kFirst + 1, "one letter per character");
} // namespace

namespace Alias
{
QString Initials(const QString& name)
{
    QString out;
    const QList<uint> chars = name.toUcs4();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (i + 1 < chars.size()) {
            const auto word =
                std::find_if(std::begin(kWords), std::end(kWords), [&](const auto& w) {
                    return w.word[0] == c && w.word[1] == chars[i + 1];
                });
            if (word != std::end(kWords)) {
                out += QLatin1String(word->letters);
                ++i;
                continue;
            }
        }
        if (c >= kFirst && c <= kLast) {
            const char letter = kInitials[c - kFirst];
            if (letter != '-') out += QLatin1Char(letter);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += QChar(c).toUpper();
        }
    }
    return out;
}

QString Of(const QHash<QByteArray, QString>& own, const QByteArray& code, const QString& name)
{
    if (const auto it = own.find(code); it != own.end() && !it->trimmed().isEmpty())
        return it->trimmed();
    const QString initials = Initials(name);
    return initials.isEmpty() ? name : initials;
}
} // namespace Alias
