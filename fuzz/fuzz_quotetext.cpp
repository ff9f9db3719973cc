// ExtractStockName, ExtractChartUrl, CodeFromBox and PageAddress on any bytes.
#include "quote/QuoteText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray html(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)Quote::ExtractStockName(html);
    const QByteArray url = Quote::ExtractChartUrl(html, size % 2 == 0, "img.host", "k.host", 0.25f);
    if (url.isEmpty()) // there is always at least "?" and the fraction
        std::abort();
    (void)Quote::CodeFromBox(html);
    // Whatever the code, it cannot change the path or the query of the page
    // address: the only "/" after the host, "?" and no "#" or blank are ours.
    const QByteArray address = Quote::PageAddress("h", html, Quote::QueryKind::Stock);
    if (!address.startsWith("http://h/s") || address.count('/') != 3 || address.count('?') != 1 ||
        address.contains('#'))
        std::abort();
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            std::abort();
    return 0;
}
