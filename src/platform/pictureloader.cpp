#include "pictureloader.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The smallest size of the picture's aspect that covers 'needed' in both directions.
QSize coveringSize(QSize full, QSize needed)
{
    const double factor = std::max(double(needed.width()) / full.width(),
                                   double(needed.height()) / full.height());
    return QSize(std::clamp(int(std::ceil(full.width() * factor)), 1, full.width()),
                 std::clamp(int(std::ceil(full.height() * factor)), 1, full.height()));
}

LoadedPicture failure(const QString &path, const QString &reason)
{
    return {QImage(), QStringLiteral("%1: %2").arg(path, reason)};
}

} // namespace

LoadedPicture PictureLoader::load(const QString &path, QSize needed)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(path, QStringLiteral("no such file"));
    if (!info.isFile())
        return failure(path, QStringLiteral("not a file"));
    if (!info.isReadable())
        return failure(path, QStringLiteral("permission denied"));

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    const QSize full = reader.size();
    if (!full.isValid())
        return failure(path, reader.errorString());
    if (full.width() < MinimumSide || full.height() < MinimumSide)
        return failure(path, QStringLiteral("picture is too small to cut"));
    if (qint64(full.width()) * full.height() > MaximumPixels)
        return failure(path, QStringLiteral("picture is too large"));

    const bool wantsLimit = needed.isValid() && !needed.isEmpty();
    if (wantsLimit && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The scaled size applies before any EXIF rotation.
        const QSize stored = (reader.transformation() & QImageIOHandler::TransformationRotate90)
                                 ? needed.transposed() : needed;
        if (full.width() > stored.width() && full.height() > stored.height())
            reader.setScaledSize(coveringSize(full, stored));
    }

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return failure(path, reader.errorString());
    if (picture.width() < MinimumSide || picture.height() < MinimumSide)
        return failure(path, QStringLiteral("picture is too small to cut"));

    // Decoders that cannot scale (BMP, GIF) give the whole picture: bring a large one down to
    // what the screen needs once, here, instead of in every cell and every repaint of the
    // preview. One less than twice the size each way is cheaper to cut as it is.
    if (wantsLimit) {
        const QSize target = coveringSize(picture.size(), needed);
        if (qint64(target.width()) * target.height() * 4 < qint64(picture.width()) * picture.height())
            picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {picture, QString()};
}

} // namespace platform
