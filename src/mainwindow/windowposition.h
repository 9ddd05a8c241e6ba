#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace windowposition {

inline constexpr float DefaultTwips = 1000.0f;

// A stored edge in twips, or nullopt when it is not a finite number that a window
// coordinate can hold (X11 positions are 16-bit).
std::optional<float> parseTwips(const QString &text);

// Decimal text of a position; whole values without a decimal point.
QString formatTwips(float twips);

// Where a window of the given outer width belongs when its top-left corner is asked to stand at
// 'topLeft': there, if any part of its title bar would be on some screen; otherwise at the
// default offset on the primary screen.
QPoint reachable(QPoint topLeft, int outerWidth, const QList<QRect> &screens, QRect primary);

// Whether the window system named 'platformName' (Qt's name for it) tells a program where its
// window stands. Wayland does not: what it reports is always the origin, and storing that would
// overwrite a position the player left on X11.
bool positionKnown(const QString &platformName);

} // namespace windowposition
