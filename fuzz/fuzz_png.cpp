// Loading a downloaded chart, as the request does, with Qt's allocation limit.
#include "chart/ChartOps.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString why;
    const QImage img = Chart::LoadChart(bytes, &why);
    if (!img.isNull() && img.width() * static_cast<qint64>(img.height()) <= 1 << 20) {
        (void)Chart::ToMonochrome(img);
        (void)Chart::ApplyTransparency(img, 127);
    }
    return 0;
}
