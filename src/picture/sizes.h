#pragma once

#include <QSize>
#include <QSizeF>

#include <cmath>

namespace picture {

// A size in logical pixels as whole device pixels at 'ratio', rounded up: a picture made at
// this size is never short of a pixel on the screen.
inline QSize toDevicePixels(QSizeF logical, double ratio)
{
    return QSize(static_cast<int>(std::ceil(logical.width() * ratio)),
                 static_cast<int>(std::ceil(logical.height() * ratio)));
}

} // namespace picture
