#pragma once
// A parsed HTML document (libxml2's HTML parser, which mends broken markup
// much as a browser does): the root element's outer HTML and an element's
// rendered text by id.
#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>

struct _xmlDoc;
struct _xmlNode;

class HtmlDoc
{
public:
    // Elements nest no deeper than a browser lets them (Chromium: 512);
    // deeper ones become siblings at this depth.
    static constexpr int kMaxDepth = 512;

    explicit HtmlDoc(const QString& html);
    ~HtmlDoc();
    HtmlDoc(const HtmlDoc&) = delete;
    HtmlDoc& operator=(const HtmlDoc&) = delete;

    QString RootOuterHtml() const;
    // Inner text as a browser renders a simple element: script and style left
    // out, <br> a line break, runs of white space collapsed. nullopt when no
    // element has the id.
    std::optional<QString> ElementText(const QString& id) const;
    // The charset the first <meta> that names one declares; empty without.
    QString MetaCharset() const;

private:
    _xmlDoc* doc_ = nullptr;
    // Each id's first element, in document order: made at the first ask,
    // so that a list page's 7 ids a code cost one walk, not one each.
    mutable std::unordered_map<std::string, const _xmlNode*> ids_;
    mutable bool indexed_ = false;
};
