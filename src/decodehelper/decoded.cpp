#include "decoded.h"

#include "decodeprotocol/checks.h"
#include "picture/sizes.h"

#include <cmath>

namespace decodehelper {

Reason sizeCheck(qint64 width, qint64 height, std::uint64_t room)
{
    if (const Reason reason = picture::sizeReason(width, height); reason != Reason::Picture)
        return reason;
    return bytesToDecode(width, height) > room ? Reason::NoRoom : Reason::Picture;
}

bool sameAspect(qint64 width, qint64 height, qint64 otherWidth, qint64 otherHeight)
{
    const double tolerance = decodeprotocol::ThumbnailAspectPercent / 100.0;
    return width > 0 && height > 0 && otherWidth > 0 && otherHeight > 0
           && std::abs(double(width * otherHeight) / double(otherWidth * height) - 1.0) <= tolerance;
}

} // namespace decodehelper
