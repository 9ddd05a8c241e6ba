/*
 * Cuts the held picture into GridSide by GridSide cells and scales one cell to the set cell size
 * at the set device pixel ratio; sourceRect gives each cell's share of the picture, and
 * graphicCell copies and scales it.
 */
#include "pictureclip.h"

#include "sizes.h"

#include <cmath>
#include <stdexcept>

namespace picture {

namespace {

int edge(int index, int size, int parts)
{
    // Widened to 64 bits so that index times size cannot overflow; for a width of 10, the edges
    // fall at 0, 3, 6 and 10, giving cells 3, 3 and 4 wide.
    return static_cast<int>(static_cast<long long>(index) * size / parts);
}

} // namespace

QRect PictureClip::sourceRect(QSize pictureSize, int cell)
{
    const int col = cell % GridSide;
    const int row = cell / GridSide;
    const int left = edge(col, pictureSize.width(), GridSide);
    const int top = edge(row, pictureSize.height(), GridSide);
    return QRect(left, top,
                 edge(col + 1, pictureSize.width(), GridSide) - left,
                 edge(row + 1, pictureSize.height(), GridSide) - top);
}

QImage PictureClip::graphicCell(int cell) const
{
    if (picture_.isNull())
        throw std::runtime_error("the picture clipper holds no picture");
    if (cell < 0 || cell >= GridSide * GridSide)
        throw std::out_of_range("picture cell index out of range");
    if (cellWidth_ <= 0 || cellHeight_ <= 0)
        throw std::runtime_error("the picture clipper has no cell size");

    const QRect source = sourceRect(picture_.size(), cell);
    if (source.isEmpty())
        throw std::runtime_error("the picture is too small to cut into cells");

    const QSize target = toDevicePixels(QSizeF(cellWidth_, cellHeight_), devicePixelRatio_);
    QImage result = picture_.copy(source);
    if (result.size() != target)
        result = result.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(devicePixelRatio_);
    return result;
}

} // namespace picture
