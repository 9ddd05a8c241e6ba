#include "helperdecode.h"

#include "decodeprotocol.h"
#include "phoneformats.h"
#include "webp.h"

#include <QFile>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace decoder::helper {

namespace {

using platform::LoadedPicture;
using platform::PictureLoader;

// Files of the formats read whole into memory are refused past this; a 200-megapixel HEIF or
// JPEG XL is far smaller.
constexpr qint64 LargestWholeFile = 1LL << 30;
// Qt's own allocation limit never goes above what a 200-megapixel picture at 16 bits a
// channel takes.
constexpr std::uint64_t LargestQtAllocation = 1600ULL << 20;

LoadedPicture refused(LoadedPicture::Problem problem)
{
    return {QImage(), PictureLoader::reason(problem), problem};
}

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

const char *qtFormat(Kind kind)
{
    switch (kind) {
    case Kind::Bmp:
        return "bmp";
    case Kind::Jpeg:
        return "jpeg";
    case Kind::Gif:
        return "gif";
    case Kind::Png:
        return "png";
    case Kind::Tiff:
        return "tiff";
    case Kind::WebP:
        return "webp";
    case Kind::Unsupported:
    case Kind::Heif:
    case Kind::JpegXl:
        break;
    }
    return nullptr;
}

LoadedPicture decodeWithQt(int fd, const char *format, QSize needed, std::uint64_t room)
{
    QImageReader::setAllocationLimit(int(std::min(room / 2, LargestQtAllocation) >> 20));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        return refused(LoadedPicture::Problem::NotAPicture);
    const LoadedPicture decoded = PictureLoader::load(&file, needed, format);
    // Qt refuses what is over its allocation limit like any broken file; say why instead.
    if (!decoded.ok() && decoded.problem == LoadedPicture::Problem::NotAPicture && decoded.fullSize.isValid()
        && bytesToDecode(decoded.fullSize.width(), decoded.fullSize.height()) > room)
        return refused(LoadedPicture::Problem::NoRoom);
    return decoded;
}

LoadedPicture decodeKnown(int fd, Kind kind, QSize needed, std::uint64_t room)
{
    if (kind == Kind::Unsupported)
        return refused(LoadedPicture::Problem::Unsupported);
    // The formats whose libraries read from memory get the whole file, up to a limit.
    QByteArray whole;
    if (kind == Kind::WebP || kind == Kind::Heif || kind == Kind::JpegXl) {
        struct stat info{};
        if (fstat(fd, &info) != 0 || info.st_size > LargestWholeFile)
            return refused(LoadedPicture::Problem::TooLarge);
        whole = readAt(fd, 0, info.st_size);
    }
    if (kind == Kind::WebP) {
        LoadedPicture shown = webp::decode(whole, needed, room);
        if (!shown.ok() || !shown.picture.isNull())
            return shown;
        // An animation: Qt shows its first frame.
    }
    if (const char *format = qtFormat(kind))
        return decodeWithQt(fd, format, needed, room);
    const auto format = kind == Kind::Heif ? phoneformats::Format::Heif : phoneformats::Format::JpegXl;
    return phoneformats::decode(format, whole, needed, room);
}

} // namespace

Kind recognise(const QByteArray &head)
{
    // The magic numbers the game holds the reply against; HEIF and JPEG XL need a closer look.
    switch (decoder::kindBySignature(head)) {
    case decoder::Kind::Png:
        return Kind::Png;
    case decoder::Kind::Jpeg:
        return Kind::Jpeg;
    case decoder::Kind::Gif:
        return Kind::Gif;
    case decoder::Kind::Bmp:
        return Kind::Bmp;
    case decoder::Kind::Tiff:
        return Kind::Tiff;
    case decoder::Kind::WebP:
        return Kind::WebP;
    default:
        break;
    }
    switch (phoneformats::recognise(head)) {
    case phoneformats::Format::Heif:
        return Kind::Heif;
    case phoneformats::Format::JpegXl:
        return Kind::JpegXl;
    case phoneformats::Format::Other:
        break;
    }
    return Kind::Unsupported;
}

namespace {

// The format as the reply names it; HEIF files say by their brands whether they hold HEVC
// (HEIC) or AV1 (AVIF).
decoder::Kind replyKind(Kind kind, const QByteArray &head)
{
    switch (kind) {
    case Kind::Bmp:
        return decoder::Kind::Bmp;
    case Kind::Jpeg:
        return decoder::Kind::Jpeg;
    case Kind::Gif:
        return decoder::Kind::Gif;
    case Kind::Png:
        return decoder::Kind::Png;
    case Kind::Tiff:
        return decoder::Kind::Tiff;
    case Kind::WebP:
        return decoder::Kind::WebP;
    case Kind::Heif:
        return head.mid(8, 4) == "avif" || head.mid(8, 4) == "avis" ? decoder::Kind::Avif : decoder::Kind::Heic;
    case Kind::JpegXl:
        return decoder::Kind::JpegXl;
    case Kind::Unsupported:
        break;
    }
    return decoder::Kind::Unknown;
}

std::atomic<int> threadsForDecoding{0}; // 0: not chosen, the machine's cores

} // namespace

int decodingThreads()
{
    const int chosen = threadsForDecoding.load();
    return chosen > 0 ? chosen : std::clamp(QThread::idealThreadCount(), 1, 4);
}

void setDecodingThreads(int threads)
{
    threadsForDecoding = std::clamp(threads, 1, 4);
}

LoadedPicture decodePicture(int fd, QSize needed, std::uint64_t room)
{
    try {
        const QByteArray head = readAt(fd, 0, HeadSize);
        const Kind kind = recognise(head);
        LoadedPicture decoded = decodeKnown(fd, kind, needed, room);
        if (decoded.ok())
            decoded.kind = decoder::kindName(replyKind(kind, head));
        return decoded;
    } catch (const std::bad_alloc &) {
        return refused(LoadedPicture::Problem::NoRoom);
    }
}

} // namespace decoder::helper
