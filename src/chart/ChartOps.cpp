#include "ChartOps.h"

#include "text/Text8.h"

#include <algorithm>
#include <cmath>

namespace Chart
{
int ResizeSide(int size, float factor)
{
    const double v = std::floor(static_cast<double>(size) * static_cast<double>(factor));
    if (v > kMaxSide && v > size) return size;
    return static_cast<int>(v);
}

int ScaleSide(int size, const QByteArray& scaleText)
{
    const double v = std::floor(Text8::StrToFloat(scaleText) * size);
    // Keep absurd hand-written scales inside what a widget can be.
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kMaxSide)));
}

namespace
{
// The picture over white, as a 32-bit RGB image of its natural size.
QImage OverWhite(const QImage& picture)
{
    if (picture.format() == QImage::Format_RGB32) return picture;
    QImage src = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_RGB32);
    const int w = src.width();
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = s[x];
            const unsigned inv = 255u - qAlpha(p);
            // premultiplied colour + white * (1 - alpha)
            const unsigned r = qRed(p) + inv;
            const unsigned g = qGreen(p) + inv;
            const unsigned b = qBlue(p) + inv;
            d[x] = qRgb(static_cast<int>(std::min(r, 255u)), static_cast<int>(std::min(g, 255u)),
                        static_cast<int>(std::min(b, 255u)));
        }
    }
    return out;
}
} // namespace

QImage ToMonochrome(const QImage& picture)
{
    const QImage src = OverWhite(picture);
    QImage out(src.size(), QImage::Format_RGB32);
    const int w = src.width();
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = s[x];
            const unsigned sum = qRed(p) + qGreen(p) + qBlue(p);
            d[x] = sum >= 383u ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    return out;
}

int AlphaFor(const QByteArray& factorText)
{
    const double a = std::floor(Text8::StrToFloat(factorText) * 255.0);
    return static_cast<int>(std::clamp(a, 0.0, 255.0));
}

QImage ApplyTransparency(const QImage& picture, int alpha)
{
    const QImage src = OverWhite(picture);
    QImage out(src.size(), QImage::Format_RGB32);
    const unsigned a = static_cast<unsigned>(std::clamp(alpha, 0, 255));
    // Per channel: (A*a + 255*(255-a)) / 255, rounded; a table of 256 entries
    // keeps the loop to lookups.
    unsigned char lut[256];
    for (unsigned v = 0; v < 256; ++v)
        lut[v] = static_cast<unsigned char>((v * a + 255u * (255u - a) + 127u) / 255u);
    const int w = src.width();
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb p = s[x];
            d[x] = 0xFF000000u | (static_cast<QRgb>(lut[qRed(p)]) << 16) |
                   (static_cast<QRgb>(lut[qGreen(p)]) << 8) | lut[qBlue(p)];
        }
    }
    return out;
}
} // namespace Chart
