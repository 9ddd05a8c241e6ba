#pragma once

#include <QByteArray>

namespace decodehelper::heif {

// Known from the content, not the name: an ISO media file whose brands name a HEIF or AVIF
// still picture (heic, heix, mif1, msf1, avif ...); other ISO media (a video) is not.
// Needs the first 64 bytes or all there are. Reads the bytes only: libheif is not needed.
bool isStillPicture(const QByteArray &head);

} // namespace decodehelper::heif
