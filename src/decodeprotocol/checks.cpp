#include "checks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace decodeprotocol {

Kind kindBySignature(const QByteArray &head)
{
    const auto at = [&head](int offset, std::string_view magic) {
        return head.size() >= offset + qsizetype(magic.size())
               && std::memcmp(head.constData() + offset, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (at(0, "\x89PNG\r\n\x1a\n"sv))
        return Kind::Png;
    if (at(0, "\xff\xd8\xff"sv))
        return Kind::Jpeg;
    if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv))
        return Kind::Gif;
    if (at(0, "BM"sv))
        return Kind::Bmp;
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv))
        return Kind::Tiff;
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv))
        return Kind::WebP;
    if (at(0, "\xff\x0a"sv) || at(0, "\0\0\0\x0cJXL \r\n\x87\x0a"sv))
        return Kind::JpegXl;
    if (at(4, "ftyp"sv))
        return at(8, "avif"sv) || at(8, "avis"sv) ? Kind::Avif : Kind::Heic;
    return Kind::Unknown;
}

bool proportionsAgree(QSize shown, QSize full, QSize largest)
{
    if (shown.isEmpty() || full.isEmpty() || shown.width() > full.width() || shown.height() > full.height())
        return false;
    // shown = full × s, each side rounded: off by at most one pixel each way; a photo's own
    // thumbnail may stand in, which the helper takes within ThumbnailAspectPercent of the
    // picture's proportions. Cross-multiplied, 'across' is the width's scale and 'down' the
    // height's, both times full's area.
    const qint64 across = qint64(shown.width()) * full.height();
    const qint64 down = qint64(shown.height()) * full.width();
    const qint64 thumbnailSlack = std::max(across, down) * ThumbnailAspectPercent / 100;
    if (std::abs(across - down) <= qint64(full.width()) + full.height() + thumbnailSlack)
        return true;
    return (shown.width() == largest.width() && across < down) || (shown.height() == largest.height() && down < across);
}

} // namespace decodeprotocol
