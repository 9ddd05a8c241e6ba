#pragma once

#include "boardmodel.h"
#include "pieceboxes.h"

#include <array>
#include <cstdint>

namespace platform {
class RandomSource;
}

namespace board {

inline constexpr int ShuffleAttempts = 501;

// The board state, the boxes' home positions and the operations on them. The boxes and the
// clipper belong to the window; the board reaches them only through the two interfaces.
class PuzzleBoard
{
public:
    PuzzleBoard(PieceBoxes &boxes, Clipper &clipper);

    // Slides piece k into the empty cell when it stands right beside it; otherwise nothing.
    // 0 <= k < PieceCount; callers never pass more.
    void TryMove(std::int16_t k);

    // Records each box's designed position; the window must still work in twips.
    void CaptureHome();
    // Boxes back home in twips and the empty cell to (2, 2); pieces and pictures stay.
    void ResetLayout();
    // Pixels from here on; box k shows cell k of the clipper's picture, recorded in cell k.
    // Throws when the clipper cannot cut; the steps already done stay done.
    void CutPieces();

    // 501 attempts of TryMove on random pieces, reseeded from the clock first.
    void Shuffle(platform::RandomSource &random);

    BoardModel Model;
    std::array<float, PieceCount> HomeLeft{};
    std::array<std::int16_t, PieceCount> HomeTop{};

private:
    PieceBoxes &boxes_;
    Clipper &clipper_;
};

// Nearest whole number, a half going to the even neighbour; throws std::range_error
// when the value does not fit in 16 bits.
std::int16_t toInt16Rounded(double value);

} // namespace board
