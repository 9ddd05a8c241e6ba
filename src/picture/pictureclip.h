#pragma once

#include "grid.h"

#include <QImage>
#include <QRect>

namespace picture {

// Holds one picture and hands it out as a grid of cells, each scaled to the cell size.
class PictureClip
{
public:
    void setPicture(const QImage &picture) { picture_ = picture; }
    const QImage &picture() const { return picture_; }

    // Cell size in logical pixels.
    void setCellWidth(int pixels) { cellWidth_ = pixels; }
    void setCellHeight(int pixels) { cellHeight_ = pixels; }

    // Cells are rendered at this many device pixels per logical pixel, for sharp high-DPI pieces.
    void setDevicePixelRatio(qreal ratio) { devicePixelRatio_ = ratio; }

    // Cell k covers column k mod 3 and row k div 3; throws if there is no picture,
    // no cell size, or k is outside the grid.
    QImage graphicCell(int cell) const;

    // The part of the picture that cell k covers. Edges fall at floor(i * size / 3), so
    // no source pixel is lost or shared when the size does not divide by 3.
    static QRect sourceRect(QSize pictureSize, int cell);

private:
    QImage picture_;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    qreal devicePixelRatio_ = 1.0;
};

} // namespace picture
