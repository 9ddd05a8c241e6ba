#include "decoded.h"

#include "picture/pictureloader.h"

#include <cmath>

namespace decodehelper {

Status sizeCheck(qint64 width, qint64 height, std::uint64_t room)
{
    switch (picture::PictureLoader::sizeProblem(width, height)) {
    case picture::LoadedPicture::Problem::TooSmall:
        return Status::TooSmall;
    case picture::LoadedPicture::Problem::TooLarge:
        return Status::TooLarge;
    default:
        break;
    }
    return bytesToDecode(width, height) > room ? Status::NoRoom : Status::Picture;
}

bool sameAspect(qint64 width, qint64 height, qint64 otherWidth, qint64 otherHeight)
{
    return width > 0 && height > 0 && otherWidth > 0 && otherHeight > 0
           && std::abs(double(width * otherHeight) / double(otherWidth * height) - 1.0) <= 0.01;
}

} // namespace decodehelper
