/*
 * Recognises HEIF/AVIF and JPEG XL from a file's first bytes and decodes them with libheif and
 * libjxl on the calling thread. decode() picks the decoder by Format; each decoder runs the size
 * check from its header before any pixel is decoded, and HEIF checks again on what came out. Every
 * failure is a LoadedPicture with a null image and a reason, NotAPicture unless the size check
 * names another problem. prepare() has to run before the lock-down.
 */
#include "phoneformats.h"

#include "helperdecode.h"

#include <libheif/heif.h>
#include <jxl/decode.h>

#include <cstring>
#include <memory>

namespace decoder::phoneformats {

namespace {

using platform::LoadedPicture;
using platform::PictureLoader;

// Most failures here are a file that is not a readable picture, so NotAPicture is the default.
LoadedPicture refused(const QString &reason, LoadedPicture::Problem problem = LoadedPicture::Problem::NotAPicture)
{
    return {QImage(), reason, problem};
}

// The size checks every format gets before a pixel is decoded.
LoadedPicture checkSize(qint64 width, qint64 height, std::uint64_t room)
{
    // The same rule as helper::sizeProblem: the game's limits first, then memory. For example,
    // 4000 × 3000 needs 4000 × 3000 × 8 = 96,000,000 bytes, so with 64 MB of room it comes back
    // NoRoom even when the game's limits pass.
    LoadedPicture::Problem problem = PictureLoader::sizeProblem(width, height);
    if (problem == LoadedPicture::Problem::None && helper::bytesToDecode(width, height) > room)
        problem = LoadedPicture::Problem::NoRoom;
    if (problem != LoadedPicture::Problem::None)
        return refused(PictureLoader::reason(problem), problem);
    // Callers only test ok() on this; its null image is never used.
    return {QImage(), QString()};
}

// Compares exactly four bytes with each known brand, so 'brand' needs four readable bytes and no
// terminator.
bool isStillPictureBrand(const char *brand)
{
    for (const char *known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "mif2", "msf1", "avif", "avis"}) {
        if (std::memcmp(brand, known, 4) == 0)
            return true;
    }
    return false;
}

// Reads straight from 'bytes' without copying, so 'bytes' must outlive the context, which it does
// as the caller's argument.
LoadedPicture decodeHeif(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return refused(QStringLiteral("HEIF を読む準備ができません"));
    // Tiles one after another on this thread: no thread may start after the lock-down.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                   size_t(bytes.size()), nullptr);
    if (error.code != heif_error_Ok)
        return refused(QStringLiteral("HEIF として読み込めません（%1）").arg(QString::fromUtf8(error.message)));
    heif_image_handle *rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Wrapped before the error test: on failure rawHandle stays null, and unique_ptr then never
    // calls the release.
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle, heif_image_handle_release);
    if (error.code != heif_error_Ok)
        return refused(QStringLiteral("HEIF に主画像がありません（%1）").arg(QString::fromUtf8(error.message)));
    // From the header alone, before the costly heif_decode_image.
    const LoadedPicture size = checkSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), room);
    if (!size.ok())
        return size;

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 0; // rotation and mirror apply, as the phone shows it
    options->convert_hdr_to_8bit = 1;    // 10 and 12 bits a channel come down to 8
    heif_image *rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    if (error.code != heif_error_Ok)
        return refused(QStringLiteral("HEIF の画像を復号できません（%1）").arg(QString::fromUtf8(error.message)));

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The coded stream may hold another size than the header promised: check what came out.
    const LoadedPicture decodedSize = checkSize(width, height, room);
    if (!decodedSize.ok())
        return decodedSize;
    const int channels = alpha ? 4 : 3;
    // Each row must hold width × channels bytes, and the plane must really be 8 bits, or QImage
    // would read past a row or misread the pixels.
    if (!pixels || width < 1 || height < 1 || stride < width * channels
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return refused(QStringLiteral("HEIF の画素を受け取れません"));
    // Borrows libheif's plane without owning it; it is only valid while 'image' lives.
    const QImage view(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The copy owns its pixels before libheif frees its own.
    QImage decoded = PictureLoader::bringDown(view.copy(), needed);
    return {decoded, QString()};
}

// Events come in order: BASIC_INFO gives the size, NEED_IMAGE_OUT_BUFFER asks for memory,
// FULL_IMAGE says the frame is done. Anything else ends the decode with a refusal.
LoadedPicture decodeJpegXl(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    const std::unique_ptr<JxlDecoder, decltype(&JxlDecoderDestroy)> jxl(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    // No parallel runner: the whole decode runs on this thread.
    if (!jxl || JxlDecoderSubscribeEvents(jxl.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
        || JxlDecoderSetKeepOrientation(jxl.get(), JXL_FALSE) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(jxl.get(), reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
               != JXL_DEC_SUCCESS)
        return refused(QStringLiteral("JPEG XL を読む準備ができません"));
    // All the input is given at once, so a truncated file shows up as NEED_MORE_INPUT and is
    // refused below.
    JxlDecoderCloseInput(jxl.get());

    QImage decoded;
    // Channels and row alignment are set once BASIC_INFO is known; 4 channels is only a starting
    // value.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(jxl.get())) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(jxl.get(), &info) != JXL_DEC_SUCCESS)
                return refused(QStringLiteral("JPEG XL の大きさを読めません"));
            // Orientations 5 to 8 turn the picture by a quarter: width and height change places.
            const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
            // With orientation 6 and a 4000 × 3000 stream, the picture checked and allocated is
            // 3000 × 4000.
            const qint64 width = turned ? info.ysize : info.xsize;
            const qint64 height = turned ? info.xsize : info.ysize;
            const LoadedPicture size = checkSize(width, height, room);
            if (!size.ok())
                return size;
            const bool alpha = info.alpha_bits > 0;
            format.num_channels = alpha ? 4 : 3;
            format.align = 4; // QImage rows start on 4-byte boundaries
            // QImage pads RGB888 rows to 4 bytes (3 pixels take 9 bytes, padded to 12), which is
            // why align is 4 above.
            decoded = QImage(int(width), int(height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            if (decoded.isNull())
                return refused(QStringLiteral("JPEG XL の画像を置くメモリーがありません"));
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needs = 0;
            // A null image means no BASIC_INFO came first; the size test keeps libjxl from writing
            // past the QImage's memory.
            if (decoded.isNull() || JxlDecoderImageOutBufferSize(jxl.get(), &format, &needs) != JXL_DEC_SUCCESS
                || needs > size_t(decoded.sizeInBytes())
                || JxlDecoderSetImageOutBuffer(jxl.get(), &format, decoded.bits(), size_t(decoded.sizeInBytes()))
                       != JXL_DEC_SUCCESS)
                return refused(QStringLiteral("JPEG XL の画素を受け取れません"));
            break;
        }
        case JXL_DEC_FULL_IMAGE: // the first frame of an animation is the picture
            return {PictureLoader::bringDown(decoded, needed), QString()};
        // SUCCESS before FULL_IMAGE means the stream ended without a frame.
        case JXL_DEC_SUCCESS:
        case JXL_DEC_NEED_MORE_INPUT:
        case JXL_DEC_ERROR:
        default:
            return refused(QStringLiteral("JPEG XL として読み込めません"));
        }
    }
}

} // namespace

// JPEG XL is tried first, as a bare codestream or in its container; then ISO media with an ftyp
// box.
Format recognise(const QByteArray &head)
{
    const auto *data = reinterpret_cast<const uint8_t *>(head.constData());
    const JxlSignature jxl = JxlSignatureCheck(data, size_t(head.size()));
    if (jxl == JXL_SIG_CODESTREAM || jxl == JXL_SIG_CONTAINER)
        return Format::JpegXl;
    // An 'ftyp' box first: its size, the major brand, a minor version, then compatible brands.
    if (head.size() < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return Format::Other;
    // The box size is big-endian: 00 00 00 18 gives 24, so compatible brands sit at offsets 16 and
    // 20.
    const quint32 boxSize = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    // Under 16 leaves no room for major brand and minor version; the ISO special sizes 0 and 1
    // fall out here too.
    if (boxSize < 16 || boxSize % 4 != 0)
        return Format::Other;
    // The major brand is at offset 8; the minor version at 12 is skipped.
    if (isStillPictureBrand(head.constData() + 8))
        return Format::Heif;
    // Brands past the bytes given are not seen: with HeadSize 64, at most 12 compatible brands are
    // checked.
    const qsizetype end = std::min<qsizetype>(boxSize, head.size());
    for (qsizetype at = 16; at + 4 <= end; at += 4) {
        if (isStillPictureBrand(head.constData() + at))
            return Format::Heif;
    }
    return Format::Other;
}

void prepare()
{
    heif_init(nullptr);
}

platform::LoadedPicture decode(Format format, const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    switch (format) {
    case Format::Heif:
        return decodeHeif(bytes, needed, room);
    case Format::JpegXl:
        return decodeJpegXl(bytes, needed, room);
    case Format::Other:
        break;
    }
    // Other gets the same words the game uses for a file that is not a picture.
    return refused(PictureLoader::reason(LoadedPicture::Problem::NotAPicture));
}

} // namespace decoder::phoneformats
