#pragma once

namespace picture {

// A picture is cut into GridSide by GridSide cells: the board's grid, the clipper's, and the
// smallest picture there is, one pixel a cell.
inline constexpr int GridSide = 3;

} // namespace picture
