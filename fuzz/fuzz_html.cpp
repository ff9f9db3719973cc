// The page engine's HTML tree: outer HTML and inner text of any page.
#include "browser/HtmlDoc.h"
#include "browser/HtmlNesting.h"
#include "browser/NetPageEngine.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Whether our own writing of a page has an element <tag> inside another: it
// writes every end tag, so counting the tags is enough.
bool NestsItself(const QByteArray& html, const QByteArray& tag)
{
    const QByteArray open = "<" + tag, close = "</" + tag + ">";
    int depth = 0;
    for (qsizetype i = html.indexOf('<'); i >= 0; i = html.indexOf('<', i + 1)) {
        if (html.mid(i, close.size()) == close) {
            --depth;
        } else if (html.mid(i, open.size()) == open &&
                   (html.mid(i + open.size(), 1) == ">" || html.mid(i + open.size(), 1) == " ")) {
            if (++depth > 1) return true;
        }
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray charset = NetPageEngine::DetectCharset("text/html", bytes);
    HtmlDoc doc(NetPageEngine::Decode(bytes, charset));
    const QString outer = doc.RootOuterHtml();
    for (const char* id : {"itaa", "itab", "itaf", "a", ""})
        (void)doc.ElementText(QString::fromLatin1(id));
    // What we serialise parses back to the same tree: serialising that
    // again gives the same text. HTML itself makes a few exceptions:
    // - past the nesting cap the second parse flattens at other places (the
    //   first parse's implied elements now count);
    // - <plaintext> takes everything after it as text, its end tag too;
    // - script text holding "<!--" and "<script" can swallow the end tag;
    // - the parser itself puts an <a> or <nobr> inside another when it
    //   mends misnested tags, and no markup can make that tree again;
    // - inside <svg> and <math> the parser's reading differs from a
    //   browser's, so such pages are left out.
    const QByteArray outerUtf8 = outer.toUtf8();
    const bool htmlLimit = outerUtf8.contains("<plaintext") ||
                           (outerUtf8.contains("<!--") && outerUtf8.contains("<script")) ||
                           NestsItself(outerUtf8, "a") || NestsItself(outerUtf8, "nobr") ||
                           outerUtf8.contains("<svg") || outerUtf8.contains("<math");
    if (!htmlLimit && CapNesting(outerUtf8, HtmlDoc::kMaxDepth) == outerUtf8) {
        const QString again = HtmlDoc(outer).RootOuterHtml();
        if (again != outer) std::abort();
    }
    return 0;
}
