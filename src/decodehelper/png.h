#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// The PNGs photos are saved as (8-bit RGB or RGBA, not interlaced), inflated in one call by
// libdeflate, which is about 2.5 times as fast as zlib and takes two thirds of the time of
// libpng's read, unfiltered here and shrunk in one pass. Every other PNG, and any file this
// finds unusual or damaged, is left to Qt's reader (nullopt), which has the last word.
namespace decodehelper::png {

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

// The rows of a non-interlaced PNG's inflated image data, each a filter byte then 'rowBytes'
// bytes of pixels of 'pixelBytes' each, unfiltered in place. False for an unknown filter.
bool unfilter(std::uint8_t *rows, int height, qsizetype rowBytes, int pixelBytes);

} // namespace decodehelper::png
