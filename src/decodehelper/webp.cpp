#include "webp.h"

#include "threads.h"

#include "picture/sizes.h"

#include <webp/decode.h>

namespace decodehelper::webp {

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Decoded::refused(Reason::NotAPicture);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &config.input) != VP8_STATUS_OK)
        return Decoded::refused(Reason::NotAPicture);
    if (config.input.has_animation)
        return std::nullopt; // Qt's plugin shows an animation's first frame
    const qint64 width = config.input.width;
    const qint64 height = config.input.height;
    if (const Reason size = sizeCheck(width, height, room); size != Reason::Picture)
        return Decoded::refused(size);

    const QSize target = picture::broughtDownSize(QSize(int(width), int(height)), needed);
    const bool alpha = config.input.has_alpha;
    QImage shown(target, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (shown.isNull())
        return Decoded::refused(Reason::NoRoom);
    config.options.use_threads = decodingThreads() > 1;
    if (target != QSize(int(width), int(height))) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    // Straight into the picture's own rows.
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = shown.bits();
    config.output.u.RGBA.stride = int(shown.bytesPerLine());
    config.output.u.RGBA.size = size_t(shown.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return Decoded::refused(Reason::NotAPicture);
    return Decoded::shown(shown, QSize(int(width), int(height)));
}

} // namespace decodehelper::webp
