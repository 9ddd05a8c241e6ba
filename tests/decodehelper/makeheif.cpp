// Writes HEIF and AVIF test pictures that the encoders' command lines cannot make: a thumbnail
// of the tester's choosing (other proportions, turned another way, or marked so that a test
// can tell it from the primary image), and the orientation the file asks the viewer for.
//   makeheif OUT heic|avif WIDTHxHEIGHT ORIENTATION [THUMBWIDTHxTHUMBHEIGHT THUMBORIENTATION]
// The primary image is the nine-colour fixture; the thumbnail is too, with its top-left cell
// white. Orientations are EXIF's (1 upright, 6 turned a quarter clockwise).
#include "fixturepictures.h"

#include <libheif/heif.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool check(heif_error error, const char *what)
{
    if (error.code == heif_error_Ok)
        return true;
    std::fprintf(stderr, "makeheif: %s: %s\n", what, error.message);
    return false;
}

QSize parseSize(const char *text)
{
    int width = 0;
    int height = 0;
    return std::sscanf(text, "%dx%d", &width, &height) == 2 ? QSize(width, height) : QSize();
}

heif_image *toHeif(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image *image = nullptr;
    if (!check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image),
               "image"))
        return nullptr;
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return image;
}

} // namespace

// Whether the file written at 'path' has a primary image of 'size' with one thumbnail.
bool primaryHasThumbnail(const char *path, QSize size)
{
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_image_handle *primary = nullptr;
    if (heif_context_read_from_file(context.get(), path, nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return false;
    const QSize stored(heif_image_handle_get_ispe_width(primary), heif_image_handle_get_ispe_height(primary));
    const bool ok = (stored == size || stored == size.transposed())
                    && heif_image_handle_get_number_of_thumbnails(primary) == 1;
    heif_image_handle_release(primary);
    return ok;
}

// Writes the file; 'swapped' names the thumbnail and its master the other way round, as some
// versions of libheif expect.
int write(int argc, char **argv, bool swapped)
{
    const bool avif = std::strcmp(argv[2], "avif") == 0;
    const QSize size = parseSize(argv[3]);
    const QSize thumbSize = argc == 7 ? parseSize(argv[5]) : QSize();

    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    if (!check(heif_context_get_encoder_for_format(context.get(), avif ? heif_compression_AV1 : heif_compression_HEVC,
                                                   &rawEncoder), "encoder"))
        return 1;
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);

    auto encode = [&](const QImage &picture, int orientation, heif_image_handle **handle) {
        heif_image *image = toHeif(picture);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(orientation);
        const bool ok = image && check(heif_context_encode_image(context.get(), image, encoder.get(), options, handle),
                                       "encoding");
        heif_encoding_options_free(options);
        heif_image_release(image);
        return ok;
    };
    heif_image_handle *primary = nullptr;
    if (!encode(fixtures::nineColours(size.width(), size.height()), std::atoi(argv[4]), &primary))
        return 1;
    if (argc == 7) {
        QImage marked = fixtures::nineColours(thumbSize.width(), thumbSize.height());
        for (int y = 0; y < thumbSize.height() / 3; ++y)
            for (int x = 0; x < thumbSize.width() / 3; ++x)
                marked.setPixelColor(x, y, Qt::white);
        heif_image_handle *thumbnail = nullptr;
        if (!encode(marked, std::atoi(argv[6]), &thumbnail))
            return 1;
        const heif_error assigned = swapped ? heif_context_assign_thumbnail(context.get(), thumbnail, primary)
                                            : heif_context_assign_thumbnail(context.get(), primary, thumbnail);
        if (!check(assigned, "thumbnail") || !check(heif_context_set_primary_image(context.get(), primary), "primary"))
            return 1;
        heif_image_handle_release(thumbnail);
    }
    heif_image_handle_release(primary);
    return check(heif_context_write_to_file(context.get(), argv[1]), "writing") ? 0 : 1;
}

int main(int argc, char **argv)
{
    if ((argc != 5 && argc != 7) || !parseSize(argv[3]).isValid() || (argc == 7 && !parseSize(argv[5]).isValid()))
        return 2;
    const int written = write(argc, argv, false);
    if (written != 0 || argc == 5 || primaryHasThumbnail(argv[1], parseSize(argv[3])))
        return written;
    return write(argc, argv, true) == 0 && primaryHasThumbnail(argv[1], parseSize(argv[3])) ? 0 : 1;
}
