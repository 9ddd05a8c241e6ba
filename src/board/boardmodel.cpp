/*
 * Checks the board model: whether it is solved, and whether the pieces and the hole together fill
 * the grid with no cell used twice or outside it.
 */
#include "boardmodel.h"

namespace board {

bool BoardModel::isSolved() const
{
    for (int k = 0; k < PieceCount; ++k) {
        // Piece k belongs at column k % GridSide, row k / GridSide; on a 3-wide grid, piece 5
        // belongs at (2, 1).
        if (PieceCol[k] != k % GridSide || PieceRow[k] != k / GridSide)
            return false;
    }
    return HoleCol == SolvedHoleCol && HoleRow == SolvedHoleRow;
}

bool BoardModel::holdsEveryCellOnce() const
{
    std::array<int, GridSide * GridSide> seen{};
    auto mark = [&seen](int col, int row) {
        if (col < 0 || col >= GridSide || row < 0 || row >= GridSide)
            return false;
        return ++seen[row * GridSide + col] == 1;
    };
    for (int k = 0; k < PieceCount; ++k) {
        if (!mark(PieceCol[k], PieceRow[k]))
            return false;
    }
    return mark(HoleCol, HoleRow);
}

} // namespace board
