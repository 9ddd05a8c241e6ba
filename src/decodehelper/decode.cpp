#include "decode.h"

#include "formats.h"
#include "qtreaders.h"

#include <QByteArray>

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace decodehelper {

namespace {

// Files of the formats read whole into memory are refused past this; a 200-megapixel HEIF or
// JPEG XL is far smaller.
constexpr qint64 LargestWholeFile = 1LL << 30;

// Reads 'count' bytes from 'offset'; fewer at the end of the file, none on an error.
QByteArray readAt(int fd, qint64 offset, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const ssize_t part = pread(fd, bytes.data() + got, size_t(count - got), off_t(offset + got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return QByteArray();
        if (part == 0)
            break;
        got += part;
    }
    bytes.resize(got);
    return bytes;
}

Decoded decodeAs(const Format &format, int fd, QSize needed, std::uint64_t room)
{
    if (format.decode) {
        struct stat info{};
        if (fstat(fd, &info) != 0 || info.st_size > LargestWholeFile)
            return Decoded::refused(Reason::TooLarge);
        if (std::optional<Decoded> decoded = format.decode(readAt(fd, 0, info.st_size), needed, room))
            return *decoded;
    }
    if (format.qtFormat)
        return qtreaders::decode(fd, format.qtFormat, needed, room);
    return Decoded::refused(Reason::NotAPicture);
}

} // namespace

Decoded decodePicture(int fd, QSize needed, std::uint64_t room)
{
    try {
        const Format *format = formatOf(readAt(fd, 0, HeadSize));
        if (!format)
            return Decoded::refused(Reason::Unsupported);
        Decoded decoded = decodeAs(*format, fd, needed, room);
        if (decoded.ok())
            decoded.kind = format->kind;
        return decoded;
    } catch (const std::bad_alloc &) {
        return Decoded::refused(Reason::NoRoom);
    }
}

} // namespace decodehelper
