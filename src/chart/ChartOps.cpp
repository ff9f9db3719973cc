/*
 * Turns PNG bytes into an image, works out display sizes for it, and renders it in black and white
 * or faded towards white. LoadChart runs the decoder only after PngChunksFit has walked the
 * chunks. ResizeSide and ResizeBoth share one bound test, while ScaleSide clamps instead. Both
 * renderings go through OverWhiteMap, which removes transparency before handing each pixel to a
 * small function, so they return new opaque images and leave the picture as it was.
 */
#include "chart/ChartOps.h"

#include "text/Text8.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Chart
{
bool PngChunksFit(const QByteArray& bytes)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (!bytes.startsWith(QByteArray(kSignature, 8))) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum. The shortest input
    // accepted is thus 20 bytes, the signature and an empty IEND.
    while (at + 12 <= size) {
        const quint32 len = (quint32(p[at]) << 24) | (quint32(p[at + 1]) << 16) |
                            (quint32(p[at + 2]) << 8) | quint32(p[at + 3]);
        // Summed in 64 bits, so a huge length cannot wrap round and pass.
        if (len > 0x7FFFFFFFu || at + 12 + qint64(len) > size) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
        at += 12 + qint64(len);
    }
    return false;
}

// error must point to a string; it is written only on failure.
QImage LoadChart(const QByteArray& bytes, QString* error)
{
    if (!PngChunksFit(bytes)) {
        *error = QStringLiteral("not a whole PNG file");
        return QImage();
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage img = reader.read();
    if (img.isNull()) *error = reader.errorString();
    return img;
}

namespace
{
bool PassesBound(int size, float factor, double* v)
{
    *v = std::floor(static_cast<double>(size) * static_cast<double>(factor));
    // The second test lets an oversized side shrink: 30000 at 0.8 becomes 24000, while 14000 at
    // 1.2 would be 16800 and is refused.
    return *v > kMaxSide && *v > size;
}
} // namespace

int ResizeSide(int size, float factor)
{
    double v = 0;
    return PassesBound(size, factor, &v) ? size : static_cast<int>(v);
}

QSize ResizeBoth(const QSize& size, float factor)
{
    double w = 0, h = 0;
    // 14000 x 100 at 1.2 stays as it is, though ResizeSide alone would take the height to 120.
    if (PassesBound(size.width(), factor, &w) || PassesBound(size.height(), factor, &h))
        return size;
    return {static_cast<int>(w), static_cast<int>(h)};
}

int ScaleSide(int size, const QByteArray& scaleText)
{
    const double v = std::floor(Text8::StrToFloat(scaleText) * size);
    // Keep absurd hand-written scales inside what a widget can be.
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kMaxSide)));
}

namespace
{
// Maps each pixel of the picture, drawn over white, through px into a 32-bit
// RGB image of the same size, in one pass.
template <typename Pixel> QImage OverWhiteMap(const QImage& picture, Pixel px)
{
    QImage src = picture;
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32)
        src = src.convertToFormat(QImage::Format_ARGB32);
    // The top byte of RGB32 is not alpha, so it must not be blended by.
    const bool opaque = src.format() == QImage::Format_RGB32;
    QImage out(src.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(picture.devicePixelRatio()); // drawn for the same screen
    const int w = src.width();
    const int h = src.height();
    const qsizetype srcStride = src.bytesPerLine();
    const qsizetype outStride = out.bytesPerLine();
    const uchar* srcBits = src.constBits();
    uchar* outBits = out.bits(); // detach once, not per line
    for (int y = 0; y < h; ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(srcBits + y * srcStride);
        QRgb* d = reinterpret_cast<QRgb*>(outBits + y * outStride);
        for (int x = 0; x < w; ++x) {
            QRgb p = s[x];
            const unsigned a = qAlpha(p);
            if (!opaque && a != 255u) {
                // non-premultiplied colour over white: c*a/255 + 255 - a
                const unsigned inv = 255u - a;
                // Cannot exceed 255, so no channel spills into the next: 100 at alpha 128 gives 50
                // + 127 = 177.
                const unsigned r = (qRed(p) * a + 127u) / 255u + inv;
                const unsigned g = (qGreen(p) * a + 127u) / 255u + inv;
                const unsigned b = (qBlue(p) * a + 127u) / 255u + inv;
                p = (r << 16) | (g << 8) | b;
            }
            // A blended pixel arrives with a zero top byte; px has to set it to 0xFF.
            d[x] = px(p);
        }
    }
    return out;
}
} // namespace

QImage ToMonochrome(const QImage& picture)
{
    return OverWhiteMap(picture, [](QRgb p) {
        const unsigned sum = qRed(p) + qGreen(p) + qBlue(p);
        return sum >= 383u ? 0xFFFFFFFFu : 0xFF000000u;
    });
}

int AlphaFor(const QByteArray& factorText)
{
    const double a = std::floor(Text8::StrToFloat(factorText) * 255.0);
    // "0.5" gives 127, "2" gives 255.
    return static_cast<int>(std::clamp(a, 0.0, 255.0));
}

QImage ApplyTransparency(const QImage& picture, int alpha)
{
    const unsigned a = static_cast<unsigned>(std::clamp(alpha, 0, 255));
    // Per channel: (A*a + 255*(255-a)) / 255, rounded; a table keeps the
    // loop to lookups.
    unsigned char lut[256];
    // At alpha 127 black becomes 128; 0 turns everything white and 255 changes nothing.
    for (unsigned v = 0; v < 256; ++v)
        lut[v] = static_cast<unsigned char>((v * a + 255u * (255u - a) + 127u) / 255u);
    return OverWhiteMap(picture, [&lut](QRgb p) {
        return 0xFF000000u | (static_cast<QRgb>(lut[qRed(p)]) << 16) |
               (static_cast<QRgb>(lut[qGreen(p)]) << 8) | lut[qBlue(p)];
    });
}
} // namespace Chart
