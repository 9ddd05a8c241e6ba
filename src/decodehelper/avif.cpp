#include "avif.h"

#include "heif.h"
#include "shrink.h"
#include "threads.h"

#include "picture/sizes.h"

#include <avif/avif.h>

#include <QTransform>

#include <memory>
#include <optional>

namespace decodehelper::avif {

namespace {

// libavif 1.0 renamed the mirror's field from 'mode' to 'axis'; the meaning is the same.
int mirrorAxis(const avifImageMirror &mirror)
{
#if AVIF_VERSION_MAJOR >= 1
    return mirror.axis;
#else
    return mirror.mode;
#endif
}

// Qt 6.9 renamed mirrored() to flipped(), and 6.11 warns of the old name.
QImage flippedImage(const QImage &image, Qt::Orientations orientations)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    return image.flipped(orientations);
#else
    return image.mirrored(orientations.testFlag(Qt::Horizontal), orientations.testFlag(Qt::Vertical));
#endif
}

// The planes turned and mirrored as the file asks, on the shrunk picture: irot (quarter turns
// anticlockwise), then imir (0: top and bottom exchanged, 1: left and right).
QImage transformed(const QImage &picture, int quarterTurns, int mirror)
{
    QImage out = quarterTurns ? picture.transformed(QTransform().rotate(-90.0 * quarterTurns)) : picture;
    if (mirror == 0)
        out = flippedImage(out, Qt::Vertical);
    else if (mirror == 1)
        out = flippedImage(out, Qt::Horizontal);
    return out;
}

// AVIF through libavif and dav1d on all the helper's threads, as fast as the AV1 decoder
// goes; the YUV planes shrink and convert in one pass. A null picture (and no error) leaves
// the file to libheif: alpha, cropping, limited range, anything out of the ordinary.
std::optional<Decoded> decodePrimary(const QByteArray &bytes, QSize displayed, QSize needed)
{
    const std::optional<Decoded> declined;
    const std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder(avifDecoderCreate(), avifDecoderDestroy);
    if (!decoder)
        return declined;
    decoder->maxThreads = decodingThreads();
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    if (avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
            != AVIF_RESULT_OK
        || avifDecoderParse(decoder.get()) != AVIF_RESULT_OK || decoder->alphaPresent
        || (decoder->image->transformFlags & (AVIF_TRANSFORM_CLAP | AVIF_TRANSFORM_PASP))
        || decoder->image->yuvRange != AVIF_RANGE_FULL)
        return declined;
    if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK)
        return declined;
    const avifImage *image = decoder->image;
    const int quarterTurns = (image->transformFlags & AVIF_TRANSFORM_IROT) ? image->irot.angle % 4 : 0;
    const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) ? mirrorAxis(image->imir) : -1;
    const QSize stored(int(image->width), int(image->height));
    // libheif's header and the coded stream must agree on the size, as it shows.
    if ((quarterTurns % 2 ? stored.transposed() : stored) != displayed)
        return declined;
    shrink::YCbCrFormat format;
    if (!shrink::matrixWeights(int(image->matrixCoefficients), &format.kr, &format.kb))
        return declined;
    format.bits = int(image->depth);
    const auto plane = [image](int channel, int width, int height) {
        return shrink::Plane{image->yuvPlanes[channel], width, height, qsizetype(image->yuvRowBytes[channel])};
    };
    const int chromaWidth = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV444 ? stored.width() : (stored.width() + 1) / 2;
    const int chromaHeight = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? (stored.height() + 1) / 2 : stored.height();
    const bool grey = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    if (!grey && image->yuvFormat != AVIF_PIXEL_FORMAT_YUV444 && image->yuvFormat != AVIF_PIXEL_FORMAT_YUV422
        && image->yuvFormat != AVIF_PIXEL_FORMAT_YUV420)
        return declined;
    const QSize target = picture::broughtDownSize(displayed, needed);
    const QImage shrunk = shrink::fromYCbCr(plane(AVIF_CHAN_Y, stored.width(), stored.height()),
                                            grey ? shrink::Plane() : plane(AVIF_CHAN_U, chromaWidth, chromaHeight),
                                            grey ? shrink::Plane() : plane(AVIF_CHAN_V, chromaWidth, chromaHeight),
                                            format, quarterTurns % 2 ? target.transposed() : target);
    if (shrunk.isNull())
        return declined;
    return Decoded::shown(transformed(shrunk, quarterTurns, mirror), displayed);
}

} // namespace

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    return heif::decodeWithPrimary(bytes, needed, room, decodePrimary);
}

DecoderModule module()
{
    return {ModuleVersion, Kind::Avif, heif::prepare, decode};
}

} // namespace decodehelper::avif
