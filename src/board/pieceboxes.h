#pragma once

#include "platform/units.h"

#include <cstdint>
#include <memory>

namespace board {

// A picture as the window side holds it; the board only passes it on.
class Picture
{
public:
    virtual ~Picture() = default;
};
using PicturePtr = std::shared_ptr<const Picture>;

// The window side of the board: the eight piece boxes and the unit they are measured in.
// Positions and outer sizes are in the window's current unit; inner sizes in the box's own.
class PieceBoxes
{
public:
    virtual ~PieceBoxes() = default;

    virtual void setWindowScaleMode(platform::ScaleMode mode) = 0;
    virtual void setBoxScaleMode(int box, platform::ScaleMode mode) = 0;

    virtual float left(int box) const = 0;
    virtual float top(int box) const = 0;
    virtual void setLeft(int box, float left) = 0;
    virtual void setTop(int box, float top) = 0;
    // Moves the box's top-left corner; its size stays.
    virtual void moveTo(int box, float left, float top) = 0;

    virtual float outerWidth(int box) const = 0;
    virtual float outerHeight(int box) const = 0;
    virtual float innerWidth(int box) const = 0;
    virtual float innerHeight(int box) const = 0;

    virtual void setPicture(int box, PicturePtr picture) = 0;
};

// Cuts the current picture into a 3 x 3 grid of cells.
class Clipper
{
public:
    virtual ~Clipper() = default;

    // In pixels; both are set before the first cell is taken.
    virtual void setCellWidth(std::int16_t pixels) = 0;
    virtual void setCellHeight(std::int16_t pixels) = 0;
    // Throws when there is no picture to cut.
    virtual PicturePtr graphicCell(std::int16_t cell) = 0;
};

} // namespace board
