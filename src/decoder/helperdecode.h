#pragma once

#include "platform/pictureloader.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>

// What the decoding helper does with a picture once it is locked down: tell the format from
// the content, refuse every format the game does not offer, decode the rest at the size the
// screen needs within the memory it was given.
namespace decoder::helper {

enum class Kind { Unsupported, Bmp, Jpeg, Gif, Png, Tiff, WebP, Heif, JpegXl };

// How many leading bytes recognise() wants.
inline constexpr int HeadSize = 64;

// Known from the content alone; a name proves nothing.
Kind recognise(const QByteArray &head);

// The bytes a picture of this size may take while it decodes: the picture and one working
// copy, at up to 4 bytes a pixel.
inline std::uint64_t bytesToDecode(qint64 width, qint64 height)
{
    return std::uint64_t(width) * std::uint64_t(height) * 8;
}

// The game's size rule (PictureLoader::sizeProblem), and NoRoom for a picture that would take
// more than 'room' bytes to decode: what every format checks from its header.
inline platform::LoadedPicture::Problem sizeProblem(qint64 width, qint64 height, std::uint64_t room)
{
    const platform::LoadedPicture::Problem problem = platform::PictureLoader::sizeProblem(width, height);
    if (problem == platform::LoadedPicture::Problem::None && bytesToDecode(width, height) > room)
        return platform::LoadedPicture::Problem::NoRoom;
    return problem;
}

// Threads one picture's decode may use beside the calling one: the machine's cores, at most 4,
// well inside the helper's thread limit. 1 keeps every decoder on the calling thread (the
// in-process fuzzer, which would otherwise spend its time starting threads).
int decodingThreads();
void setDecodingThreads(int threads);

// Decodes the regular file open on 'fd' into at most PictureLoader::largestResult(needed),
// with at most 'room' bytes of memory for it. Reads from 'fd' without moving its offset.
platform::LoadedPicture decodePicture(int fd, QSize needed, std::uint64_t room);

} // namespace decoder::helper
