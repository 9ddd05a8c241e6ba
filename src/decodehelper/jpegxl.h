#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

// JPEG XL through libjxl, its groups decoded side by side on the helper's threads.
namespace decodehelper::jpegxl {

// The whole file 'bytes': the first frame the right way up, brought down to 'needed'.
Decoded decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

} // namespace decodehelper::jpegxl
