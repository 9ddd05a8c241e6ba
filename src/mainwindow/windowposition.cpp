/*
 * Converts window positions between stored twips text and pixels, and decides whether a restored
 * position is reachable and whether the window system reports positions at all.
 */
#include "windowposition.h"

#include "platform/units.h"
#include "platform/windowsystem.h"

#include <cmath>
#include <limits>

namespace windowposition {

namespace {
// A title bar is at least this tall on any desktop we know.
constexpr int TitleBarHeight = 20;
// The largest 16-bit coordinate: a parsed value whose pixel equivalent exceeds it in either
// direction is refused.
constexpr int MaximumCoordinate = std::numeric_limits<qint16>::max();
} // namespace

std::optional<float> parseTwips(const QString &text)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (std::fabs(platform::toPixels(value, platform::ScaleMode::Twips)) > MaximumCoordinate)
        return std::nullopt;
    return value;
}

QString formatTwips(float twips)
{
    // Whole numbers print without a decimal point, so 1000.0 gives 1000; others keep nine
    // significant digits, enough to read the same float back.
    if (twips == std::trunc(twips))
        return QString::number(static_cast<qint64>(twips));
    return QString::number(twips, 'g', 9);
}

QPoint reachable(QPoint topLeft, int outerWidth, const QList<QRect> &screens, QRect primary)
{
    const QRect titleBar(topLeft, QSize(outerWidth, TitleBarHeight));
    for (const QRect &screen : screens) {
        if (screen.intersects(titleBar))
            return topLeft;
    }
    const int offset = platform::twipsToPixels(DefaultTwips);
    return primary.topLeft() + QPoint(offset, offset);
}

bool positionKnown(const QString &platformName)
{
    return !platform::isWayland(platformName);
}

} // namespace windowposition
