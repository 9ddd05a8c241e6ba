#include "pictureloader.h"

#include "sizes.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace picture {

namespace {

LoadedPicture refused(Reason reason, QSize fullSize = QSize())
{
    LoadedPicture loaded;
    loaded.reason = reason;
    loaded.fullSize = fullSize;
    return loaded;
}

LoadedPicture unreadable(LoadedPicture::File file)
{
    LoadedPicture loaded = refused(Reason::NotAPicture);
    loaded.file = file;
    return loaded;
}

LoadedPicture notAPicture(const QImageReader &reader, QSize fullSize = QSize())
{
    LoadedPicture loaded = refused(Reason::NotAPicture, fullSize);
    loaded.readerError = reader.errorString();
    return loaded;
}

// 'formatNamed': the reader was given the one format it may use.
LoadedPicture read(QImageReader &reader, QSize needed, bool formatNamed = false)
{
    if (formatNamed)
        reader.setAutoDetectImageFormat(false); // that format's decoder and no other
    else
        reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    const QSize full = reader.size();
    if (!full.isValid())
        return notAPicture(reader);
    // The file's own size as it shows, told with failures too: a caller may know why it failed.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? full.transposed() : full;
    if (const Reason reason = sizeReason(full.width(), full.height()); reason != Reason::Picture)
        return refused(reason, shown);

    // Qt's PNG reader scales 1-bit and palette pictures wrongly (their pixels come out as
    // noise): those, small as they are on disk, are read whole and brought down after.
    const QImage::Format storedFormat = reader.imageFormat();
    const bool palette = storedFormat == QImage::Format_Mono || storedFormat == QImage::Format_MonoLSB
                         || storedFormat == QImage::Format_Indexed8;
    // Qt 6.8's PNG reader answers no to ScaledSize yet scales as 6.4's did: it is asked too.
    // Whatever a reader gives back is brought down below, so one that ignores it costs time only.
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize) || reader.format() == "png";
    if (needed.isValid() && !needed.isEmpty() && !palette && scales) {
        // The scaled size applies before any EXIF rotation.
        const QSize stored = turned ? needed.transposed() : needed;
        if (full.width() > stored.width() && full.height() > stored.height())
            reader.setScaledSize(coveringSize(full, stored));
    }

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return notAPicture(reader, shown);
    if (picture.width() < MinimumSide || picture.height() < MinimumSide)
        return refused(Reason::TooSmall, shown);

    LoadedPicture loaded;
    loaded.picture = bringDown(picture, needed);
    loaded.fullSize = shown;
    return loaded;
}

} // namespace

LoadedPicture PictureLoader::load(const QString &path, QSize needed)
{
    const QFileInfo info(path);
    if (!info.exists())
        return unreadable(LoadedPicture::File::Missing);
    if (!info.isFile())
        return unreadable(LoadedPicture::File::NotAFile);
    if (!info.isReadable())
        return unreadable(LoadedPicture::File::NotReadable);

    QImageReader reader(path);
    return read(reader, needed);
}

LoadedPicture PictureLoader::load(QIODevice *device, QSize needed, const QByteArray &format)
{
    QImageReader reader(device, format);
    return read(reader, needed, !format.isEmpty());
}

} // namespace picture
