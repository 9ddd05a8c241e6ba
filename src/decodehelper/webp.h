#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// WebP through libwebp, which scales each row as it decodes it: the full-size picture never
// exists in memory. Qt's WebP plugin can only decode at full size.
namespace decodehelper::webp {

// The still picture in 'bytes' at the size picture::bringDown() would give it; an
// animation is left to Qt's reader (nullopt).
std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

} // namespace decodehelper::webp
