/* barephotodecode [--thumbnail] FILE: the fastest plain decode of a HEIF, AVIF, JPEG XL or WebP
 * file to 8-bit RGB that its library offers, the reference for the game's load:
 *   HEIF and AVIF  libheif with its own tile threads; with --thumbnail, the file's first
 *                  thumbnail instead of the primary image (fails where there is none)
 *   JPEG XL        libjxl on a runner of two threads
 *   WebP           libwebp with its threads, scaled while decoding to the smallest size of the
 *                  picture's proportions that covers the board's 228 x 189 */
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <webp/decode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int decodeHeif(const char *path, int thumbnail)
{
    struct heif_context *context = heif_context_alloc();
    struct heif_image_handle *primary = NULL;
    struct heif_image_handle *handle = NULL;
    struct heif_image *image = NULL;
    heif_item_id id = 0;
    int ok = heif_context_read_from_file(context, path, NULL).code == heif_error_Ok
             && heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok;
    if (ok && thumbnail)
        ok = heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) == 1
             && heif_image_handle_get_thumbnail(primary, id, &handle).code == heif_error_Ok;
    ok = ok && heif_decode_image(thumbnail ? handle : primary, &image, heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGB, NULL).code == heif_error_Ok;
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_image_handle_release(primary);
    heif_context_free(context);
    return ok;
}

static int decodeJxl(const unsigned char *data, size_t size)
{
    JxlDecoder *decoder = JxlDecoderCreate(NULL);
    void *runner = JxlThreadParallelRunnerCreate(NULL, 2);
    JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
    JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    unsigned char *pixels = NULL;
    int ok = 0;
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder, data, size);
    JxlDecoderCloseInput(decoder);
    for (;;) {
        JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t bytes = 0;
            JxlDecoderImageOutBufferSize(decoder, &format, &bytes);
            pixels = malloc(bytes);
            JxlDecoderSetImageOutBuffer(decoder, &format, pixels, bytes);
        } else {
            ok = status == JXL_DEC_FULL_IMAGE;
            break;
        }
    }
    free(pixels);
    JxlDecoderDestroy(decoder);
    JxlThreadParallelRunnerDestroy(runner);
    return ok;
}

static int decodeWebp(const unsigned char *data, size_t size)
{
    const double neededWidth = 228, neededHeight = 189;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
        return 0;
    const double scale = neededWidth / config.input.width > neededHeight / config.input.height
                             ? neededWidth / config.input.width
                             : neededHeight / config.input.height;
    if (scale < 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = (int)(config.input.width * scale + 0.999);
        config.options.scaled_height = (int)(config.input.height * scale + 0.999);
    }
    config.options.use_threads = 1;
    config.output.colorspace = MODE_RGB;
    const int ok = WebPDecode(data, size, &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return ok;
}

int main(int argc, char **argv)
{
    const int thumbnail = argc == 3 && strcmp(argv[1], "--thumbnail") == 0;
    if (argc != 2 + thumbnail)
        return 2;
    const char *path = argv[argc - 1];
    FILE *file = fopen(path, "rb");
    if (!file)
        return 1;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    unsigned char *data = malloc((size_t)size);
    const int read = fread(data, 1, (size_t)size, file) == (size_t)size;
    fclose(file);
    int ok = 0;
    if (read) {
        const JxlSignature signature = JxlSignatureCheck(data, (size_t)size);
        if (size > 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0)
            ok = decodeWebp(data, (size_t)size);
        else
            ok = signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER ? decodeJxl(data, (size_t)size)
                                                                               : decodeHeif(path, thumbnail);
    }
    free(data);
    return ok ? 0 : 1;
}
