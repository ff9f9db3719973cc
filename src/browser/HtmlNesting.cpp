#include "browser/HtmlNesting.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EndsName(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Elements with no content.
bool IsVoid(const std::string& n)
{
    return OneOf(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                     "param", "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame",
                     "image"});
}

// Elements whose end tag may be left out: the parser closes them when a
// sibling starts, so they cannot pile up without a counted element between.
bool ClosesItself(const std::string& n)
{
    return OneOf(n, {"p",  "li", "dt",    "dd",    "option", "optgroup", "tr",
                     "td", "th", "tbody", "thead", "tfoot",  "colgroup", "caption",
                     "rb", "rt", "rp",    "rtc",   "html",   "head",     "body"});
}

// Elements whose content is text up to their own end tag.
bool IsRawText(const std::string& n)
{
    return OneOf(n,
                 {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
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

// Where the end tag of a raw-text element starts, or the end of the text.
size_t RawEnd(const std::string_view s, size_t from, const std::string& name)
{
    for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
        const size_t n = name.size();
        if (i + 2 + n <= s.size() && Lower(s.data() + i + 2, n) == name &&
            (i + 2 + n == s.size() || EndsName(s[i + 2 + n])))
            return i;
    }
    return s.size();
}
} // namespace

QByteArray CapNesting(const QByteArray& html, int maxDepth)
{
    const std::string_view s(html.constData(), static_cast<size_t>(html.size()));
    QByteArray out;
    out.reserve(html.size() + 64);
    std::vector<std::string> open;                // counted open elements, outermost first
    std::unordered_map<std::string, int> inStack; // how often each name is in open
    std::unordered_map<std::string, int> pending; // flattened elements awaiting their end tag
    bool flatOpen = false;                        // the last flattened element is still open
    std::string flatName;
    int foreign = 0; // open svg and math elements, where "/>" closes a tag

    auto append = [&](size_t from, size_t to) {
        out.append(s.data() + from, static_cast<qsizetype>(to - from));
    };
    auto popTo = [&](size_t keep) {
        while (open.size() > keep) {
            if (open.back() == "svg" || open.back() == "math") --foreign;
            --inStack[open.back()];
            open.pop_back();
        }
        // Whatever was flattened sat above the popped elements and ends with them.
        pending.clear();
        flatOpen = false;
    };

    size_t copied = 0; // text up to here is in out
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= s.size()) break;
        if (s.substr(lt, 4) == "<!--") {
            const size_t end = s.find("-->", lt + 4);
            i = end == std::string_view::npos ? s.size() : end + 3;
            continue;
        }
        const char next = s[lt + 1];
        if (next == '!' || next == '?') {
            const size_t end = s.find('>', lt + 2);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        const bool endTag = next == '/';
        const size_t nameAt = lt + (endTag ? 2 : 1);
        if (nameAt >= s.size() || !IsLetter(s[nameAt])) {
            i = lt + 1;
            continue;
        }
        size_t nameEnd = nameAt;
        while (nameEnd < s.size() && !EndsName(s[nameEnd]))
            ++nameEnd;
        const std::string name = Lower(s.data() + nameAt, nameEnd - nameAt);
        const size_t gt = TagEnd(s, nameEnd);
        if (gt == std::string_view::npos) break; // the parser drops an unfinished tag
        const size_t after = gt + 1;

        if (endTag) {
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
            if (auto it = inStack.find(name); it != inStack.end() && it->second > 0) {
                size_t k = open.size();
                while (k-- > 0 && open[k] != name) {
                }
                popTo(k);
            }
            i = after;
            continue;
        }

        const bool selfClosing = gt > nameEnd && s[gt - 1] == '/';
        i = after;
        if (IsRawText(name)) {
            i = RawEnd(s, after, name);
            continue;
        }
        if (name == "plaintext") break; // the rest of the page is text
        if (IsVoid(name) || ClosesItself(name) || (selfClosing && foreign > 0)) continue;
        if (static_cast<int>(open.size()) < maxDepth) {
            open.push_back(name);
            ++inStack[name];
            if (name == "svg" || name == "math") ++foreign;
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
