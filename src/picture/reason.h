#pragma once

#include <cstdint>

namespace picture {

// Why there is no picture, told alike by the game's loader and by its decoding helper, whose
// reply carries these numbers: they never change. Words for them are the game's affair.
enum class Reason : std::uint32_t {
    Picture = 0,        // there is one
    NotAPicture = 1,
    TooSmall = 2,       // not even one pixel a cell
    TooLarge = 3,       // past MaximumPixels
    BadRequest = 4,     // the helper could not read the game's request
    Unsupported = 5,    // a format the game does not offer
    NoRoom = 6,         // more memory than the machine can spare
    NoSeccomp = 7,      // the kernel has no system-call filter: the helper decodes nothing
    LockDownFailed = 8, // the helper's lock-down could not be completed: it decodes nothing
    Count
};

} // namespace picture
