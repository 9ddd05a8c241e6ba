// The routes a PNG could take in the decoding helper, on the same bytes in one process: Qt's
// reader (libpng) and libspng, each decoding the whole picture to 8-bit RGB, alternately.
//   pngroutes FILE ROUNDS
// Prints one line a round: "<ms Qt's reader> <ms libspng>".
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool qtRead(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, "png");
    return !reader.read().convertToFormat(QImage::Format_RGB888).isNull();
}

bool spngRead(const QByteArray &bytes)
{
    spng_ctx *context = spng_ctx_new(0);
    size_t size = 0;
    bool ok = context && spng_set_png_buffer(context, bytes.constData(), size_t(bytes.size())) == 0
              && spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) == 0;
    std::vector<unsigned char> pixels(ok ? size : 0);
    ok = ok && spng_decode_image(context, pixels.data(), size, SPNG_FMT_RGB8, 0) == 0;
    spng_ctx_free(context);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImageReader::setAllocationLimit(1024);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    for (int round = std::atoi(argv[2]); round > 0; --round) {
        QElapsedTimer timer;
        timer.start();
        const bool qt = qtRead(bytes);
        const double qtMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const bool spng = spngRead(bytes);
        const double spngMs = double(timer.nsecsElapsed()) / 1e6;
        if (!qt || !spng)
            return 1;
        std::printf("%.3f %.3f\n", qtMs, spngMs);
    }
    return 0;
}
