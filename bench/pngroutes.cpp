// The routes a PNG could take in the decoding helper, on the same bytes in one process, in
// turn: Qt's reader (libpng) and libspng, each decoding the whole picture to 8-bit RGB; then at
// the board's size, what the helper did before (Qt's reader, scaling as it reads) and what it
// does now (libdeflate, its own unfiltering and shrinking).
//   pngroutes FILE ROUNDS
// Prints one line a round: "<ms Qt whole> <ms libspng whole> <ms Qt at board size>
// <ms the helper's route at board size>".
#include "decodehelper/png.h"
#include "picture/pictureloader.h"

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

// What the board asks of the decoder on a screen of 96 dots per inch.
const QSize BoardNeed(268, 201);

bool qtAtBoardSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return buffer.open(QIODevice::ReadOnly) && picture::PictureLoader::load(&buffer, BoardNeed, "png").ok();
}

bool helpersRoute(const QByteArray &bytes)
{
    const std::optional<decodehelper::Decoded> decoded = decodehelper::png::decode(bytes, BoardNeed, 4ULL << 30);
    return decoded && decoded->ok();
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
        double ms[4] = {};
        const auto timed = [&bytes](bool (*route)(const QByteArray &), double *out) {
            QElapsedTimer timer;
            timer.start();
            const bool ok = route(bytes);
            *out = double(timer.nsecsElapsed()) / 1e6;
            return ok;
        };
        if (!timed(qtRead, &ms[0]) || !timed(spngRead, &ms[1]) || !timed(qtAtBoardSize, &ms[2]) || !timed(helpersRoute, &ms[3]))
            return 1;
        std::printf("%.3f %.3f %.3f %.3f\n", ms[0], ms[1], ms[2], ms[3]);
    }
    return 0;
}
