#pragma once
// Text work of a quote request that needs no widget and no network: the page
// address, the stock name and chart address cut out of a page, the code taken
// from the code box, and the figures' captions and colour rule.
#include <QByteArray>
#include <QString>

namespace Quote
{
// 0 stock code, 1 Shanghai composite, 2 Shenzhen component; anything else is 0.
using QueryKind = qint32;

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

struct Field {
    const char* id;
    int label;
    const char* caption; // UTF-8
    const char* suffix;  // UTF-8
};
// The fourteen fields in the order they are read.
extern const Field kFields[14];
} // namespace Quote
