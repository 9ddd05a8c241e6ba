/*
 * Encodes and checks the byte messages passed between the game and its decoding helper: a 16-byte
 * request holding the needed size, and a reply made of a 44-byte header followed by raw pixels.
 * Every field goes through put() and get() as little-endian 32-bit. parseReply() checks each
 * header field against the request's bound and builds a QImage only when all of them agree;
 * otherwise it returns no picture and a reason. kindBySignature() and proportionsAgree() give
 * separate tests to hold a reply's format and size against.
 */
#include "decodeprotocol.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <iterator>

namespace decoder {

namespace {

// Appends the value as four little-endian bytes, whatever the machine's byte order.
void put(QByteArray &out, std::uint32_t value)
{
    const std::uint32_t little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// There is no bounds check: callers must first confirm that the array holds offset + 4 bytes.
std::uint32_t get(const QByteArray &in, int offset)
{
    return qFromLittleEndian<std::uint32_t>(in.constData() + offset);
}

using Problem = platform::LoadedPicture::Problem;

// Every structural fault gives an empty picture and one message that names the specific fault in
// parentheses.
platform::LoadedPicture broken(const QString &why)
{
    return {QImage(), QStringLiteral("読み込み用プロセスの返答が正しくありません（%1）").arg(why)};
}

// Picture, and any number outside the enum, give no text, which parseReply() treats as an unknown
// status.
QString refusalText(std::uint32_t status)
{
    switch (Status(status)) {
    case Status::NotAPicture:
        return platform::PictureLoader::reason(Problem::NotAPicture);
    case Status::TooSmall:
        return platform::PictureLoader::reason(Problem::TooSmall);
    case Status::TooLarge:
        return platform::PictureLoader::reason(Problem::TooLarge);
    case Status::Unsupported:
        return platform::PictureLoader::reason(Problem::Unsupported);
    case Status::NoRoom:
        return platform::PictureLoader::reason(Problem::NoRoom);
    case Status::BadRequest:
        return QStringLiteral("読み込み用プロセスが依頼を理解できませんでした");
    case Status::NoSeccomp:
        return QStringLiteral("このカーネルにはシステムコールの制限（seccomp）がないため、安全に読み込めません");
    case Status::LockDownFailed:
        return QStringLiteral("読み込み用プロセスを閉じ込められないため、安全に読み込めません");
    case Status::Picture:
        break;
    }
    return QString();
}

} // namespace

// None and NotAPicture both fall through to NotAPicture, so the result is never Picture.
Status refusalFor(Problem problem)
{
    switch (problem) {
    case Problem::TooSmall:
        return Status::TooSmall;
    case Problem::TooLarge:
        return Status::TooLarge;
    case Problem::Unsupported:
        return Status::Unsupported;
    case Problem::NoRoom:
        return Status::NoRoom;
    case Problem::None:
    case Problem::NotAPicture:
        break;
    }
    return Status::NotAPicture;
}

// Magic, version, width and height make 4 + 3 × 4 = 16 bytes, which is RequestSize.
QByteArray encodeRequest(QSize needed)
{
    QByteArray out(RequestMagic, sizeof RequestMagic);
    put(out, ProtocolVersion);
    put(out, std::uint32_t(needed.width()));
    put(out, std::uint32_t(needed.height()));
    return out;
}

QSize parseRequest(const QByteArray &bytes)
{
    // The size test comes first, so the magic and field reads never pass the end of the array.
    if (bytes.size() != RequestSize || std::memcmp(bytes.constData(), RequestMagic, 4) != 0
        || get(bytes, 4) != ProtocolVersion)
        return QSize();
    const std::uint32_t width = get(bytes, 8);
    const std::uint32_t height = get(bytes, 12);
    // Each side must lie in 1..MaximumNeededSide (16384); anything else makes the request invalid.
    if (width < 1 || height < 1 || width > MaximumNeededSide || height > MaximumNeededSide)
        return QSize();
    return QSize(int(width), int(height));
}

QByteArray encodeReply(const platform::LoadedPicture &decoded, Status refusal)
{
    QByteArray out(ReplyMagic, sizeof ReplyMagic);
    put(out, ProtocolVersion);
    // A refusal is the status and eight zero fields, 44 bytes with no pixels, which is exactly
    // what parseReply() accepts as a refusal.
    if (!decoded.ok() || decoded.picture.isNull()) {
        // Picture is never sent as a refusal, since a Picture reply must carry pixels.
        put(out, std::uint32_t(refusal == Status::Picture ? Status::NotAPicture : refusal));
        for (int field = 0; field < 8; ++field)
            put(out, 0);
        return out;
    }
    // Converting to one of the two 32-bit formats makes each row exactly width × 4 bytes, with no
    // padding.
    const bool opaque = !decoded.picture.hasAlphaChannel();
    const QImage pixels = decoded.picture.convertToFormat(opaque ? QImage::Format_RGB32
                                                                 : QImage::Format_ARGB32);
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    put(out, std::uint32_t(Status::Picture));
    put(out, std::uint32_t(pixels.width()));
    put(out, std::uint32_t(pixels.height()));
    put(out, std::uint32_t(rowBytes));
    put(out, std::uint32_t(opaque ? PixelFormat::Opaque : PixelFormat::Transparent));
    put(out, std::uint32_t(rowBytes * pixels.height()));
    const QSize full = decoded.fullSize.isValid() ? decoded.fullSize : pixels.size();
    put(out, std::uint32_t(full.width()));
    put(out, std::uint32_t(full.height()));
    put(out, std::uint32_t(kindNamed(decoded.kind)));
    // The buffer is reserved once: a 1000 × 500 picture adds 2,000,000 bytes after the header.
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

// Computed in qsizetype so that large bounds do not overflow int: 1024 × 768 gives 44 + 3,145,728
// = 3,145,772.
qsizetype longestReply(QSize largest)
{
    return ReplyHeaderSize + qsizetype(largest.width()) * largest.height() * 4;
}

platform::LoadedPicture parseReply(const QByteArray &bytes, QSize largest)
{
    // This check comes first, so every get() up to offset 40 stays inside the array.
    if (bytes.size() < ReplyHeaderSize)
        return broken(QStringLiteral("%1 バイトしかなく、見出しに足りません").arg(bytes.size()));
    if (std::memcmp(bytes.constData(), ReplyMagic, 4) != 0)
        return broken(QStringLiteral("識別子が違います"));
    if (get(bytes, 4) != ProtocolVersion)
        return broken(QStringLiteral("版 %1 は知りません").arg(get(bytes, 4)));
    const std::uint32_t status = get(bytes, 8);
    const std::uint32_t width = get(bytes, 12);
    const std::uint32_t height = get(bytes, 16);
    const std::uint32_t stride = get(bytes, 20);
    const std::uint32_t format = get(bytes, 24);
    const std::uint32_t payload = get(bytes, 28);
    const std::uint32_t fullWidth = get(bytes, 32);
    const std::uint32_t fullHeight = get(bytes, 36);
    const std::uint32_t kind = get(bytes, 40);

    // A refusal must name a known status, leave the other eight fields zero and end at the header.
    if (status != std::uint32_t(Status::Picture)) {
        const QString refusal = refusalText(status);
        if (refusal.isEmpty())
            return broken(QStringLiteral("状態 %1 は知りません").arg(status));
        if (width || height || stride || format || payload || fullWidth || fullHeight || kind
            || bytes.size() != ReplyHeaderSize)
            return broken(QStringLiteral("断りの返答にデータが付いています"));
        return {QImage(), refusal};
    }
    // Bounds first, so that no product below can overflow: every factor is at most 2^16.
    if (width < std::uint32_t(platform::PictureLoader::MinimumSide)
        || height < std::uint32_t(platform::PictureLoader::MinimumSide)
        || width > std::uint32_t(largest.width()) || height > std::uint32_t(largest.height()))
        return broken(QStringLiteral("大きさ %1 × %2 が 3 × 3 から %3 × %4 の範囲にありません")
                          .arg(width).arg(height).arg(largest.width()).arg(largest.height()));
    // The file's own size: no smaller than 3 x 3, no larger than the game accepts.
    if (fullWidth < std::uint32_t(platform::PictureLoader::MinimumSide)
        || fullHeight < std::uint32_t(platform::PictureLoader::MinimumSide) || fullWidth > (1U << 30)
        || fullHeight > (1U << 30)
        || platform::PictureLoader::sizeProblem(fullWidth, fullHeight) != platform::LoadedPicture::Problem::None)
        return broken(QStringLiteral("元の大きさ %1 × %2 はありえません").arg(fullWidth).arg(fullHeight));
    // Rejects wire numbers past the last format, so Kind(kind) is always a real enumerator.
    if (kind >= std::uint32_t(Kind::Count))
        return broken(QStringLiteral("形式 %1 は知りません").arg(kind));
    // Rows have no padding: a width of 100 needs a stride of exactly 400.
    if (stride != width * 4)
        return broken(QStringLiteral("幅 %2 に対して行の長さが %1 バイトです").arg(stride).arg(width));
    if (format != std::uint32_t(PixelFormat::Opaque) && format != std::uint32_t(PixelFormat::Transparent))
        return broken(QStringLiteral("画素形式 %1 は知りません").arg(format));
    // The payload must equal stride × height, and the bytes after the header must be exactly that
    // many, with nothing trailing.
    const qsizetype expected = qsizetype(stride) * height;
    if (payload != expected)
        return broken(QStringLiteral("%3 バイト × %2 行に対してデータが %1 バイトです").arg(payload).arg(height).arg(stride));
    if (bytes.size() - ReplyHeaderSize != expected)
        return broken(QStringLiteral("画素データが %2 バイトのはずが %1 バイト届きました")
                          .arg(bytes.size() - ReplyHeaderSize).arg(expected));

    const bool opaque = format == std::uint32_t(PixelFormat::Opaque);
    // A null image means the allocation failed; every field checked out, so this is reported as
    // lack of memory, not as a broken reply.
    QImage picture(int(width), int(height), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (picture.isNull())
        return {QImage(), QStringLiteral("%1 × %2 の画像を置くメモリーがありません").arg(width).arg(height)};
    const char *source = bytes.constData() + ReplyHeaderSize;
    for (int y = 0; y < int(height); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < int(width); ++x, source += 4) {
            // Each pixel is read as little-endian from unaligned bytes; 'source' advances four
            // bytes a pixel.
            const QRgb pixel = qFromLittleEndian<std::uint32_t>(source);
            // An opaque picture whose alpha byte is not 0xff would draw differently on
            // different paths; refuse it rather than guess.
            if (opaque && qAlpha(pixel) != 0xff)
                return broken(QStringLiteral("不透明のはずの画像に透けた画素があります"));
            line[x] = pixel;
        }
    }
    platform::LoadedPicture result{picture, QString()};
    result.fullSize = QSize(int(fullWidth), int(fullHeight));
    result.kind = kindName(Kind(kind));
    return result;
}

Kind kindBySignature(const QByteArray &head)
{
    // Matches only when the head is long enough, so a short head fails every test instead of being
    // read past its end.
    const auto at = [&head](int offset, std::string_view magic) {
        return head.size() >= offset + qsizetype(magic.size())
               && std::memcmp(head.constData() + offset, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    // The first match wins; no test here reads beyond SignatureSize bytes.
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
    // Any "ftyp" at offset 4 counts as HEIF: the brand avif or avis means AVIF, and every other
    // brand means HEIC.
    if (at(4, "ftyp"sv))
        return at(8, "avif"sv) || at(8, "avis"sv) ? Kind::Avif : Kind::Heic;
    return Kind::Unknown;
}

bool proportionsAgree(QSize shown, QSize full, QSize largest)
{
    // An empty size, or a shown side larger than the full one, is never a reduction.
    if (shown.isEmpty() || full.isEmpty() || shown.width() > full.width() || shown.height() > full.height())
        return false;
    // shown = full × s, each side rounded: off by at most one pixel each way; a photo's own
    // thumbnail may stand in, whose encoder rounds its sides to even numbers and which the
    // helper takes within 1 % of the picture's proportions. Cross-multiplied, 'across' is the
    // width's scale and 'down' the height's, both times full's area.
    const qint64 across = qint64(shown.width()) * full.height();
    const qint64 down = qint64(shown.height()) * full.width();
    // The tolerance is one pixel per side plus 1 %. Full 4000 × 3000 shown as 1023 × 768 gives
    // across 3,069,000 and down 3,072,000, a gap of 3,000, which is within 7,000 + 30,720.
    if (std::abs(across - down) <= qint64(full.width()) + full.height() + std::max(across, down) / 100)
        return true;
    // Otherwise only a strip cut at the bound passes: full 60000 × 30 shown as 2000 × 30 under a
    // bound of 2000 × 2000 has across 60,000 < down 1,800,000, with its width at the bound.
    return (shown.width() == largest.width() && across < down) || (shown.height() == largest.height() && down < across);
}

QString kindName(Kind kind)
{
    // Indexed in the enum's order; Count or any larger number yields a null string.
    static const char *const names[] = {"", "BMP", "JPEG", "GIF", "PNG", "TIFF", "WebP", "HEIC", "AVIF", "JPEG XL"};
    const auto index = std::size_t(kind);
    return index < std::size(names) ? QString::fromLatin1(names[index]) : QString();
}

Kind kindNamed(const QString &name)
{
    // Starts at 1 so that Unknown is never matched by name; a name that matches nothing gives
    // Unknown.
    for (std::uint32_t k = 1; k < std::uint32_t(Kind::Count); ++k) {
        if (kindName(Kind(k)) == name)
            return Kind(k);
    }
    return Kind::Unknown;
}

} // namespace decoder
