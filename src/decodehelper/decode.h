#pragma once

#include "decoded.h"

#include <QSize>

#include <cstdint>

// What the helper does with a picture once it is locked down: tell the format from the
// content, refuse every format the game does not offer, decode the rest at the size the
// screen needs within the memory it was given.
namespace decodehelper {

// Decodes the regular file open on 'fd' into at most picture::largestResult(needed),
// with at most 'room' bytes of memory for it. Reads from 'fd' without moving its offset.
Decoded decodePicture(int fd, QSize needed, std::uint64_t room);

} // namespace decodehelper
