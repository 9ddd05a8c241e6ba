/*
 * Moves pieces in the model and their boxes together, reaching the window only through the
 * PieceBoxes and Clipper interfaces. CaptureHome must run while the window still works in twips,
 * before CutPieces switches everything to pixels; ResetLayout switches back to twips to put the
 * boxes home. Shuffle is a random walk of TryMove calls, so it only ever makes legal slides.
 */
#include "puzzleboard.h"

#include "platform/randomsource.h"

#include <cassert>
#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace board {

using platform::ScaleMode;

std::int16_t toInt16Rounded(double value)
{
    // nearbyint follows the default rounding mode, round-half-to-even.
    const double rounded = std::nearbyint(value);
    // The negated test also refuses NaN, for which both comparisons are false.
    if (!(rounded >= std::numeric_limits<std::int16_t>::min()
          && rounded <= std::numeric_limits<std::int16_t>::max()))
        throw std::range_error("value does not fit in 16 bits");
    return static_cast<std::int16_t>(rounded);
}

PuzzleBoard::PuzzleBoard(PieceBoxes &boxes, Clipper &clipper)
    : boxes_(boxes), clipper_(clipper)
{
}

void PuzzleBoard::TryMove(std::int16_t k)
{
    auto &col = Model.PieceCol[k];
    auto &row = Model.PieceRow[k];
    const bool besideInRow = row == Model.HoleRow && (col == Model.HoleCol - 1 || col == Model.HoleCol + 1);
    const bool besideInColumn = col == Model.HoleCol && (row == Model.HoleRow - 1 || row == Model.HoleRow + 1);
    if (!besideInRow && !besideInColumn)
        return;

    // Box 0 stands for all eight boxes, which share one size.
    const float width = boxes_.outerWidth(0);
    const float height = boxes_.outerHeight(0);
    // The box goes to the hole's cell times the box size: with the hole at (2, 1) it lands at
    // (2·width, height), in the window's current unit.
    boxes_.moveTo(k, width * Model.HoleCol, height * Model.HoleRow);

    const std::int16_t oldCol = col;
    col = Model.HoleCol;
    Model.HoleCol = oldCol;
    const std::int16_t oldRow = row;
    row = Model.HoleRow;
    Model.HoleRow = oldRow;
}

void PuzzleBoard::CaptureHome()
{
    for (int k = 0; k < PieceCount; ++k) {
        HomeLeft[k] = boxes_.left(k);
        // Left is kept as a float, while top is rounded to 16 bits and throws if it does not fit.
        HomeTop[k] = toInt16Rounded(boxes_.top(k));
    }
}

void PuzzleBoard::ResetLayout()
{
    boxes_.setWindowScaleMode(ScaleMode::Twips);
    for (int k = 0; k < PieceCount; ++k)
        boxes_.setBoxScaleMode(k, ScaleMode::Twips);
    for (int k = 0; k < PieceCount; ++k) {
        boxes_.setLeft(k, HomeLeft[k]);
        boxes_.setTop(k, HomeTop[k]);
    }
    Model.HoleCol = SolvedHoleCol;
    Model.HoleRow = SolvedHoleRow;
}

void PuzzleBoard::CutPieces()
{
    boxes_.setWindowScaleMode(ScaleMode::Pixels);
    for (int k = 0; k < PieceCount; ++k)
        boxes_.setBoxScaleMode(k, ScaleMode::Pixels);
    // Read after the switch to pixels, so the clipper gets its cell size in pixels.
    clipper_.setCellWidth(toInt16Rounded(boxes_.innerWidth(0)));
    clipper_.setCellHeight(toInt16Rounded(boxes_.innerHeight(0)));
    for (int k = 0; k < PieceCount; ++k) {
        boxes_.setPicture(k, clipper_.graphicCell(static_cast<std::int16_t>(k)));
        Model.PieceCol[k] = static_cast<std::int16_t>(k % GridSide);
        Model.PieceRow[k] = static_cast<std::int16_t>(k / GridSide);
    }
}

void PuzzleBoard::Shuffle(platform::RandomSource &random)
{
    random.reseedFromClock();
    for (int attempt = 0; attempt <= ShuffleAttempts - 1; ++attempt) {
        const float r = random.next();
        // With r = 0.99 this gives floor(7.92) = 7; the assert holds as long as next() stays below
        // 1. Most picks are not beside the hole and do nothing.
        const auto k = static_cast<std::int16_t>(std::floor(double(PieceCount) * double(r)));
        assert(k >= 0 && k < PieceCount);
        TryMove(k);
    }
}

} // namespace board
