#include "pictureloader.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace picture {

namespace {

// The smallest size of the picture's aspect that covers 'needed' in both directions.
QSize coveringSize(QSize full, QSize needed)
{
    const double factor = std::max(double(needed.width()) / full.width(),
                                   double(needed.height()) / full.height());
    return QSize(std::clamp(int(std::ceil(full.width() * factor)), 1, full.width()),
                 std::clamp(int(std::ceil(full.height() * factor)), 1, full.height()));
}

LoadedPicture failure(const QString &source, const QString &reason,
                      LoadedPicture::Problem problem = LoadedPicture::Problem::NotAPicture)
{
    return {QImage(), source.isEmpty() ? reason : QStringLiteral("%1: %2").arg(source, reason), problem};
}

LoadedPicture refused(const QString &source, LoadedPicture::Problem problem)
{
    return failure(source, PictureLoader::reason(problem), problem);
}

LoadedPicture notAPicture(const QString &source, const QImageReader &reader)
{
    return failure(source, QStringLiteral("%1（%2）")
                               .arg(PictureLoader::reason(LoadedPicture::Problem::NotAPicture), reader.errorString()));
}

// 'formatNamed': the reader was given the one format it may use.
LoadedPicture read(QImageReader &reader, const QString &source, QSize needed, bool formatNamed = false)
{
    if (formatNamed)
        reader.setAutoDetectImageFormat(false); // that format's decoder and no other
    else
        reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    const QSize full = reader.size();
    if (!full.isValid())
        return notAPicture(source, reader);
    // The file's own size as it shows, told with failures too: a caller may know why it failed.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const auto withFullSize = [shown = turned ? full.transposed() : full](LoadedPicture loaded) {
        loaded.fullSize = shown;
        return loaded;
    };
    if (const auto problem = PictureLoader::sizeProblem(full.width(), full.height()); problem != LoadedPicture::Problem::None)
        return withFullSize(refused(source, problem));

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
        return withFullSize(notAPicture(source, reader));
    if (picture.width() < PictureLoader::MinimumSide || picture.height() < PictureLoader::MinimumSide)
        return withFullSize(refused(source, LoadedPicture::Problem::TooSmall));

    return withFullSize({PictureLoader::bringDown(picture, needed), QString()});
}

} // namespace

LoadedPicture::Problem PictureLoader::sizeProblem(qint64 width, qint64 height)
{
    if (width < MinimumSide || height < MinimumSide)
        return LoadedPicture::Problem::TooSmall;
    if (width * height > MaximumPixels)
        return LoadedPicture::Problem::TooLarge;
    return LoadedPicture::Problem::None;
}

QString PictureLoader::reason(LoadedPicture::Problem problem)
{
    switch (problem) {
    case LoadedPicture::Problem::TooSmall:
        return QStringLiteral("画像が小さすぎて 3 × 3 に分けられません");
    case LoadedPicture::Problem::TooLarge:
        return QStringLiteral("画像が大きすぎます（2 億画素まで）");
    case LoadedPicture::Problem::NotAPicture:
        return QStringLiteral("画像として読み込めません");
    case LoadedPicture::Problem::Unsupported:
        return QStringLiteral("対応していない形式です（BMP、JPEG、GIF、PNG、TIFF、WebP、HEIC/HEIF、AVIF、JPEG XL のみ）");
    case LoadedPicture::Problem::NoRoom:
        return QStringLiteral("この画像を読み込むだけのメモリーがありません");
    case LoadedPicture::Problem::None:
        break;
    }
    return QString();
}

QSize PictureLoader::broughtDownSize(QSize size, QSize needed)
{
    // Decoders that cannot scale (BMP, GIF) give the whole picture: bring a large one down to
    // what the screen needs once, instead of in every cell and every repaint of the preview.
    // One less than twice the size each way is cheaper to cut as it is.
    if (!needed.isValid() || needed.isEmpty() || size.isEmpty())
        return size;
    const QSize largest = largestResult(needed);
    const QSize target = coveringSize(size, needed).boundedTo(largest);
    const bool oversized = size.width() > largest.width() || size.height() > largest.height();
    if (oversized || qint64(target.width()) * target.height() * 4 < qint64(size.width()) * size.height())
        return target;
    return size;
}

QImage PictureLoader::bringDown(const QImage &picture, QSize needed)
{
    const QSize size = broughtDownSize(picture.size(), needed);
    if (size == picture.size())
        return picture;
    // Qt scales 1-bit and palette pictures into their own format, dithering the colours into
    // noise: they become true colour first.
    if (picture.depth() <= 8) {
        const QImage::Format full = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        return picture.convertToFormat(full).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize PictureLoader::largestResult(QSize needed)
{
    return QSize(std::max(MinimumSide, needed.width() * MaximumOversize),
                 std::max(MinimumSide, needed.height() * MaximumOversize));
}

LoadedPicture PictureLoader::load(const QString &path, QSize needed)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(path, QStringLiteral("ファイルがありません"));
    if (!info.isFile())
        return failure(path, QStringLiteral("ファイルではありません"));
    if (!info.isReadable())
        return failure(path, QStringLiteral("読み取りが許可されていません"));

    QImageReader reader(path);
    return read(reader, path, needed);
}

LoadedPicture PictureLoader::load(QIODevice *device, QSize needed, const QByteArray &format)
{
    QImageReader reader(device, format);
    return read(reader, QString(), needed, !format.isEmpty());
}

} // namespace picture
