#include "sizes.h"

#include <algorithm>

namespace picture {

Reason sizeReason(qint64 width, qint64 height)
{
    if (width < MinimumSide || height < MinimumSide)
        return Reason::TooSmall;
    if (width * height > MaximumPixels)
        return Reason::TooLarge;
    return Reason::Picture;
}

QSize coveringSize(QSize full, QSize needed)
{
    const double factor = std::max(double(needed.width()) / full.width(),
                                   double(needed.height()) / full.height());
    return QSize(std::clamp(int(std::ceil(full.width() * factor)), 1, full.width()),
                 std::clamp(int(std::ceil(full.height() * factor)), 1, full.height()));
}

QSize largestResult(QSize needed)
{
    return QSize(std::max(MinimumSide, needed.width() * MaximumOversize),
                 std::max(MinimumSide, needed.height() * MaximumOversize));
}

QSize broughtDownSize(QSize size, QSize needed)
{
    // Decoders that cannot scale (BMP, GIF) give the whole picture: bring a large one down to
    // what the screen needs once, instead of in every cell and every repaint of the preview.
    // One less than twice the size each way is cheaper to cut as it is.
    if (!needed.isValid() || needed.isEmpty() || size.isEmpty())
        return size;
    const QSize largest = largestResult(needed);
    const QSize target = coveringSize(size, needed).boundedTo(largest);
    const bool oversized = size.width() > largest.width() || size.height() > largest.height();
    if (oversized || qint64(target.width()) * target.height() * 4 < qint64(size.width()) * size.height())
        return target;
    return size;
}

QImage bringDown(const QImage &picture, QSize needed)
{
    const QSize size = broughtDownSize(picture.size(), needed);
    if (size == picture.size())
        return picture;
    // Qt scales 1-bit and palette pictures into their own format, dithering the colours into
    // noise: they become true colour first.
    if (picture.depth() <= 8) {
        const QImage::Format full = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        return picture.convertToFormat(full).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace picture
