/*
 * Carries out the board's box and clipper calls on Qt widgets. Box positions and outer sizes go
 * from widget pixels into the window's current unit and back through the platform conversions. Cut
 * cells travel back to the board wrapped as CellPicture, so only this file handles them as
 * QPixmaps.
 */
#include "boardsurface.h"

#include <QPixmap>

namespace {

// The board sees only board::Picture; setPicture() reaches the pixmap inside again.
struct CellPicture : board::Picture
{
    explicit CellPicture(QPixmap p) : pixmap(std::move(p)) {}
    QPixmap pixmap;
};

} // namespace

BoardSurface::BoardSurface(const std::array<widgets::PieceBox *, board::PieceCount> &boxes,
                           picture::PictureClip &clipper)
    : boxes_(boxes), clipper_(clipper)
{
}

float BoardSurface::inWindowUnit(int pixels) const
{
    return static_cast<float>(platform::fromPixels(pixels, windowMode_));
}

int BoardSurface::toPixels(float value) const
{
    return platform::toWholePixels(value, windowMode_);
}

void BoardSurface::setBoxScaleMode(int box, platform::ScaleMode mode)
{
    boxes_[box]->setScaleMode(mode);
}

float BoardSurface::left(int box) const
{
    return inWindowUnit(boxes_[box]->x());
}

float BoardSurface::top(int box) const
{
    return inWindowUnit(boxes_[box]->y());
}

void BoardSurface::setLeft(int box, float left)
{
    // Only the x position is converted; the box keeps its current pixel y as it is, without a
    // round trip through the window unit.
    boxes_[box]->move(toPixels(left), boxes_[box]->y());
}

void BoardSurface::setTop(int box, float top)
{
    boxes_[box]->move(boxes_[box]->x(), toPixels(top));
}

void BoardSurface::moveTo(int box, float left, float top)
{
    boxes_[box]->move(toPixels(left), toPixels(top));
}

float BoardSurface::outerWidth(int box) const
{
    return inWindowUnit(boxes_[box]->width());
}

float BoardSurface::outerHeight(int box) const
{
    return inWindowUnit(boxes_[box]->height());
}

// Passed on as the box reports it, without the window-unit conversion that outer sizes and
// positions get.
float BoardSurface::innerWidth(int box) const
{
    return static_cast<float>(boxes_[box]->innerWidth());
}

float BoardSurface::innerHeight(int box) const
{
    return static_cast<float>(boxes_[box]->innerHeight());
}

void BoardSurface::setPicture(int box, board::PicturePtr picture)
{
    // A null pointer, or a picture not made by graphicCell(), leaves the cast null, and the box is
    // given an empty pixmap.
    const auto *cell = dynamic_cast<const CellPicture *>(picture.get());
    boxes_[box]->setPicture(cell ? cell->pixmap : QPixmap());
}

void BoardSurface::setCellWidth(std::int16_t pixels)
{
    clipper_.setCellWidth(pixels);
}

void BoardSurface::setCellHeight(std::int16_t pixels)
{
    clipper_.setCellHeight(pixels);
}

board::PicturePtr BoardSurface::graphicCell(std::int16_t cell)
{
    // Cells are cut at the screen's density so that pieces stay sharp on high-DPI screens.
    clipper_.setDevicePixelRatio(boxes_[0]->devicePixelRatioF());
    return std::make_shared<CellPicture>(QPixmap::fromImage(clipper_.graphicCell(cell)));
}
