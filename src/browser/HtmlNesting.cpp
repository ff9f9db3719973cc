#include "browser/HtmlNesting.h"

#include <string>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Elements with no content, as libxml2 knows them (it keeps others, <wbr>
// and <source> among them, open until their end tag).
bool IsVoid(const std::string& n)
{
    return OneOf(n, {"area", "base", "basefont", "br", "col", "frame", "hr", "img", "input",
                     "isindex", "link", "meta", "param"});
}

// The open elements a start tag ends when it arrives, as libxml2 reads HTML:
// an open <p> ends at a <div>, an open <td> at the next <td>. Only the
// innermost open element is checked, again and again.
const std::unordered_map<std::string, std::unordered_set<std::string>>& EndedBy()
{
    static const std::unordered_map<std::string, std::unordered_set<std::string>> table = {
    {"a", {"a", "fieldset", "table", "td", "th"}},
    {"address", {"dd", "dl", "dt", "form", "li", "ul"}},
    {"b", {"center", "p", "td", "th"}},
    {"big", {"p"}},
    {"caption", {"col", "colgroup", "tbody", "tfoot", "thead", "tr"}},
    {"col", {"col", "colgroup", "tbody", "tfoot", "thead", "tr"}},
    {"colgroup", {"colgroup", "tbody", "tfoot", "thead", "tr"}},
    {"dd", {"dt"}},
    {"dir", {"dd", "dl", "dt", "form", "ul"}},
    {"dl", {"form", "li"}},
    {"dt", {"dd", "dl"}},
    {"font", {"center", "td", "th"}},
    {"form", {"form"}},
    {"h1", {"fieldset", "form", "li", "p", "table"}},
    {"h2", {"fieldset", "form", "li", "p", "table"}},
    {"h3", {"fieldset", "form", "li", "p", "table"}},
    {"h4", {"fieldset", "form", "li", "p", "table"}},
    {"h5", {"fieldset", "form", "li", "p", "table"}},
    {"h6", {"fieldset", "form", "li", "p", "table"}},
    {"head", {"a", "abbr", "acronym", "address", "b", "bdo", "big", "blockquote", "body", "br", "center", "cite", "code", "dd", "dfn", "dir", "div", "dl", "dt", "em", "fieldset", "font", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "iframe", "img", "kbd", "li", "listing", "map", "menu", "ol", "p", "pre", "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup", "table", "tt", "u", "ul", "var", "xmp"}},
    {"hr", {"form"}},
    {"i", {"center", "p", "td", "th"}},
    {"legend", {"fieldset"}},
    {"li", {"li"}},
    {"link", {"body", "frameset"}},
    {"listing", {"dd", "dl", "dt", "fieldset", "form", "li", "table", "ul"}},
    {"menu", {"dd", "dl", "dt", "form", "ul"}},
    {"ol", {"form", "ul"}},
    {"option", {"optgroup", "option"}},
    {"p", {"address", "blockquote", "body", "caption", "center", "col", "colgroup", "dd", "dir", "div", "dl", "dt", "fieldset", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "li", "listing", "menu", "ol", "p", "pre", "table", "tbody", "td", "tfoot", "th", "title", "tr", "ul", "xmp"}},
    {"pre", {"dd", "dl", "dt", "fieldset", "form", "li", "table", "ul"}},
    {"s", {"p"}},
    {"script", {"noscript"}},
    {"small", {"p"}},
    {"span", {"td", "th"}},
    {"strike", {"p"}},
    {"style", {"body", "frameset"}},
    {"tbody", {"tbody", "tfoot"}},
    {"td", {"tbody", "td", "tfoot", "th", "tr"}},
    {"tfoot", {"tbody"}},
    {"th", {"tbody", "td", "tfoot", "th", "tr"}},
    {"thead", {"tbody", "tfoot"}},
    {"title", {"body", "frameset"}},
    {"tr", {"tbody", "tfoot", "tr"}},
    {"tt", {"p"}},
    {"u", {"p", "td", "th"}},
    {"ul", {"address", "form", "menu", "ol", "pre"}},
    {"xmp", {"dd", "dl", "dt", "fieldset", "form", "li", "table", "ul"}},
    };
    return table;
}

bool EndsOpen(const std::string& open, const std::string& start)
{
    const auto& t = EndedBy();
    const auto it = t.find(open);
    return it != t.end() && it->second.count(start) > 0;
}

// A misplaced end tag closes nothing past an element that ranks above it.
int EndRank(const std::string& n)
{
    if (n == "div") return 150;
    if (n == "td" || n == "th") return 160;
    if (n == "tr") return 170;
    if (n == "thead" || n == "tbody" || n == "tfoot") return 180;
    if (n == "table") return 190;
    if (n == "head" || n == "body") return 200;
    if (n == "html") return 220;
    return 100;
}

// Elements whose content is text up to the first "</" and their name.
bool IsRawText(const std::string& n)
{
    return n == "script" || n == "style";
}

bool IsNameChar(char c)
{
    return IsLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_' || c == '.';
}

std::string Lower(const char* p, size_t n)
{
    std::string s(p, n);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Index of the '>' that ends the tag opened at from, skipping quoted values.
size_t TagEnd(const std::string_view s, size_t from)
{
    char lastSignificant = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if ((c == '"' || c == '\'') && lastSignificant == '=') {
            const size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
            lastSignificant = c;
            continue;
        }
        if (c == '>') return i;
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) lastSignificant = c;
    }
    return std::string_view::npos;
}

// Where the text of a raw-text element ends: at the first "</" followed by
// its name, whatever comes after the name (libxml2 reading a broken page).
size_t RawEnd(const std::string_view s, size_t from, const std::string& name)
{
    for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
        const size_t n = name.size();
        if (i + 2 + n <= s.size() && Lower(s.data() + i + 2, n) == name) return i;
    }
    return s.size();
}

bool StartsNoCase(const std::string_view s, size_t at, const char* word)
{
    for (size_t k = 0; word[k]; ++k) {
        if (at + k >= s.size()) return false;
        char c = s[at + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != word[k]) return false;
    }
    return true;
}
} // namespace

// The count follows libxml2's HTML parser, which builds the tree: what it
// reads as a tag is counted, what it reads as text is not, and an element
// is taken off the count where the parser ends it. Where the two could
// differ the count errs high (an element counted open that the parser has
// ended), which at worst flattens a page earlier than needed.
QByteArray CapNesting(const QByteArray& html, int maxDepth)
{
    const std::string_view s(html.constData(), static_cast<size_t>(html.size()));
    QByteArray out;
    out.reserve(html.size() + 64);
    std::vector<std::string> open;                // counted open elements, outermost first
    std::unordered_map<std::string, int> pending; // flattened elements awaiting their end tag
    bool flatOpen = false;                        // the last flattened element is still open
    std::string flatName;

    auto append = [&](size_t from, size_t to) {
        out.append(s.data() + from, static_cast<qsizetype>(to - from));
    };
    auto popTo = [&](size_t keep) {
        open.resize(keep);
        // Whatever was flattened sat above the popped elements and ends with them.
        pending.clear();
        flatOpen = false;
    };

    size_t copied = 0; // text up to here is in out
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= s.size()) break;
        const char next = s[lt + 1];
        if (s.substr(lt, 4) == "<!--") {
            // A comment ends at "-->" or "--!>", the first two characters
            // after "<!--" never part of the end.
            size_t end = s.find("-->", lt + 4);
            size_t endLen = 3;
            if (const size_t bang = s.find("--!>", lt + 4);
                bang != std::string_view::npos && (end == std::string_view::npos || bang < end)) {
                end = bang;
                endLen = 4;
            }
            i = end == std::string_view::npos ? s.size() : end + endLen;
            continue;
        }
        if (next == '!') {
            // A DOCTYPE runs to its '>'; any other "<!" is text.
            if (StartsNoCase(s, lt + 2, "DOCTYPE")) {
                const size_t end = s.find('>', lt + 2);
                i = end == std::string_view::npos ? s.size() : end + 1;
            } else {
                i = lt + 1;
            }
            continue;
        }
        if (next == '?') {
            // A processing instruction needs a name; without one it is text.
            if (lt + 2 < s.size() && (IsLetter(s[lt + 2]) || s[lt + 2] == '_' || s[lt + 2] == ':')) {
                const size_t end = s.find('>', lt + 2);
                i = end == std::string_view::npos ? s.size() : end + 1;
            } else {
                i = lt + 2;
            }
            continue;
        }
        const bool endTag = next == '/';
        const size_t nameAt = lt + (endTag ? 2 : 1);
        if (nameAt >= s.size()) break;
        const char first = s[nameAt];
        if (!(IsLetter(first) || (endTag && (first == '_' || first == ':' || first == '.')))) {
            i = lt + 1;
            continue;
        }
        size_t nameEnd = nameAt + 1;
        while (nameEnd < s.size() && IsNameChar(s[nameEnd]))
            ++nameEnd;
        const std::string name = Lower(s.data() + nameAt, nameEnd - nameAt);
        const size_t gt = TagEnd(s, nameEnd);
        if (gt == std::string_view::npos) break; // the parser drops an unfinished tag
        const size_t after = gt + 1;

        if (endTag) {
            if (name == "html" || name == "body") {
                // Browsers ignore these; the parser would close its tree at
                // them and start another for what follows.
                append(copied, lt);
                copied = i = after;
                continue;
            }
            if (auto p = pending.find(name); p != pending.end() && p->second > 0) {
                --p->second;
                append(copied, lt);
                if (flatOpen && flatName == name) {
                    append(lt, after); // the deepest one closes first
                    flatOpen = false;
                }
                copied = i = after;
                continue;
            }
            // It closes down to the innermost element of its name, unless
            // an element ranked above it is open in between.
            const int rank = EndRank(name);
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k] == name) {
                    popTo(k);
                    break;
                }
                if (EndRank(open[k]) > rank) break;
            }
            i = after;
            continue;
        }

        i = after;
        // Only the innermost open element is checked; a flattened one is
        // left to the parser (the count stays high).
        while (!flatOpen && !open.empty() && EndsOpen(open.back(), name))
            open.pop_back();
        if (IsRawText(name)) {
            i = RawEnd(s, after, name);
            continue;
        }
        // The parser keeps one html, head and body of its own.
        if (IsVoid(name) || name == "html" || name == "head" || name == "body") continue;
        if (static_cast<int>(open.size()) < maxDepth) {
            open.push_back(name);
            continue;
        }
        append(copied, lt);
        if (flatOpen) {
            out += "</";
            out += flatName.c_str();
            out += '>';
        }
        append(lt, after);
        copied = after;
        flatOpen = true;
        flatName = name;
        ++pending[name];
    }
    append(copied, s.size());
    return out;
}
