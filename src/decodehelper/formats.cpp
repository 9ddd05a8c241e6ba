#include "formats.h"

#include "heifbrands.h"
#include "modules.h"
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

// Through the module taken in for the kind. A helper started for another format has none:
// the file is not what the game took it for when it started the helper.
template <Kind kind>
std::optional<Decoded> viaModule(const QByteArray &whole, QSize needed, std::uint64_t room)
{
    if (const WholeFileDecoder decode = decoderFor(kind))
        return decode(whole, needed, room);
    return Decoded::refused(Reason::Unsupported);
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
    {Kind::Heic, heifSignature<Kind::Heic>, nullptr, viaModule<Kind::Heic>},
    {Kind::Avif, heifSignature<Kind::Avif>, nullptr, viaModule<Kind::Avif>},
    {Kind::JpegXl, signature<Kind::JpegXl>, nullptr, viaModule<Kind::JpegXl>},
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
