#pragma once

#include "picture/grid.h"

#include <array>
#include <cstdint>

namespace board {

using picture::GridSide;
inline constexpr int PieceCount = GridSide * GridSide - 1;
inline constexpr std::int16_t SolvedHoleCol = 2;
inline constexpr std::int16_t SolvedHoleRow = 2;

// Which cell each piece occupies and where the empty cell is.
// Invariant: the eight piece cells and the empty cell are the nine cells of the grid.
struct BoardModel
{
    std::int16_t HoleCol = SolvedHoleCol;
    std::int16_t HoleRow = SolvedHoleRow;
    std::array<std::int16_t, PieceCount> PieceCol{};
    std::array<std::int16_t, PieceCount> PieceRow{};

    bool isSolved() const;
    // True when every cell of the grid is held exactly once.
    bool holdsEveryCellOnce() const;
};

} // namespace board
