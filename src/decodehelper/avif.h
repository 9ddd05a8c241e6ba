#pragma once

#include "decoded.h"
#include "modules.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// AVIF: libheif reads the file (thumbnails, sizes); the primary image goes through libavif
// and dav1d on all the helper's threads where it is ordinary enough, as fast as AV1 decodes.
namespace decodehelper::avif {

// Never nullopt: no AVIF file is left to Qt.
std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

// AVIF's decoder as the helper takes it in (modules.h).
DecoderModule module();

} // namespace decodehelper::avif
