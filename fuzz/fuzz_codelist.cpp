// The code list split and join: items never hold "#", and joining then
// splitting gives the items back, less the empty ones at the head.
#include "settings/Settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> items = Settings::SplitCodeList(value);
    for (const QByteArray& i : items)
        if (i.contains('#')) std::abort();
    QList<QByteArray> expected = items;
    while (!expected.isEmpty() && expected.first().isEmpty())
        expected.removeFirst();
    // A trailing empty item becomes a trailing "#", which the split ignores.
    QList<QByteArray> again = Settings::SplitCodeList(Settings::JoinCodeList(items));
    if (!expected.isEmpty() && expected.last().isEmpty()) expected.removeLast();
    if (again != expected) std::abort();
    return 0;
}
