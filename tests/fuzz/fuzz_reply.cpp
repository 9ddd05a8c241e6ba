// Arbitrary bytes as the decoding helper's reply: the parser is where a compromised helper
// meets the game, so whatever it accepts must be a picture within the size the game asked for.
#include "decodeprotocol/protocol.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QSize Largest(60, 40);

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const decodeprotocol::Reply parsed = decodeprotocol::parseReply(bytes, Largest);
    if (!parsed.wellFormed() || parsed.reason != decodeprotocol::Reason::Picture) {
        check(parsed.picture.isNull());
        return 0;
    }
    const QImage &picture = parsed.picture;
    check(picture.width() >= 3 && picture.height() >= 3);
    check(picture.width() <= Largest.width() && picture.height() <= Largest.height());
    check(picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32);
    check(qsizetype(size) == decodeprotocol::ReplyHeaderSize + qsizetype(picture.width()) * picture.height() * 4);
    // Every pixel is readable, and an opaque picture is opaque throughout.
    std::uint32_t mix = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            mix ^= picture.pixel(x, y);
            check(picture.hasAlphaChannel() || qAlpha(picture.pixel(x, y)) == 0xff);
        }
    return int(mix & 0);
}
