#include "heif.h"

#include "shrink.h"
#include "threads.h"

#include "picture/sizes.h"

#include <libheif/heif.h>

#include <memory>
#include <utility>
#include <vector>

namespace decodehelper::heif {

namespace {

using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using HeifImage = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

bool covers(qint64 width, qint64 height, QSize needed)
{
    return width >= needed.width() && height >= needed.height();
}

// Decoded the right way up (rotation, mirror and crop applied) as 8-bit RGB, by libheif.
HeifImage decodeToRgb(const heif_image_handle *handle, heif_error *error)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 0; // rotation and mirror apply, as the phone shows it
    options->convert_hdr_to_8bit = 1;    // 10 and 12 bits a channel come down to 8
    heif_image *image = nullptr;
    *error = heif_decode_image(handle, &image, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    return HeifImage(error->code == heif_error_Ok ? image : nullptr, heif_image_release);
}

// A colour description libheif hands out, or none. libheif can hand one out together with an
// error (for values it does not know): it is freed either way.
heif_color_profile_nclx *profileOrNone(heif_error error, heif_color_profile_nclx *profile)
{
    if (error.code == heif_error_Ok)
        return profile;
    heif_nclx_color_profile_free(profile);
    return nullptr;
}

// Takes 'nclx' (none: the defaults, BT.601 at full range) into 'format'; false for what libheif
// should convert itself: another matrix, or limited range, where encoders disagree with their
// own colour boxes (avifenc's 8-bit "limited" files hold full-range samples) and libheif's
// conversion shows them as they were meant.
bool convertibleHere(heif_color_profile_nclx *nclx, shrink::YCbCrFormat *format)
{
    if (!nclx)
        return true;
    const bool known = shrink::matrixWeights(int(nclx->matrix_coefficients), &format->kr, &format->kb);
    format->fullRange = nclx->full_range_flag != 0;
    heif_nclx_color_profile_free(nclx);
    return known && format->fullRange;
}

// libheif before 1.23 hands on no coder's planes: asked for YCbCr 4:2:0, 1.15 (Debian 12)
// converts the decoded picture to RGB and back, which took its decoding thread 27 ms more for a
// 5-megapixel photo than the RGB planes it makes anyway. 1.23 passes the planes on as they are.
bool planesComeThroughRgb()
{
    return heif_get_version_number_major() == 1 && heif_get_version_number_minor() < 23;
}

// Decoded the right way up at the coder's own bit depth, with no colour conversion yet where
// libheif allows: YCbCr 4:2:0 planes as phones store them, or on an older libheif the RGB planes
// it converts to in any case. Pictures with alpha, and files whose colours this does not
// convert, come as libheif's interleaved RGB(A): decided before decoding, so that no picture is
// decoded twice.
HeifImage decodeNative(const heif_image_handle *handle, heif_error *error)
{
    if (heif_image_handle_has_alpha_channel(handle))
        return decodeToRgb(handle, error);
    const std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    options->ignore_transformations = 0;
    heif_image *image = nullptr;
    if (planesComeThroughRgb()) {
        *error = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_444, options.get());
        return HeifImage(error->code == heif_error_Ok ? image : nullptr, heif_image_release);
    }
    heif_color_profile_nclx *nclx = nullptr;
    const heif_error described = heif_image_handle_get_nclx_color_profile(handle, &nclx);
    shrink::YCbCrFormat format;
    if (!convertibleHere(profileOrNone(described, nclx), &format))
        return decodeToRgb(handle, error);
    *error = heif_decode_image(handle, &image, heif_colorspace_YCbCr, heif_chroma_420, options.get());
    return HeifImage(error->code == heif_error_Ok ? image : nullptr, heif_image_release);
}

bool isPlanar(const heif_image *image)
{
    const heif_colorspace space = heif_image_get_colorspace(image);
    return space == heif_colorspace_YCbCr || space == heif_colorspace_monochrome;
}

bool isRgbPlanes(const heif_image *image)
{
    return heif_image_get_colorspace(image) == heif_colorspace_RGB && heif_image_get_chroma_format(image) == heif_chroma_444;
}

// The size the decoded image shows at, before any shrinking.
QSize decodedSize(const heif_image *image)
{
    const heif_channel channel = isPlanar(image) ? heif_channel_Y
                                 : isRgbPlanes(image) ? heif_channel_R
                                                      : heif_channel_interleaved;
    return QSize(heif_image_get_width(image, channel), heif_image_get_height(image, channel));
}

shrink::Plane plane(const heif_image *image, heif_channel channel)
{
    shrink::Plane plane;
    if (!heif_image_has_channel(image, channel))
        return plane;
    int stride = 0;
    plane.data = heif_image_get_plane_readonly(image, channel, &stride);
    plane.width = heif_image_get_width(image, channel);
    plane.height = heif_image_get_height(image, channel);
    plane.stride = stride;
    const int bits = heif_image_get_bits_per_pixel(image, channel);
    if (!plane.data || plane.width < 1 || plane.height < 1 || stride < plane.width * ((bits + 7) / 8))
        return shrink::Plane();
    return plane;
}

// The YCbCr planes converted and shrunk in one pass; a null picture for a matrix or layout
// this does not convert (libheif's own conversion serves then).
QImage shrinkPlanes(const heif_image_handle *handle, const heif_image *image, QSize target)
{
    shrink::YCbCrFormat format;
    format.bits = heif_image_get_bits_per_pixel_range(image, heif_channel_Y);
    // The coded stream's colour description, else the file's, which libheif keeps with the handle.
    heif_color_profile_nclx *nclx = nullptr;
    const heif_error fromStream = heif_image_get_nclx_color_profile(image, &nclx);
    nclx = profileOrNone(fromStream, nclx);
    if (!nclx) {
        const heif_error fromFile = heif_image_handle_get_nclx_color_profile(handle, &nclx);
        nclx = profileOrNone(fromFile, nclx);
    }
    if (!convertibleHere(nclx, &format))
        return QImage();
    const shrink::Plane y = plane(image, heif_channel_Y);
    const bool grey = heif_image_get_colorspace(image) == heif_colorspace_monochrome;
    const shrink::Plane cb = grey ? shrink::Plane() : plane(image, heif_channel_Cb);
    const shrink::Plane cr = grey ? shrink::Plane() : plane(image, heif_channel_Cr);
    if (!y.data || (!grey && (!cb.data || !cr.data || heif_image_get_bits_per_pixel_range(image, heif_channel_Cb) != format.bits)))
        return QImage();
    return shrink::fromYCbCr(y, cb, cr, format, target);
}

// The decoded image as a picture brought down to 'needed', converted only at that size.
Decoded toPicture(const heif_image_handle *handle, const heif_image *image, QSize needed, std::uint64_t room)
{
    const QSize size = decodedSize(image);
    // The coded stream may hold another size than the header promised: check what came out.
    if (const Reason checked = sizeCheck(size.width(), size.height(), room); checked != Reason::Picture)
        return Decoded::refused(checked);
    const QSize target = picture::broughtDownSize(size, needed);
    if (isPlanar(image)) {
        QImage shown = shrinkPlanes(handle, image, target);
        if (!shown.isNull())
            return Decoded::shown(shown, size);
        // The stream's own colour description differs from the file's, and is of another kind:
        // libheif converts, then the same shrinking. Rare: decodeNative() chose from the file's.
        heif_error error{};
        const HeifImage rgb = decodeToRgb(handle, &error);
        if (!rgb)
            return Decoded::refused(Reason::NotAPicture);
        return toPicture(handle, rgb.get(), needed, room);
    }
    if (isRgbPlanes(image)) {
        const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_R);
        if (heif_image_get_bits_per_pixel_range(image, heif_channel_G) != bits
            || heif_image_get_bits_per_pixel_range(image, heif_channel_B) != bits)
            return Decoded::refused(Reason::NotAPicture);
        const QImage shown = shrink::fromRgbPlanes(plane(image, heif_channel_R), plane(image, heif_channel_G),
                                                   plane(image, heif_channel_B), bits, target);
        return shown.isNull() ? Decoded::refused(Reason::NotAPicture) : Decoded::shown(shown, size);
    }
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const bool alpha = heif_image_get_chroma_format(image) == heif_chroma_interleaved_RGBA;
    const int channels = alpha ? 4 : 3;
    if (!pixels || stride < size.width() * channels || heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8)
        return Decoded::refused(Reason::NotAPicture);
    const QImage shown = shrink::fromInterleaved(pixels, size.width(), size.height(), stride, channels, target);
    return Decoded::shown(shown, size);
}

// The thumbnail to show instead of the primary image: the smallest that is a scaled copy of it
// (the same proportions, within ThumbnailAspectPercent) and covers 'needed' both ways. Turned,
// cropped or letterboxed thumbnails differ in proportions; none qualifies then.
HeifHandle coveringThumbnail(const heif_image_handle *primary, QSize needed)
{
    HeifHandle best(nullptr, heif_image_handle_release);
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count < 1 || count > 16)
        return best;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    const qint64 width = heif_image_handle_get_width(primary);
    const qint64 height = heif_image_handle_get_height(primary);
    for (int i = 0; i < listed && i < count; ++i) {
        heif_image_handle *raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &raw).code != heif_error_Ok)
            continue;
        HeifHandle thumbnail(raw, heif_image_handle_release);
        // libheif may give a thumbnail's size before its own rotation: either way round will do
        // here; the decoded thumbnail is checked again.
        qint64 thumbWidth = heif_image_handle_get_width(thumbnail.get());
        qint64 thumbHeight = heif_image_handle_get_height(thumbnail.get());
        if (!sameAspect(thumbWidth, thumbHeight, width, height))
            std::swap(thumbWidth, thumbHeight);
        if (!sameAspect(thumbWidth, thumbHeight, width, height) || !covers(thumbWidth, thumbHeight, needed)
            || thumbWidth * thumbHeight >= width * height)
            continue;
        if (!best || thumbWidth * thumbHeight < qint64(heif_image_handle_get_width(best.get())) * heif_image_handle_get_height(best.get()))
            best = std::move(thumbnail);
    }
    return best;
}

} // namespace

void prepare()
{
    heif_init(nullptr);
}

DecoderModule module()
{
    return {ModuleVersion, Kind::Heic, prepare, decode};
}

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    return decodeWithPrimary(bytes, needed, room, nullptr);
}

Decoded decodeWithPrimary(const QByteArray &bytes, QSize needed, std::uint64_t room, PrimaryDecoder primary)
{
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return Decoded::refused(Reason::NotAPicture);
    // The tiles of a large photo decode side by side.
    heif_context_set_max_decoding_threads(context.get(), decodingThreads() > 1 ? decodingThreads() : 0);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                   size_t(bytes.size()), nullptr);
    if (error.code != heif_error_Ok)
        return Decoded::refused(Reason::NotAPicture);
    heif_image_handle *rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    const HeifHandle handle(rawHandle, heif_image_handle_release);
    if (error.code != heif_error_Ok)
        return Decoded::refused(Reason::NotAPicture);
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    if (const Reason size = sizeCheck(width, height, room); size != Reason::Picture)
        return Decoded::refused(size);

    // A covering thumbnail is the same picture at a fraction of the work. It must come out of
    // its decoder the same way up and in the same proportions as the primary image would;
    // anything else (broken, turned another way) falls back to the primary image.
    if (const HeifHandle thumbnail = coveringThumbnail(handle.get(), needed)) {
        const HeifImage image = decodeNative(thumbnail.get(), &error);
        if (image) {
            const QSize thumbSize = decodedSize(image.get());
            if (sameAspect(thumbSize.width(), thumbSize.height(), width, height) && covers(thumbSize.width(), thumbSize.height(), needed)) {
                Decoded shown = toPicture(thumbnail.get(), image.get(), needed, room);
                if (shown.ok()) {
                    shown.fullSize = QSize(int(width), int(height));
                    return shown;
                }
            }
        }
    }

    if (primary) {
        if (std::optional<Decoded> shown = primary(bytes, QSize(int(width), int(height)), needed))
            return *shown;
    }
    const HeifImage image = decodeNative(handle.get(), &error);
    if (!image)
        return Decoded::refused(Reason::NotAPicture);
    Decoded shown = toPicture(handle.get(), image.get(), needed, room);
    if (shown.ok())
        shown.fullSize = QSize(int(width), int(height));
    return shown;
}

} // namespace decodehelper::heif
