#pragma once

#include "platform/pictureloader.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

// The formats phones and new cameras save that Qt's plugins do not read: HEIF (HEIC) and AVIF
// through libheif, JPEG XL through libjxl. Used inside the locked-down helper only.
namespace decoder::phoneformats {

enum class Format { Other, Heif, JpegXl };

// Known from the content, not the name. HEIF is an ISO media file whose brands name a HEIF
// or AVIF still picture (heic, heix, mif1, msf1, avif ...); other ISO media (a video) is not.
Format recognise(const QByteArray &head);

// Before the lock-down: whatever the libraries load or look up once.
void prepare();

// Decodes the whole file 'bytes' as 'format' on the calling thread, the primary image the right
// way up, 8 bits a channel, brought down to 'needed' as PictureLoader does. A picture that
// would take more than 'room' bytes to decode is refused from its header.
platform::LoadedPicture decode(Format format, const QByteArray &bytes, QSize needed, std::uint64_t room);

} // namespace decoder::phoneformats
