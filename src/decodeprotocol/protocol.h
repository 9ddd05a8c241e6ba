#pragma once

#include "picture/reason.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

// What the game and its decoding helper say to each other. The game sends a request with the
// picture's open descriptor over the helper's standard input (transport.h); the helper answers
// once, on its standard output, and exits. Numbers are little-endian 32-bit.
namespace decodeprotocol {

inline constexpr std::uint32_t ProtocolVersion = 3;

// Request: "LMDQ", version, needed width, needed height (device pixels); one descriptor rides along.
inline constexpr char RequestMagic[4] = {'L', 'M', 'D', 'Q'};
inline constexpr int RequestSize = 16;
// Sizes the screen can ask for; anything else is a broken request.
inline constexpr int MaximumNeededSide = 16384;

// Reply header: "LMDR", version, status, width, height, stride, pixel format, payload bytes,
// the file's own width, height and format; then exactly 'payload bytes' of pixels, one row
// after another, nothing else.
inline constexpr char ReplyMagic[4] = {'L', 'M', 'D', 'R'};
inline constexpr int ReplyHeaderSize = 44;

// The formats a reply can name.
enum class Kind : std::uint32_t { Unknown, Bmp, Jpeg, Gif, Png, Tiff, WebP, Heic, Avif, JpegXl, Count };
// The format's name as the player knows it ("JPEG XL"); empty for Unknown.
QString kindName(Kind kind);

// The helper's command line: the game's process id, then "--kind=N" (N a Kind's number) when
// the game knows the format of the one picture the helper will get: the helper then loads the
// decoder of that format alone, and refuses any other as Unsupported.
QByteArray kindOption(Kind kind);
// The kind such an argument names; Unknown for anything else.
Kind kindFromOption(std::string_view argument);

// The reply's status is the picture's reason (picture/reason.h), by its numbers.
using picture::Reason;

enum class PixelFormat : std::uint32_t {
    Opaque = 1,      // 0xffRRGGBB per pixel (QImage::Format_RGB32)
    Transparent = 2, // 0xAARRGGBB, not premultiplied (QImage::Format_ARGB32)
};

QByteArray encodeRequest(QSize needed);
// The needed size, or an invalid size for anything that is not a well-formed request.
QSize parseRequest(const QByteArray &bytes);

// The helper's answer for a decoded picture: 'picture' as it is sent, the file's own size and format.
QByteArray encodeReply(const QImage &picture, QSize fullSize, Kind kind);
// The helper's answer when there is no picture; Reason::Picture is taken as NotAPicture.
QByteArray encodeRefusal(Reason reason);

// What makes a reply unbelievable: the first thing found wrong, and the numbers that show it,
// in the order given beside each.
struct ReplyFault
{
    enum class What {
        None,
        ShortHeader,        // bytes that came
        WrongMagic,
        UnknownVersion,     // the version
        UnknownStatus,      // the status
        RefusalWithData,
        SizeOutOfRange,     // width, height, and the largest width and height asked for
        ImpossibleFullSize, // the file's own width and height
        UnknownKind,        // the format
        StrideMismatch,     // row bytes, width
        UnknownPixelFormat, // the pixel format
        PayloadMismatch,    // payload bytes, height, row bytes
        PixelDataMismatch,  // pixel bytes that came, pixel bytes announced
        SeeThroughPixel,    // in a picture said to be opaque
    };

    What what = What::None;
    std::array<qint64, 4> numbers{};

    bool operator==(const ReplyFault &) const = default;
};

// A reply as the game reads it.
struct Reply
{
    Reason reason = Reason::NotAPicture; // Picture: 'picture' holds it
    QImage picture;
    QSize fullSize;
    Kind kind = Kind::Unknown;
    // None for a well-formed reply; otherwise nothing else counts.
    ReplyFault fault;

    bool wellFormed() const { return fault.what == ReplyFault::What::None; }
};

// Checks every field of a reply before a picture is made from it. 'largest' bounds the picture
// the request allows.
Reply parseReply(const QByteArray &bytes, QSize largest);

// The longest well-formed reply for pictures up to 'largest'.
qsizetype longestReply(QSize largest);

} // namespace decodeprotocol
