#include "jpegxl.h"

#include "shrink.h"
#include "threads.h"

#include "picture/sizes.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <QImage>

#include <memory>

namespace decodehelper::jpegxl {

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    const std::unique_ptr<JxlDecoder, decltype(&JxlDecoderDestroy)> jxl(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    // Groups of the picture decode side by side on the runner's threads.
    const bool parallel = decodingThreads() > 1;
    const std::unique_ptr<void, decltype(&JxlThreadParallelRunnerDestroy)> runner(
        parallel ? JxlThreadParallelRunnerCreate(nullptr, size_t(decodingThreads())) : nullptr,
        JxlThreadParallelRunnerDestroy);
    if (!jxl || (parallel && !runner)
        || (parallel && JxlDecoderSetParallelRunner(jxl.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        || JxlDecoderSubscribeEvents(jxl.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
        || JxlDecoderSetKeepOrientation(jxl.get(), JXL_FALSE) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(jxl.get(), reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
               != JXL_DEC_SUCCESS)
        return Decoded::refused(Reason::NotAPicture);
    JxlDecoderCloseInput(jxl.get());

    QImage decoded;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(jxl.get())) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(jxl.get(), &info) != JXL_DEC_SUCCESS)
                return Decoded::refused(Reason::NotAPicture);
            // Orientations 5 to 8 turn the picture by a quarter: width and height change places.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const qint64 width = turned ? info.ysize : info.xsize;
            const qint64 height = turned ? info.xsize : info.ysize;
            if (const Reason size = sizeCheck(width, height, room); size != Reason::Picture)
                return Decoded::refused(size);
            const bool alpha = info.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            format.align = 4; // QImage rows start on 4-byte boundaries
            decoded = QImage(int(width), int(height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            if (decoded.isNull())
                return Decoded::refused(Reason::NoRoom);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needs = 0;
            if (decoded.isNull() || JxlDecoderImageOutBufferSize(jxl.get(), &format, &needs) != JXL_DEC_SUCCESS
                || needs > size_t(decoded.sizeInBytes())
                || JxlDecoderSetImageOutBuffer(jxl.get(), &format, decoded.bits(), size_t(decoded.sizeInBytes()))
                       != JXL_DEC_SUCCESS)
                return Decoded::refused(Reason::NotAPicture);
            break;
        }
        case JXL_DEC_FULL_IMAGE: { // the first frame of an animation is the picture
            const QSize target = picture::broughtDownSize(decoded.size(), needed);
            const QImage shown = shrink::fromInterleaved(decoded.constBits(), decoded.width(), decoded.height(),
                                                         decoded.bytesPerLine(), format.num_channels == 4 ? 4 : 3, target);
            return Decoded::shown(shown, decoded.size());
        }
        case JXL_DEC_SUCCESS:
        case JXL_DEC_NEED_MORE_INPUT:
        case JXL_DEC_ERROR:
        default:
            return Decoded::refused(Reason::NotAPicture);
        }
    }
}

DecoderModule module()
{
    return {ModuleVersion, Kind::JpegXl, nullptr, decode};
}

} // namespace decodehelper::jpegxl
