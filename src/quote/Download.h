#pragma once
// Blocking download of a chart image into a file. The caller's handlers do
// not run meanwhile: the wait excludes user input, which is delivered when
// the download ends.
#include <QByteArray>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace Download
{
inline constexpr qint64 kMaxChartBytes = 16 * 1024 * 1024;

struct Limits {
    int totalMs = 30000;              // the whole transfer, however the bytes trickle
    qint64 maxBytes = kMaxChartBytes; // counted as they arrive, after decompression
    std::function<bool()> cancelled;  // checked while waiting; true ends the transfer
};

// True when the transfer succeeded and the file was written whole; on any
// failure the file is left as it was. Only http and https are fetched.
bool ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path,
            const Limits& limits = {});
} // namespace Download
