#include "qtreaders.h"

#include "picture/pictureloader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <utility>

namespace decodehelper::qtreaders {

namespace {

using picture::LoadedPicture;

// Qt's own allocation limit never goes above what a 200-megapixel picture at 16 bits a
// channel takes.
constexpr std::uint64_t LargestQtAllocation = 1600ULL << 20;

} // namespace

void prepare(Kind kind)
{
    for (const auto &[pluginKind, format] : {std::pair{Kind::Jpeg, "jpeg"}, std::pair{Kind::Gif, "gif"},
                                             std::pair{Kind::Tiff, "tiff"}, std::pair{Kind::WebP, "webp"}}) {
        if (kind != Kind::Unknown && kind != pluginKind)
            continue;
        QBuffer empty;
        if (!empty.open(QIODevice::ReadOnly))
            continue;
        QImageReader probe(&empty, format);
        probe.canRead();
    }
}

Decoded decode(int fd, const char *format, QSize needed, std::uint64_t room)
{
    QImageReader::setAllocationLimit(int(std::min(room / 2, LargestQtAllocation) >> 20));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0))
        return Decoded::refused(Reason::NotAPicture);
    const LoadedPicture loaded = picture::PictureLoader::load(&file, needed, format);
    if (loaded.ok())
        return Decoded::shown(loaded.picture, loaded.fullSize);
    // Qt refuses what is over its allocation limit like any broken file; say why instead.
    if (loaded.reason == Reason::NotAPicture && loaded.fullSize.isValid()
        && bytesToDecode(loaded.fullSize.width(), loaded.fullSize.height()) > room)
        return Decoded::refused(Reason::NoRoom);
    return Decoded::refused(loaded.reason);
}

} // namespace decodehelper::qtreaders
