#pragma once
// Blocking download of a chart image into a file. The wait handles every
// event, so the window stays responsive (hot keys, menus, the close box);
// the caller keeps its own commands out meanwhile and says when to stop.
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

enum class Result {
    Ok,         // the transfer succeeded and the file was written whole
    Failed,     // anything else; the file is left as it was
    NetworkDown // the same, and the network is why (see Net::SaysNetworkDown)
};
// Only http and https are fetched.
Result ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path,
              const Limits& limits = {});
} // namespace Download
