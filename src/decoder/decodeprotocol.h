#pragma once

#include "platform/pictureloader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

// What the game and its decoding helper say to each other. The game sends a request with the
// picture's open descriptor over the helper's standard input; the helper answers once, on its
// standard output, and exits. Numbers are little-endian 32-bit.
namespace decoder {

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

// The formats a reply can name; the words the player sees for them.
enum class Kind : std::uint32_t { Unknown, Bmp, Jpeg, Gif, Png, Tiff, WebP, Heic, Avif, JpegXl, Count };
QString kindName(Kind kind);
Kind kindNamed(const QString &name);

enum class Status : std::uint32_t {
    Picture = 0,
    NotAPicture = 1,
    TooSmall = 2,
    TooLarge = 3,
    BadRequest = 4,
    Unsupported = 5,    // a format the game does not offer
    NoRoom = 6,         // more memory than the machine can spare
    NoSeccomp = 7,      // the kernel has no system-call filter: nothing is decoded
    LockDownFailed = 8, // the lock-down could not be completed: nothing is decoded
};

// The status that refuses a picture for this problem.
Status refusalFor(platform::LoadedPicture::Problem problem);

enum class PixelFormat : std::uint32_t {
    Opaque = 1,      // 0xffRRGGBB per pixel (QImage::Format_RGB32)
    Transparent = 2, // 0xAARRGGBB, not premultiplied (QImage::Format_ARGB32)
};

QByteArray encodeRequest(QSize needed);
// The needed size, or an invalid size for anything that is not a well-formed request.
QSize parseRequest(const QByteArray &bytes);

// The helper's answer for a decoded picture or a refusal.
QByteArray encodeReply(const platform::LoadedPicture &decoded, Status refusal = Status::NotAPicture);

// Checks every field of a reply before a picture is made from it. 'largest' bounds the picture
// the request allows. On any fault the result carries no picture and says why.
platform::LoadedPicture parseReply(const QByteArray &bytes, QSize largest);

// The format a file's first bytes announce, by their magic numbers alone (nothing is parsed):
// what the game holds a reply's claim against. HEIF files are AVIF by their major brand
// "avif" or "avis", HEIC otherwise. SignatureSize bytes are enough.
inline constexpr int SignatureSize = 16;
Kind kindBySignature(const QByteArray &head);

// Whether a picture 'shown' can be 'full' brought down for a request that allows pictures up
// to 'largest': no larger, and the same proportions within a pixel's rounding each way and the
// 1 % by which a photo's thumbnail may differ, but for a strip's long side, which stops at
// 'largest'.
bool proportionsAgree(QSize shown, QSize full, QSize largest);

// The longest well-formed reply for pictures up to 'largest'.
qsizetype longestReply(QSize largest);

} // namespace decoder
