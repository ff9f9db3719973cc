#include "browser/HtmlDoc.h"

#include "browser/HtmlNesting.h"

#include <gumbo.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{
bool IsVoid(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_KEYGEN:
        return true;
    default:
        return false;
    }
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string TagName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    std::string_view text(e.original_tag.data ? e.original_tag.data : "", e.original_tag.length);
    // gumbo lets the text of a stray "</>" (which browsers drop) run into
    // the next tag's: "</><d>" is the tag "d".
    while (text.starts_with("</>"))
        text.remove_prefix(3);
    text.remove_prefix(std::min(text.size(), text.starts_with("</") ? size_t{2} : size_t{1}));
    // The name ends where the parser ends it: at HTML white space (not at
    // any C white space: "<br\v>" is not a <br>), "/" or ">".
    const size_t end = text.find_first_of("\t\n\f\r />");
    return Lower(std::string(text.substr(0, end)));
}

void Escape(std::string& out, const char* s, bool attr)
{
    for (; *s; ++s) {
        switch (*s) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += attr ? "<" : "&lt;";
            break;
        case '>':
            out += attr ? ">" : "&gt;";
            break;
        case '"':
            out += attr ? "&quot;" : "\"";
            break;
        default:
            out += *s;
        }
    }
}

void OpenTag(const GumboElement& e, const std::string& name, std::string& out)
{
    out += '<';
    out += name;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        if (!*a->name) continue; // gumbo keeps a nameless one that reads back as another
        out += ' ';
        out += a->name;
        out += "=\"";
        Escape(out, a->value, true);
        out += '"';
    }
    out += '>';
}

bool IsElement(const GumboNode* n)
{
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// Walks the tree with a stack of its own: a page decides how deep it goes.
void Serialise(const GumboNode* root, std::string& out)
{
    struct Open {
        const GumboNode* node;
        unsigned next;
        bool raw;
        std::string name;
    };
    std::vector<Open> stack;
    auto enter = [&](const GumboNode* node, bool rawParent) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
            if (rawParent)
                out += node->v.text.text;
            else
                Escape(out, node->v.text.text, false);
            return;
        case GUMBO_NODE_CDATA:
            out += "<![CDATA[";
            out += node->v.text.text;
            out += "]]>";
            return;
        case GUMBO_NODE_COMMENT:
            out += "<!--";
            out += node->v.text.text;
            out += "-->";
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& e = node->v.element;
            std::string name = TagName(e);
            // gumbo makes a nameless element of a stray "</>", which browsers
            // drop; its tags would read back as text, so only its content goes.
            if (!name.empty()) OpenTag(e, name, out);
            if (IsVoid(e.tag)) return;
            // The elements whose text the parser reads raw, so it is written raw.
            const bool raw = e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE ||
                             e.tag == GUMBO_TAG_XMP || e.tag == GUMBO_TAG_NOSCRIPT ||
                             e.tag == GUMBO_TAG_IFRAME || e.tag == GUMBO_TAG_NOEMBED ||
                             e.tag == GUMBO_TAG_NOFRAMES || e.tag == GUMBO_TAG_PLAINTEXT;
            stack.push_back({node, 0, raw, std::move(name)});
            return;
        }
        case GUMBO_NODE_DOCUMENT:
            return;
        }
    };
    enter(root, false);
    while (!stack.empty()) {
        Open& top = stack.back();
        const GumboVector& children = top.node->v.element.children;
        if (top.next < children.length) {
            const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
            enter(child, top.raw); // may grow the stack: top is not used after this
            continue;
        }
        if (!top.name.empty()) {
            out += "</";
            out += top.name;
            out += '>';
        }
        stack.pop_back();
    }
}

const GumboNode* FindById(const GumboNode* root, const char* id)
{
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (!IsElement(n)) continue;
        const GumboElement& e = n->v.element;
        if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, "id");
            a && std::string(a->value) == id)
            return n;
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    return nullptr;
}

void CollectText(const GumboNode* root, std::string& out)
{
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            out += node->v.text.text;
            continue;
        }
        if (!IsElement(node)) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE) continue;
        if (e.tag == GUMBO_TAG_BR) {
            out += '\x01'; // a hard break that survives the white-space collapse
            continue;
        }
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
}

} // namespace

HtmlDoc::HtmlDoc(const QString& html) : utf8_(CapNesting(html.toUtf8(), kMaxDepth))
{
    // Parse errors are of no use to us, and a broken page can make millions.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    out_ = gumbo_parse_with_options(&options, utf8_.constData(), static_cast<size_t>(utf8_.size()));
}

HtmlDoc::~HtmlDoc()
{
    if (out_) {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        gumbo_destroy_output(&options, out_);
    }
}

QString HtmlDoc::RootOuterHtml() const
{
    std::string s;
    s.reserve(static_cast<size_t>(utf8_.size()) + 256);
    Serialise(out_->root, s);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<QString> HtmlDoc::ElementText(const QString& id) const
{
    const QByteArray want = id.toUtf8();
    const GumboNode* n = FindById(out_->root, want.constData());
    if (!n) return std::nullopt;
    std::string raw;
    CollectText(n, raw);
    // Collapse white space; a <br> becomes a line break with no blanks around.
    std::string out;
    bool pendingSpace = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            pendingSpace = true;
        } else if (c == '\x01') {
            out += '\n';
            pendingSpace = false;
        } else {
            if (pendingSpace && !out.empty() && out.back() != '\n') out += ' ';
            pendingSpace = false;
            out += c;
        }
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString HtmlDoc::MetaCharset() const
{
    std::vector<const GumboNode*> stack{out_->root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (!IsElement(n)) continue;
        const GumboElement& e = n->v.element;
        if (e.tag == GUMBO_TAG_META) {
            if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, "charset"))
                return QString::fromUtf8(a->value).trimmed();
            const GumboAttribute* equiv = gumbo_get_attribute(&e.attributes, "http-equiv");
            const GumboAttribute* content = gumbo_get_attribute(&e.attributes, "content");
            if (equiv && content && Lower(equiv->value) == "content-type") {
                const std::string c = Lower(content->value);
                const size_t at = c.find("charset=");
                if (at != std::string::npos) {
                    std::string v = c.substr(at + 8);
                    const size_t end = v.find_first_of("; \"'");
                    return QString::fromStdString(v.substr(0, end));
                }
            }
        }
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    return QString();
}
