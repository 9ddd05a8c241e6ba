#pragma once

#include <QRect>
#include <QSizeF>

#include <cmath>
#include <cstdint>

namespace platform {

// The layout is designed in twips; a logical pixel is 15 of them (a 96-dpi screen).
inline constexpr int TwipsPerPixel = 15;

// The numbers are the designed program's scale-mode codes; nothing stores them.
enum class ScaleMode { Twips = 1, Pixels = 3 };

// A length in the given unit, as logical pixels (possibly fractional).
constexpr double toPixels(double value, ScaleMode mode)
{
    return mode == ScaleMode::Twips ? value / TwipsPerPixel : value;
}

// A length in logical pixels, expressed in the given unit.
constexpr double fromPixels(double pixels, ScaleMode mode)
{
    return mode == ScaleMode::Twips ? pixels * TwipsPerPixel : pixels;
}

// Widgets sit on whole pixels: a fractional length goes to the nearest one.
inline int toWholePixels(double value, ScaleMode mode)
{
    return static_cast<int>(std::lround(toPixels(value, mode)));
}

inline int twipsToPixels(double twips)
{
    return toWholePixels(twips, ScaleMode::Twips);
}

// A designed rectangle in twips, as whole logical pixels.
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace platform
