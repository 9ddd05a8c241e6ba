#pragma once

#include "grid.h"
#include "reason.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <cmath>

// The sizes a picture may have, and the size it is brought down to for the screen: the game
// and its decoding helper follow the same rules.
namespace picture {

// The smallest picture that can still be cut into the grid.
inline constexpr int MinimumSide = GridSide;
// Larger claims are refused from the header alone, before any pixel is decoded.
inline constexpr qint64 MaximumPixels = 200'000'000;
// A picture is never handed on larger than this many times 'needed' in either direction:
// the board and the preview stretch it anyway, and a strip a million pixels long would
// otherwise stay a million pixels long.
inline constexpr int MaximumOversize = 2;

// Whether a picture of this size may be decoded at all: Reason::Picture, TooSmall or TooLarge.
Reason sizeReason(qint64 width, qint64 height);

// The smallest size of the picture's aspect that covers 'needed' in both directions, never
// larger than 'full'.
QSize coveringSize(QSize full, QSize needed);
// The largest picture handed on for 'needed'.
QSize largestResult(QSize needed);
// The size a picture of 'size' is brought down to for 'needed'; an empty 'needed' keeps it.
QSize broughtDownSize(QSize size, QSize needed);
// 'picture' brought down to broughtDownSize().
QImage bringDown(const QImage &picture, QSize needed);

// A size in logical pixels as whole device pixels at 'ratio', rounded up: a picture made at
// this size is never short of a pixel on the screen.
inline QSize toDevicePixels(QSizeF logical, double ratio)
{
    return QSize(static_cast<int>(std::ceil(logical.width() * ratio)),
                 static_cast<int>(std::ceil(logical.height() * ratio)));
}

} // namespace picture
