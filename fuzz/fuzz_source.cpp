// One public source's answer parsers (PENWICKET_SOURCE names it; one target
// per source): any bytes give a whole record, "unknown code" or a failure,
// never a crash; a record's figures are finite and a series holds only
// session points.
#include "portal/Adapters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void Check(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto adapter = Portal::MakeAdapter(PENWICKET_SOURCE, Portal::SourceSettings());
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Portal::Symbol& s :
         {Portal::Symbol{"sh", "601939", false}, Portal::Symbol{"sz", "399001", true}}) {
        const auto q = adapter->ParseQuote(body, s);
        if (q.outcome == Portal::Outcome::Ok)
            Check(!q.value.name.isEmpty() && std::isfinite(q.value.price) && q.value.price > 0 &&
                  std::isfinite(q.value.change) && std::isfinite(q.value.changePct));
        const auto m = adapter->ParseMinutes(body, s);
        if (m.outcome == Portal::Outcome::Ok)
            for (const Portal::MinutePoint& p : m.value.points)
                Check(p.hhmm >= 900 && p.hhmm <= 1500 && std::isfinite(p.average));
        const auto d = adapter->ParseDaily(body, s);
        if (d.outcome == Portal::Outcome::Ok) Check(!d.value.empty());
    }
    return 0;
}
