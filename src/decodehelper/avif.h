#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

// AVIF: libheif reads the file (thumbnails, sizes); the primary image goes through libavif
// and dav1d on all the helper's threads where it is ordinary enough, as fast as AV1 decodes.
namespace decodehelper::avif {

Decoded decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

} // namespace decodehelper::avif
