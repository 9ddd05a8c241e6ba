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

    if (needed.isValid() && !needed.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The scaled size applies before any EXIF rotation.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            needed.transpose();
        if (full.width() > needed.width() && full.height() > needed.height())
            reader.setScaledSize(coveringSize(full, needed));
    }

    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return failure(path, reader.errorString());
    if (picture.width() < MinimumSide || picture.height() < MinimumSide)
        return failure(path, QStringLiteral("picture is too small to cut"));
    return {picture, QString()};
}

} // namespace platform
