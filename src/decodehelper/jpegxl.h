#pragma once

#include "decoded.h"
#include "modules.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// JPEG XL through libjxl, its groups decoded side by side on the helper's threads.
namespace decodehelper::jpegxl {

// The whole file 'bytes': the first frame the right way up, brought down to 'needed'. Never
// nullopt: no JPEG XL file is left to Qt.
std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

// JPEG XL's decoder as the helper takes it in (modules.h).
DecoderModule module();

} // namespace decodehelper::jpegxl
