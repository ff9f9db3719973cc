/*
 * Parses a page with Gumbo and answers two questions from the tree: the whole page written out
 * again as markup, and the plain text of one element found by its id. The constructor builds the
 * tree once and the destructor frees it; both queries only read it. Serialise and CollectText walk
 * the tree recursively and append UTF-8 to one string, which becomes a QString at the end.
 */
#include "HtmlDoc.h"

#include <gumbo.h>

#include <string>
#include <vector>

namespace
{
// Elements that have no content and no end tag. Serialise stops after the start tag for these;
// writing "</br>" would make a parser see a second break.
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

std::string TagName(const GumboElement& e)
{
    // Gumbo has names only for the tags it knows. For others the name is cut from the source text,
    // so "<My-Tag a=1>" gives "my-tag"; an element without source text gives an empty name.
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data ? piece.data : "", piece.length);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Text and attribute values need different escapes. Values are written between double quotes, so
// there only & and the quote are replaced; in text it is &, < and >. For example a<"b" becomes
// a&lt;"b" as text and a<&quot;b&quot; as a value.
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

void Serialise(const GumboNode* node, std::string& out, bool rawParent)
{
    // Recursion depth is the page's nesting depth. Gumbo's own parse slows
    // down far sooner than this stack runs out (10000 levels: 3 s, 800 MB).
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
        // rawParent is true for the direct children of elements such as script, whose text a
        // parser does not decode. Escaping it would turn a && b into a &amp;&amp; b and change the
        // script.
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
        const std::string name = TagName(e);
        out += '<';
        out += name;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
            out += ' ';
            out += a->name;
            out += "=\"";
            Escape(out, a->value, true);
            out += '"';
        }
        out += '>';
        if (IsVoid(e.tag)) return;
        const bool raw = e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE ||
                         e.tag == GUMBO_TAG_XMP || e.tag == GUMBO_TAG_NOSCRIPT;
        for (unsigned i = 0; i < e.children.length; ++i)
            Serialise(static_cast<const GumboNode*>(e.children.data[i]), out, raw);
        out += "</";
        out += name;
        out += '>';
        return;
    }
    case GUMBO_NODE_DOCUMENT:
        return;
    }
}

// Depth-first search with its own stack, so nesting costs heap and not call stack. The id must
// match exactly, case included. Returns null when no element has it.
const GumboNode* FindById(const GumboNode* root, const char* id)
{
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& e = n->v.element;
        if (const GumboAttribute* a = gumbo_get_attribute(&e.attributes, "id");
            a && std::string(a->value) == id)
            return n;
        // Pushed last to first, so the first child is popped first and, of several elements with
        // the same id, the earliest in the page wins.
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
    }
    return nullptr;
}

void CollectText(const GumboNode* node, std::string& out)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
        out += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
    const GumboElement& e = node->v.element;
    // Script and style hold code, not text a reader sees, so nothing below them is collected.
    if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE) return;
    if (e.tag == GUMBO_TAG_BR) {
        out += '\x01'; // a hard break that survives the white-space collapse
        return;
    }
    for (unsigned i = 0; i < e.children.length; ++i)
        CollectText(static_cast<const GumboNode*>(e.children.data[i]), out);
}
} // namespace

HtmlDoc::HtmlDoc(const QString& html) : utf8_(html.toUtf8())
{
    // Gumbo's tree points into the source bytes, and TagName reads them through original_tag.
    // utf8_ must therefore stay unchanged for as long as out_ is in use.
    out_ = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_.constData(),
                                    static_cast<size_t>(utf8_.size()));
}

HtmlDoc::~HtmlDoc()
{
    if (out_) gumbo_destroy_output(&kGumboDefaultOptions, out_);
}

QString HtmlDoc::RootOuterHtml() const
{
    std::string s;
    s.reserve(static_cast<size_t>(utf8_.size()) + 256);
    // The root is the html element, not the document node, so a doctype is not part of the result.
    Serialise(out_->root, s, false);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// nullopt means there is no such element; an element without text gives an empty string.
std::optional<QString> HtmlDoc::ElementText(const QString& id) const
{
    const QByteArray want = id.toUtf8();
    const GumboNode* n = FindById(out_->root, want.constData());
    if (!n) return std::nullopt;
    std::string raw;
    CollectText(n, raw);
    // Collapse white space; a <br> becomes a line break with no blanks around.
    std::string out;
    // A run of blanks is only noted here and written as one space before the next visible
    // character. Leading and trailing blanks therefore vanish: "  a \n b<br> c " becomes "a b", a
    // line break and "c". Going byte by byte is sound because UTF-8 uses no ASCII byte inside a
    // longer character.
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
