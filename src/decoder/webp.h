#pragma once

#include "platform/pictureloader.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

// WebP through libwebp, which scales each row as it decodes it: the full-size picture never
// exists in memory. Qt's WebP plugin can only decode at full size.
namespace decoder::webp {

// The still picture in 'bytes' at the size PictureLoader::bringDown() would give it; an
// animation is left to Qt (an empty picture and no error).
platform::LoadedPicture decode(const QByteArray &bytes, QSize needed, std::uint64_t room);

} // namespace decoder::webp
