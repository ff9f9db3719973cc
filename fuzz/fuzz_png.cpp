// Loading a downloaded chart, as the request does, with Qt's allocation limit.
#include "chart/ChartOps.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "png");
    const QImage img = reader.read();
    if (!img.isNull() && img.width() * static_cast<qint64>(img.height()) <= 1 << 20) {
        (void)Chart::ToMonochrome(img);
        (void)Chart::ApplyTransparency(img, 127);
    }
    return 0;
}
