/*
 * Serves as both the box array and the picture cutter the board works through, keeping every
 * position in pixels and converting it by the window's unit on each read and write. Inner sizes
 * are converted by each box's own unit instead. Selected calls are logged in order in 'calls', and
 * graphicCell() can be made to throw so that a failing cut can be tested.
 */
#pragma once

#include "board/boardmodel.h"
#include "board/pieceboxes.h"

#include <QPointF>
#include <QStringList>

#include <array>

// Eight boxes in memory, measured in pixels, standing at the designed layout; the window's
// unit scales what the board reads and writes. Records every call so that order can be checked.
class FakeBoxes : public board::PieceBoxes, public board::Clipper
{
public:
    // Carries its cell number so setPicture() can record which cell each box received;
    // setPicture() casts without checking, so it must only get pictures made by graphicCell().
    struct CellPicture : board::Picture
    {
        explicit CellPicture(int c) : cell(c) {}
        int cell;
    };

    // Any unit other than twips is read as pixels, a factor of 1.
    static constexpr double TwipsPerPixel = 15.0;
    // In pixels: the outer 80 by 67 is the grid's pitch, and the inner 76 by 63 is the outer size
    // less a 2-pixel frame on each side.
    double outerW = 80, outerH = 67, innerW = 76, innerH = 63;
    std::array<QPointF, 8> position{};
    // -1 until setPicture() gives the box a cell.
    std::array<int, 8> pictureCell{};
    std::array<platform::ScaleMode, 8> boxMode{};
    platform::ScaleMode windowMode = platform::ScaleMode::Twips;
    int cellWidth = 0, cellHeight = 0;
    bool hasPicture = true;
    int moves = 0;
    mutable QStringList calls;
    // When set, moveTo() notes the hole it saw, to show the box moves before the state changes.
    const board::BoardModel *watched = nullptr;
    // Stays (-1, -1) until moveTo() runs with 'watched' set.
    QPoint holeSeenAtMove{-1, -1};

    FakeBoxes()
    {
        const double tops[] = {0, 67, 134};
        for (int k = 0; k < 8; ++k) {
            // Box k stands at column k % 3 and row k / 3; box 5, for example, starts at (160, 67)
            // pixels.
            position[k] = QPointF(80.0 * (k % 3), tops[k / 3]);
            pictureCell[k] = -1;
            boxMode[k] = platform::ScaleMode::Twips;
        }
    }

    // In twips, box 1's left edge of 80 pixels reads as 1200.
    double scale() const { return windowMode == platform::ScaleMode::Twips ? TwipsPerPixel : 1.0; }
    double boxScale(int k) const { return boxMode[k] == platform::ScaleMode::Twips ? TwipsPerPixel : 1.0; }

    void setWindowScaleMode(platform::ScaleMode m) override
    {
        windowMode = m;
        calls << QStringLiteral("windowMode %1").arg(int(m));
    }
    void setBoxScaleMode(int box, platform::ScaleMode m) override { boxMode[box] = m; }
    float left(int box) const override { return float(position[box].x() * scale()); }
    float top(int box) const override { return float(position[box].y() * scale()); }
    // Dividing by the window's factor keeps the stored value in pixels: setLeft(1200) in twips
    // stores 80.
    void setLeft(int box, float v) override { position[box].setX(v / scale()); }
    void setTop(int box, float v) override { position[box].setY(v / scale()); }
    void moveTo(int box, float l, float t) override
    {
        if (watched)
            holeSeenAtMove = QPoint(watched->HoleCol, watched->HoleRow);
        position[box] = QPointF(l / scale(), t / scale());
        ++moves;
        calls << QStringLiteral("move %1").arg(box);
    }
    // Boxes other than box 0 report a different size: the board must only ever use box 0's.
    float outerWidth(int box) const override { return float((box == 0 ? outerW : outerW + 5) * scale()); }
    float outerHeight(int box) const override { return float((box == 0 ? outerH : outerH + 5) * scale()); }
    float innerWidth(int box) const override
    {
        // Logged from a const method, hence the mutable list; the board's reads of inner size show
        // up in the call order.
        calls << QStringLiteral("innerWidth %1").arg(box);
        return float((box == 0 ? innerW : innerW + 5) * boxScale(box));
    }
    float innerHeight(int box) const override
    {
        calls << QStringLiteral("innerHeight %1").arg(box);
        return float((box == 0 ? innerH : innerH + 5) * boxScale(box));
    }
    void setPicture(int box, board::PicturePtr p) override
    {
        pictureCell[box] = static_cast<const CellPicture &>(*p).cell;
    }

    void setCellWidth(std::int16_t px) override
    {
        cellWidth = px;
        calls << QStringLiteral("cellWidth %1").arg(px);
    }
    void setCellHeight(std::int16_t px) override
    {
        cellHeight = px;
        calls << QStringLiteral("cellHeight %1").arg(px);
    }
    board::PicturePtr graphicCell(std::int16_t cell) override
    {
        if (!hasPicture)
            throw std::runtime_error("no picture");
        calls << QStringLiteral("cell %1").arg(cell);
        return std::make_shared<CellPicture>(cell);
    }
};
