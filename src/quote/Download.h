#pragma once
// Blocking download of a chart image into a file. The caller's handlers do
// not run meanwhile: the wait excludes user input.
#include <QByteArray>
#include <QString>

class QNetworkAccessManager;

namespace Download
{
inline constexpr qint64 kMaxChartBytes = 16 * 1024 * 1024;
// True when the transfer succeeded and the file was written. Only http and
// https addresses are fetched.
bool ToFile(QNetworkAccessManager& nam, const QByteArray& url, const QString& path,
            int timeoutMs = 30000, qint64 maxBytes = kMaxChartBytes);
} // namespace Download
