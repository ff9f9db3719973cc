#pragma once
// Text work of a quote request that needs no widget and no network: the page
// address, the stock name and chart address cut out of a page, the code taken
// from the code box, and the figures' captions and colour rule.
#include <QByteArray>
#include <QString>

namespace Quote
{
// What a request asks for: a stock by its code, or one of the two indexes.
enum class QueryKind : qint32 { Stock = 0, ShanghaiIndex = 1, ShenzhenIndex = 2 };

// "http://" + host + path. The code is percent-encoded where it enters the
// address so that "/", "?", "#" or blanks cannot change what is asked for.
QByteArray PageAddress(const QByteArray& host, const QByteArray& code, QueryKind kind);
// What CurCode becomes for a request.
QByteArray CurCodeFor(const QByteArray& code, QueryKind kind);

QByteArray ExtractStockName(const QByteArray& html);
// r is the random fraction, 0 <= r < 1; the chart hosts are lower case.
QByteArray ExtractChartUrl(const QByteArray& html, bool isKLine, const QByteArray& intradayHost,
                           const QByteArray& klineHost, float r);
// A fresh fraction from a generator reseeded from the clock.
float RandomFraction();

// The code in the box text: trimmed; before " |" when it holds a bar.
QByteArray CodeFromBox(const QByteArray& boxText);

// Lab0's text: what follows the first "-", or the whole text without one.
QByteArray TopLineText(const QByteArray& itaf);
// Colour rule of the change: true for green (below zero), false for red.
// Throws EError when the change is not a number.
bool ChangeIsNegative(const QByteArray& itab);

// How a field's text is shown.
enum class FieldRole {
    Figure,       // caption + text + suffix
    TopLine,      // TopLineText of the text alone
    ColourSource, // a figure whose sign colours the labels in kColouredLabels
};
struct Field {
    const char* id;
    int label;
    FieldRole role;
    const char* caption; // UTF-8
    const char* suffix;  // UTF-8
};
// The fourteen fields in the order they are read.
extern const Field kFields[14];
// The labels that turn green or red with the colour source's sign.
inline constexpr int kColouredLabels[] = {1, 2, 3};
} // namespace Quote
