#pragma once

#include "decoded.h"
#include "modules.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// HEIF through libheif: HEIC from phones, and AVIF where libavif's faster route declines.
namespace decodehelper::heif {

// Before the lock-down: whatever libheif loads or looks up once (its decoder plugins).
void prepare();

// Another route to the primary image, tried after a covering thumbnail and before libheif's
// own: it gets the whole file and the primary image's size as it shows; nullopt leaves the
// picture to libheif.
using PrimaryDecoder = std::optional<Decoded> (*)(const QByteArray &bytes, QSize displayed, QSize needed);

// Decodes the whole file 'bytes' on the calling thread and libheif's threads: the primary
// image the right way up, 8 bits a channel, brought down to 'needed' as picture/sizes.h says;
// a covering thumbnail in its place where there is one. A picture that would take more than
// 'room' bytes to decode is refused from its header. Never nullopt: no HEIF file is left to Qt.
std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room);
// The same, with 'primary' tried for the primary image before libheif's own decoder.
Decoded decodeWithPrimary(const QByteArray &bytes, QSize needed, std::uint64_t room, PrimaryDecoder primary);

// HEIC's decoder as the helper takes it in (modules.h).
DecoderModule module();

} // namespace decodehelper::heif
