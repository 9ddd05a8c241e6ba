#pragma once

#include "decoded.h"

#include <QSize>

#include <cstdint>

// BMP, JPEG, GIF, PNG, TIFF (and WebP animations) through Qt's own image readers, read from
// the picture's descriptor.
namespace decodehelper::qtreaders {

// Before the lock-down: loads the image plugin of 'kind', or of every format the game offers
// for Kind::Unknown; after it no library can be opened. BMP and PNG are Qt's own; no other
// plugin is ever loaded.
void prepare(Kind kind);

// The picture open on 'fd' read by Qt's reader for 'format' alone ("jpeg"), brought down for
// 'needed', with at most 'room' bytes of memory for it.
Decoded decode(int fd, const char *format, QSize needed, std::uint64_t room);

} // namespace decodehelper::qtreaders
