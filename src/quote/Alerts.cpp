/*
 * Turns a code's alert text into an upper and a lower level and back, prints a level for display,
 * and tracks for a watch whether each level may fire. See fires when a price reaches an armed
 * level and disarms it; a later price far enough back arms it again.
 */
#include "quote/Alerts.h"

#include "board/Board.h"

#include <QList>
#include <QTime>

#include <cmath>

namespace Alerts
{
namespace
{
std::optional<double> Level(const QByteArray& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0) return std::nullopt;
    return v;
}
QByteArray Number(double v)
{
    return QByteArray::number(v, 'g', 10);
}
} // namespace

std::optional<Levels> Parse(const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(',');
    if (parts.size() != 2) return std::nullopt;
    Levels l{Level(parts[0]), Level(parts[1])};
    if (!l.upper && !l.lower) return std::nullopt;
    return l;
}

QByteArray Format(const Levels& l)
{
    return (l.upper ? Number(*l.upper) : QByteArray()) + ',' +
           (l.lower ? Number(*l.lower) : QByteArray());
}

QString LevelText(const QByteArray& code, double level)
{
    const auto s = Board::Read(code);
    const QString fixed = QString::number(level, 'f', s ? Board::Decimals(*s) : 2);
    // The fixed form is kept only if it reads back as the same number: 1.234 at two decimals gives
    // 1.23, so "1.234" is shown.
    return fixed.toDouble() == level ? fixed : QString::number(level, 'g', 10);
}

bool Watch::See(double price, const QDateTime& beijing)
{
    if (!(price > 0) || !std::isfinite(price) || beijing.time() < QTime(9, 30)) return false;
    bool fired = false;
    // An upper level of 1400 fires at 1400 or more, then arms again below 1393, so small moves
    // around it stay quiet.
    if (levels_.upper) {
        if (upperArmed_ && price >= *levels_.upper) {
            upperArmed_ = false;
            fired = true;
        } else if (!upperArmed_ && price < *levels_.upper * (1 - kRearm)) {
            upperArmed_ = true;
        }
    }
    if (levels_.lower) {
        if (lowerArmed_ && price <= *levels_.lower) {
            lowerArmed_ = false;
            fired = true;
        } else if (!lowerArmed_ && price > *levels_.lower * (1 + kRearm)) {
            lowerArmed_ = true;
        }
    }
    return fired;
}
} // namespace Alerts
