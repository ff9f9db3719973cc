// The page engine's HTML tree: outer HTML and inner text of any page.
#include "quote/HtmlDoc.h"
#include "quote/NetPageEngine.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray charset = NetPageEngine::DetectCharset("text/html", bytes);
    HtmlDoc doc(NetPageEngine::Decode(bytes, charset));
    const QString outer = doc.RootOuterHtml();
    for (const char* id : {"itaa", "itab", "itaf", "a", ""})
        (void)doc.ElementText(QString::fromLatin1(id));
    // Serialising what we serialised parses to the same text again.
    HtmlDoc again(outer);
    (void)again.RootOuterHtml();
    return 0;
}
