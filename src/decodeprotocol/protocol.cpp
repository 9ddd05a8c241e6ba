/*
 * Builds and checks the byte messages that pass between the game and its decoding helper, every
 * number written and read as a little-endian 32-bit field through put() and get(). The game
 * encodes a request and the helper parses it into the needed size. The helper answers with
 * encodeReply() or encodeRefusal(), and the game reads that answer back with parseReply(), bounded
 * by the largest picture it allows. parseReply() stops at the first field found wrong and returns
 * it as a ReplyFault. kindOption() and kindFromOption() carry a format number on the helper's
 * command line in the same spirit.
 */
#include "protocol.h"

#include "picture/sizes.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace decodeprotocol {

namespace {

constexpr std::string_view KindOptionName = "--kind=";

// Appends the value as four little-endian bytes, whatever the machine's own order, so both ends
// agree on every field.
void put(QByteArray &out, std::uint32_t value)
{
    const std::uint32_t little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// Callers must already have checked that offset + 4 lies within 'in'; nothing here checks it.
std::uint32_t get(const QByteArray &in, int offset)
{
    return qFromLittleEndian<std::uint32_t>(in.constData() + offset);
}

// A reply holding only a fault: its reason stays NotAPicture, and numbers not given are zero.
Reply broken(ReplyFault::What what, std::array<qint64, 4> numbers = {})
{
    Reply reply;
    reply.fault = {what, numbers};
    return reply;
}

} // namespace

QByteArray kindOption(Kind kind)
{
    const QByteArray name(KindOptionName.data(), qsizetype(KindOptionName.size()));
    // For example, Kind::Png, number 4, gives "--kind=4".
    return name + QByteArray::number(std::uint32_t(kind));
}

Kind kindFromOption(std::string_view argument)
{
    if (!argument.starts_with(KindOptionName))
        return Kind::Unknown;
    const std::string_view number = argument.substr(KindOptionName.size());
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Empty, non-numeric, overflowing or trailing text all fail: for "--kind=4x", from_chars stops
    // at 'x', so end falls short and Unknown comes back.
    const bool whole = !number.empty() && error == std::errc() && end == number.data() + number.size();
    if (!whole || value >= std::uint32_t(Kind::Count))
        return Kind::Unknown;
    return Kind(value);
}

QByteArray encodeRequest(QSize needed)
{
    // Four magic bytes, then three fields, make the 16 bytes of RequestSize.
    QByteArray out(RequestMagic, sizeof RequestMagic);
    put(out, ProtocolVersion);
    put(out, std::uint32_t(needed.width()));
    put(out, std::uint32_t(needed.height()));
    return out;
}

QSize parseRequest(const QByteArray &bytes)
{
    // The exact size is checked first, which keeps the reads at offsets 8 and 12 in bounds.
    if (bytes.size() != RequestSize || std::memcmp(bytes.constData(), RequestMagic, 4) != 0
        || get(bytes, 4) != ProtocolVersion)
        return QSize();
    const std::uint32_t width = get(bytes, 8);
    const std::uint32_t height = get(bytes, 12);
    // Keeping both sides at or under MaximumNeededSide also keeps the int casts below positive.
    if (width < 1 || height < 1 || width > MaximumNeededSide || height > MaximumNeededSide)
        return QSize();
    return QSize(int(width), int(height));
}

QByteArray encodeRefusal(Reason reason)
{
    QByteArray out(ReplyMagic, sizeof ReplyMagic);
    put(out, ProtocolVersion);
    // Picture, or a number past Count, would make parseReply take the refusal as a picture or as
    // UnknownStatus; either is sent as NotAPicture.
    const bool known = reason != Reason::Picture && std::uint32_t(reason) < std::uint32_t(Reason::Count);
    put(out, std::uint32_t(known ? reason : Reason::NotAPicture));
    // Eight zero fields fill the header out to 44 bytes, and parseReply demands that they all be
    // zero in a refusal.
    for (int field = 0; field < 8; ++field)
        put(out, 0);
    return out;
}

QByteArray encodeReply(const QImage &picture, QSize fullSize, Kind kind)
{
    if (picture.isNull())
        return encodeRefusal(Reason::NotAPicture);
    QByteArray out(ReplyMagic, sizeof ReplyMagic);
    put(out, ProtocolVersion);
    const bool opaque = !picture.hasAlphaChannel();
    // Both formats take four bytes per pixel, so a row is exactly width × 4 bytes on the wire.
    const QImage pixels = picture.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    put(out, std::uint32_t(Reason::Picture));
    put(out, std::uint32_t(pixels.width()));
    put(out, std::uint32_t(pixels.height()));
    put(out, std::uint32_t(rowBytes));
    put(out, std::uint32_t(opaque ? PixelFormat::Opaque : PixelFormat::Transparent));
    put(out, std::uint32_t(rowBytes * pixels.height()));
    // An invalid fullSize is replaced by the size of the picture being sent.
    const QSize full = fullSize.isValid() ? fullSize : pixels.size();
    put(out, std::uint32_t(full.width()));
    put(out, std::uint32_t(full.height()));
    put(out, std::uint32_t(kind));
    // For example, a 100 × 50 picture adds 20000 pixel bytes after the 44-byte header.
    out.reserve(out.size() + rowBytes * pixels.height());
    for (int y = 0; y < pixels.height(); ++y) {
        // Pixels travel little-endian whatever the machine, like every other field.
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        // RGB32 leaves the alpha byte undefined (a decoder that stopped early leaves whatever
        // was in memory); an opaque picture says so in every pixel.
        const QRgb alpha = opaque ? 0xff000000u : 0u;
        for (int x = 0; x < pixels.width(); ++x)
            put(out, line[x] | alpha);
    }
    return out;
}

qsizetype longestReply(QSize largest)
{
    // For example, largest 200 × 100 gives 44 + 80000 = 80044 bytes; the sum is done in qsizetype
    // so that large sizes do not overflow int.
    return ReplyHeaderSize + qsizetype(largest.width()) * largest.height() * 4;
}

Reply parseReply(const QByteArray &bytes, QSize largest)
{
    if (bytes.size() < ReplyHeaderSize)
        return broken(ReplyFault::What::ShortHeader, {bytes.size()});
    if (std::memcmp(bytes.constData(), ReplyMagic, 4) != 0)
        return broken(ReplyFault::What::WrongMagic);
    if (get(bytes, 4) != ProtocolVersion)
        return broken(ReplyFault::What::UnknownVersion, {get(bytes, 4)});
    const std::uint32_t status = get(bytes, 8);
    const std::uint32_t width = get(bytes, 12);
    const std::uint32_t height = get(bytes, 16);
    const std::uint32_t stride = get(bytes, 20);
    const std::uint32_t format = get(bytes, 24);
    const std::uint32_t payload = get(bytes, 28);
    const std::uint32_t fullWidth = get(bytes, 32);
    const std::uint32_t fullHeight = get(bytes, 36);
    const std::uint32_t kind = get(bytes, 40);

    // A refusal must name a known reason, carry zero in every other field, and bring no pixel
    // bytes.
    if (status != std::uint32_t(Reason::Picture)) {
        if (status >= std::uint32_t(Reason::Count))
            return broken(ReplyFault::What::UnknownStatus, {status});
        if (width || height || stride || format || payload || fullWidth || fullHeight || kind
            || bytes.size() != ReplyHeaderSize)
            return broken(ReplyFault::What::RefusalWithData);
        Reply refusal;
        refusal.reason = Reason(status);
        return refusal;
    }
    // Bounds first, so that no product below can overflow: every factor is at most 2^16.
    if (width < std::uint32_t(picture::MinimumSide)
        || height < std::uint32_t(picture::MinimumSide)
        || width > std::uint32_t(largest.width()) || height > std::uint32_t(largest.height()))
        return broken(ReplyFault::What::SizeOutOfRange, {width, height, largest.width(), largest.height()});
    // The file's own size: no smaller than 3 x 3, no larger than the game accepts.
    if (fullWidth < std::uint32_t(picture::MinimumSide)
        || fullHeight < std::uint32_t(picture::MinimumSide) || fullWidth > (1U << 30)
        || fullHeight > (1U << 30)
        || picture::sizeReason(fullWidth, fullHeight) != Reason::Picture)
        return broken(ReplyFault::What::ImpossibleFullSize, {fullWidth, fullHeight});
    if (kind >= std::uint32_t(Kind::Count))
        return broken(ReplyFault::What::UnknownKind, {kind});
    if (stride != width * 4)
        return broken(ReplyFault::What::StrideMismatch, {stride, width});
    if (format != std::uint32_t(PixelFormat::Opaque) && format != std::uint32_t(PixelFormat::Transparent))
        return broken(ReplyFault::What::UnknownPixelFormat, {format});
    // This product cannot overflow: stride is width × 4, and width is already bounded by
    // 'largest'.
    const qsizetype expected = qsizetype(stride) * height;
    if (payload != expected)
        return broken(ReplyFault::What::PayloadMismatch, {payload, height, stride});
    // The bytes actually received after the header must match the announced count exactly, with
    // nothing missing and nothing extra.
    if (bytes.size() - ReplyHeaderSize != expected)
        return broken(ReplyFault::What::PixelDataMismatch, {bytes.size() - ReplyHeaderSize, expected});

    const bool opaque = format == std::uint32_t(PixelFormat::Opaque);
    // A reply that passed every check can still be too big to allocate; that is reported as
    // NoRoom, not as a fault.
    QImage picture(int(width), int(height), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull()) {
        Reply noRoom;
        noRoom.reason = Reason::NoRoom;
        return noRoom;
    }
    const char *source = bytes.constData() + ReplyHeaderSize;
    for (int y = 0; y < int(height); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < int(width); ++x, source += 4) {
            // The read needs no alignment, which matters because the source points into the byte
            // array straight after a 44-byte header.
            const QRgb pixel = qFromLittleEndian<std::uint32_t>(source);
            // An opaque picture whose alpha byte is not 0xff would draw differently on
            // different paths; refuse it rather than guess.
            if (opaque && qAlpha(pixel) != 0xff)
                return broken(ReplyFault::What::SeeThroughPixel);
            // Transparent pixels are stored exactly as sent, unpremultiplied, which is how
            // Format_ARGB32 keeps them.
            line[x] = pixel;
        }
    }
    Reply result;
    result.reason = Reason::Picture;
    result.picture = picture;
    result.fullSize = QSize(int(fullWidth), int(fullHeight));
    result.kind = Kind(kind);
    return result;
}

QString kindName(Kind kind)
{
    // The entries follow the order of Kind's enumerators, with Unknown first; Count and any larger
    // value yield an empty string.
    static const char *const names[] = {"", "BMP", "JPEG", "GIF", "PNG", "TIFF", "WebP", "HEIC", "AVIF", "JPEG XL"};
    const auto index = std::size_t(kind);
    return index < std::size(names) ? QString::fromLatin1(names[index]) : QString();
}

} // namespace decodeprotocol
