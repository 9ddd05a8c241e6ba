#include "formats.h"

#include "avif.h"
#include "heif.h"
#include "jpegxl.h"
#include "png.h"
#include "webp.h"

#include "decodeprotocol/checks.h"

namespace decodehelper {

namespace {

// The magic numbers the game holds the reply against.
template <Kind kind>
bool signature(const QByteArray &head)
{
    return decodeprotocol::kindBySignature(head) == kind;
}

// HEIF needs its brands read as well: an ISO media file may be a video.
template <Kind kind>
bool heifSignature(const QByteArray &head)
{
    return signature<kind>(head) && heif::isStillPicture(head);
}

const Format formats[] = {
    {Kind::Bmp, signature<Kind::Bmp>, "bmp", nullptr},
    {Kind::Jpeg, signature<Kind::Jpeg>, "jpeg", nullptr},
    {Kind::Gif, signature<Kind::Gif>, "gif", nullptr},
    // The common kind of PNG inflated by libdeflate; the rest by Qt's plugin.
    {Kind::Png, signature<Kind::Png>, "png", png::decode},
    {Kind::Tiff, signature<Kind::Tiff>, "tiff", nullptr},
    // Qt's plugin for animations, whose first frame is the picture.
    {Kind::WebP, signature<Kind::WebP>, "webp", webp::decode},
    {Kind::Heic, heifSignature<Kind::Heic>, nullptr, heif::decode},
    {Kind::Avif, heifSignature<Kind::Avif>, nullptr, avif::decode},
    {Kind::JpegXl, signature<Kind::JpegXl>, nullptr, jpegxl::decode},
};

} // namespace

const Format *formatOf(const QByteArray &head)
{
    for (const Format &format : formats) {
        if (format.matches(head))
            return &format;
    }
    return nullptr;
}

} // namespace decodehelper
