/*
 * Decodes a still WebP with libwebp straight into a QImage of the size
 * PictureLoader::broughtDownSize picks, so scaling happens during decoding. The header is read
 * first for size, alpha and animation, and helper::sizeProblem judges the full size against 'room'
 * before any pixel memory is taken; only then is libwebp's output pointed at the QImage's rows.
 */
#include "webp.h"

#include "helperdecode.h"

#include <webp/decode.h>

namespace decoder::webp {

namespace {

using platform::LoadedPicture;
using platform::PictureLoader;

LoadedPicture refused(LoadedPicture::Problem problem)
{
    return {QImage(), PictureLoader::reason(problem), problem};
}

} // namespace

LoadedPicture decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return refused(LoadedPicture::Problem::NotAPicture);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &config.input) != VP8_STATUS_OK)
        return refused(LoadedPicture::Problem::NotAPicture);
    if (config.input.has_animation)
        return {QImage(), QString()}; // Qt's plugin shows an animation's first frame
    const qint64 width = config.input.width;
    const qint64 height = config.input.height;
    const LoadedPicture::Problem problem = helper::sizeProblem(width, height, room);
    if (problem != LoadedPicture::Problem::None)
        return refused(problem);

    const QSize target = PictureLoader::broughtDownSize(QSize(int(width), int(height)), needed);
    const bool alpha = config.input.has_alpha;
    // Three bytes per pixel without alpha and four with it, matching MODE_RGB and MODE_RGBA below;
    // a null image means the allocation failed.
    QImage shown(target, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (shown.isNull())
        return refused(LoadedPicture::Problem::NoRoom);
    config.options.use_threads = helper::decodingThreads() > 1;
    // Scaling is asked for only when the target differs, for example a 1000 × 750 target for a
    // 4000 × 3000 picture.
    if (target != QSize(int(width), int(height))) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    // Straight into the picture's own rows.
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = shown.bits();
    // Qt pads each row to a multiple of four bytes, so a 5-pixel RGB888 row takes 16 bytes, not
    // 15; libwebp must step by this stride.
    config.output.u.RGBA.stride = int(shown.bytesPerLine());
    config.output.u.RGBA.size = size_t(shown.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    // With external memory libwebp owns no pixels here, so this leaves the rows of 'shown' intact.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return refused(LoadedPicture::Problem::NotAPicture);
    LoadedPicture result{shown, QString()};
    result.fullSize = QSize(int(width), int(height));
    return result;
}

} // namespace decoder::webp
