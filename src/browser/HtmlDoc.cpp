#include "browser/HtmlDoc.h"

#include "browser/HtmlNesting.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <string>
#include <vector>

namespace
{
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

const char* Str(const xmlChar* s)
{
    return reinterpret_cast<const char*>(s);
}

bool NameIs(const xmlNode* n, const char* name)
{
    return n->name && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// An attribute's value, entities already read; empty when it has none.
std::string Attribute(const xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::string();
    std::string out(Str(v));
    xmlFree(v);
    return out;
}

bool HasAttribute(const xmlNode* n, const char* name)
{
    return xmlHasProp(n, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// Every walk keeps its own stack: a page decides how deep it goes.
template <typename Visit>
void Walk(const xmlNode* root, Visit visit)
{
    std::vector<const xmlNode*> stack{root};
    while (!stack.empty()) {
        const xmlNode* n = stack.back();
        stack.pop_back();
        if (!visit(n)) continue; // its children are not wanted
        std::vector<const xmlNode*> kids;
        for (const xmlNode* c = n->children; c; c = c->next)
            kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
}

void CollectText(const xmlNode* root, std::string& out)
{
    Walk(root, [&](const xmlNode* n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out += Str(n->content);
            return false;
        }
        if (n->type != XML_ELEMENT_NODE) return false;
        if (NameIs(n, "script") || NameIs(n, "style")) return false;
        if (NameIs(n, "br")) {
            out += '\x01'; // a hard break that survives the white-space collapse
            return false;
        }
        return true;
    });
}

struct ParserInit {
    ParserInit() { xmlInitParser(); }
};
} // namespace

HtmlDoc::HtmlDoc(const QString& html)
{
    static ParserInit init;
    QByteArray utf8 = CapNesting(html.toUtf8(), kMaxDepth);
    // The parser takes a NUL for the end of the page; a browser shows it as
    // a replacement character and reads on.
    utf8.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
    // The text is UTF-8 whatever its <meta> says (it was decoded before);
    // parse errors are of no use to us, and nothing is fetched from the
    // net. The depth of the tree is bounded above, so the parser's own
    // bound (256 open elements, where it would stop reading) is lifted.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD |
                        XML_PARSE_HUGE;
    doc_ = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                          options);
}

HtmlDoc::~HtmlDoc()
{
    if (doc_) xmlFreeDoc(doc_);
}

QString HtmlDoc::RootOuterHtml() const
{
    xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (!root) return QString();
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (!out) return QString();
    htmlNodeDumpFormatOutput(out, doc_, root, nullptr, 0);
    xmlOutputBufferFlush(out);
    const QString html = QString::fromUtf8(Str(xmlOutputBufferGetContent(out)),
                                           static_cast<qsizetype>(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    return html;
}

std::optional<QString> HtmlDoc::ElementText(const QString& id) const
{
    xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (!root) return std::nullopt;
    if (!indexed_) {
        indexed_ = true;
        Walk(root, [&](const xmlNode* n) {
            if (n->type != XML_ELEMENT_NODE) return false;
            if (HasAttribute(n, "id")) ids_.emplace(Attribute(n, "id"), n);
            return true;
        });
    }
    const auto it = ids_.find(id.toStdString());
    if (it == ids_.end()) return std::nullopt;
    const xmlNode* n = it->second;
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
    xmlNode* root = doc_ ? xmlDocGetRootElement(doc_) : nullptr;
    if (!root) return QString();
    QString found;
    bool done = false;
    Walk(root, [&](const xmlNode* n) {
        if (done || n->type != XML_ELEMENT_NODE) return false;
        if (!NameIs(n, "meta")) return true;
        if (HasAttribute(n, "charset")) {
            found = QString::fromStdString(Attribute(n, "charset")).trimmed();
            done = true;
        } else if (Lower(Attribute(n, "http-equiv")) == "content-type") {
            const std::string c = Lower(Attribute(n, "content"));
            const size_t at = c.find("charset=");
            if (at != std::string::npos) {
                const std::string v = c.substr(at + 8);
                found = QString::fromStdString(v.substr(0, v.find_first_of("; \"'")));
                done = true;
            }
        }
        return false;
    });
    return found;
}
