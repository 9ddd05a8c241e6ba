#pragma once

#include <QtGlobal>

#include <functional>

namespace decoder {

// Where drain() left a descriptor.
enum class Drained {
    ForNow,  // nothing more to read until the descriptor says so again
    Closed,  // the other end closed it, or reading failed: nothing more will come
    Stopped, // 'take' wanted no more
};

// Reads the non-blocking descriptor 'fd' for as long as it has something, handing each piece
// to 'take', which returns false to stop.
Drained drain(int fd, const std::function<bool(const char *data, qsizetype size)> &take);

} // namespace decoder
