#pragma once
// Chart picture rules that need no widget: sizing steps and the two renderings.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace Chart
{
// A PNG whose chunks all fit in the file and that ends with IEND. The
// decoder trusts declared chunk lengths: a few hundred bytes that claim a
// huge text chunk cost it seconds and gigabytes before it gives up.
bool PngChunksFit(const QByteArray& bytes);
// The chart file as an image: null unless it is a whole PNG that decodes.
QImage LoadChart(const QByteArray& bytes, QString* error);

// Single-precision factors; their exact values take part in the products.
inline constexpr float kEnlarge = 1.2f;
inline constexpr float kReduce = 0.8f;
// Enlarging stops growing a side that would pass this many pixels.
inline constexpr int kMaxSide = 16384;

// floor(size * factor) in double precision; a side that would pass kMaxSide
// keeps its size.
int ResizeSide(int size, float factor);
// Both sides by ResizeSide; when either would pass kMaxSide, neither
// changes, so the picture keeps its proportions.
QSize ResizeBoth(const QSize& size, float factor);
// floor(parsed scale * size); throws EError when scaleText is not a number.
int ScaleSide(int size, const QByteArray& scaleText);

// Drawn over white; white where r+g+b >= 383, black below.
QImage ToMonochrome(const QImage& picture);
// Constant alpha: floor(factor*255) clamped to 0..255. Throws EError
// "'%s' is not a valid floating point value".
int AlphaFor(const QByteArray& factorText);
// The picture drawn over white, then blended at alpha onto white.
QImage ApplyTransparency(const QImage& picture, int alpha);
} // namespace Chart
