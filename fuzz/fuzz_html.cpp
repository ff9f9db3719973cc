// The page engine's HTML tree: outer HTML and inner text of any page.
#include "quote/HtmlDoc.h"
#include "quote/HtmlNesting.h"
#include "quote/NetPageEngine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray charset = NetPageEngine::DetectCharset("text/html", bytes);
    HtmlDoc doc(NetPageEngine::Decode(bytes, charset));
    const QString outer = doc.RootOuterHtml();
    for (const char* id : {"itaa", "itab", "itaf", "a", ""})
        (void)doc.ElementText(QString::fromLatin1(id));
    // What we serialise parses back to the same tree: serialising that
    // again gives the same text. HTML itself allows three exceptions:
    // - past the nesting cap the second parse flattens at other places (the
    //   first parse's implied elements now count);
    // - <plaintext> takes everything after it as text, its end tag too;
    // - script text holding "<!--" and "<script" can swallow the end tag.
    const QByteArray outerUtf8 = outer.toUtf8();
    const bool htmlLimit = outerUtf8.contains("<plaintext") ||
                           (outerUtf8.contains("<!--") && outerUtf8.contains("<script"));
    if (!htmlLimit && CapNesting(outerUtf8, HtmlDoc::kMaxDepth) == outerUtf8) {
        const QString again = HtmlDoc(outer).RootOuterHtml();
        if (again != outer) std::abort();
    }
    return 0;
}
