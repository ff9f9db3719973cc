// ExtractStockName and ExtractChartUrl on any page bytes.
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
    (void)Quote::PageAddress("h", html, 0);
    return 0;
}
