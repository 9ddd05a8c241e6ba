#pragma once

#include "platform/pictureloader.h"

#include <QByteArray>
#include <QSize>

// The formats phones and new cameras save that Qt's plugins do not read: HEIF (HEIC) and AVIF
// through libheif, JPEG XL through libjxl. Used inside the locked-down helper only.
namespace decoder::phoneformats {

enum class Format { Other, Heif, JpegXl };

// How many leading bytes recognise() wants.
inline constexpr int HeadSize = 64;

// Known from the content, not the name.
Format recognise(const QByteArray &head);

// Before the lock-down: whatever the libraries load or look up once.
void prepare();

// Decodes the whole file 'bytes' as 'format' on the calling thread, the primary image the right
// way up, 8 bits a channel, brought down to 'needed' as PictureLoader does.
platform::LoadedPicture decode(Format format, const QByteArray &bytes, QSize needed);

} // namespace decoder::phoneformats
