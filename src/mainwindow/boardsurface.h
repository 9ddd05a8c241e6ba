/*
 * Lets one object stand for both the board's boxes and its clipper, so the board reaches the same
 * widgets through two interfaces. Box positions and outer sizes cross in the unit set by
 * setWindowScaleMode(), which starts as twips. Box indices run from 0 to PieceCount - 1.
 */
#pragma once

#include "board/boardmodel.h"
#include "board/pieceboxes.h"
#include "picture/pictureclip.h"
#include "widgets/piecebox.h"

#include <array>

// The window's side of the board: the eight piece boxes and the clipper, measured in the
// window's current unit.
class BoardSurface : public board::PieceBoxes, public board::Clipper
{
public:
    BoardSurface(const std::array<widgets::PieceBox *, board::PieceCount> &boxes, picture::PictureClip &clipper);

    platform::ScaleMode windowScaleMode() const { return windowMode_; }

    // Changes only how later coordinates convert; boxes already placed do not move.
    void setWindowScaleMode(platform::ScaleMode mode) override { windowMode_ = mode; }
    void setBoxScaleMode(int box, platform::ScaleMode mode) override;
    float left(int box) const override;
    float top(int box) const override;
    void setLeft(int box, float left) override;
    void setTop(int box, float top) override;
    void moveTo(int box, float left, float top) override;
    float outerWidth(int box) const override;
    float outerHeight(int box) const override;
    float innerWidth(int box) const override;
    float innerHeight(int box) const override;
    void setPicture(int box, board::PicturePtr picture) override;

    void setCellWidth(std::int16_t pixels) override;
    void setCellHeight(std::int16_t pixels) override;
    board::PicturePtr graphicCell(std::int16_t cell) override;

private:
    float inWindowUnit(int pixels) const;
    int toPixels(float value) const;

    // Held by reference, so entries the window writes into its array later are seen here;
    // graphicCell() reads box 0, which must exist by then.
    const std::array<widgets::PieceBox *, board::PieceCount> &boxes_; // the window fills it in after construction
    picture::PictureClip &clipper_;
    platform::ScaleMode windowMode_ = platform::ScaleMode::Twips;
};
