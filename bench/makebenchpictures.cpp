// Writes the benchmark's pictures: photo-like JPEG and BMP, a GIF, and a 12-megapixel phone
// photo as PNG for the HEIC, AVIF and JPEG XL encoders.
//   makebenchpictures DIR [SCALE]   SCALE divides the sizes (1 for the real run)
#include "fixturepictures.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cmath>

namespace {

// Smooth colour fields with fine texture and noise: compresses like a photograph.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const double u = double(x) / width, v = double(y) / height;
            const int r = int(128 + 100 * std::sin(6 * u + 2 * v)) + noise;
            const int g = int(128 + 90 * std::cos(4 * v - 3 * u)) + noise;
            const int b = int(128 + 80 * std::sin(9 * u * v + x * 0.05)) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
    const QImage large = photo(6000 / scale, 4000 / scale);
    bool ok = large.save(dir.filePath("photo.jpg"), "JPG", 90) && large.save(dir.filePath("photo.bmp"), "BMP");
    const QImage gifSource = photo(4000 / scale, 3000 / scale).convertToFormat(
        QImage::Format_Indexed8, fixtures::nineColours(9, 9).convertToFormat(QImage::Format_Indexed8).colorTable(),
        Qt::ThresholdDither);
    QFile gif(dir.filePath("photo.gif"));
    ok &= gif.open(QIODevice::WriteOnly) && gif.write(fixtures::gif(gifSource)) > 0;
    ok &= photo(4032 / scale, 3024 / scale).convertToFormat(QImage::Format_RGB888).save(dir.filePath("phone.png"), "PNG", 50);
    return ok ? 0 : 1;
}
