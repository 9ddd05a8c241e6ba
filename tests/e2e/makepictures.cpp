// Test pictures too large for ImageMagick's default limits, drawn with the suite's fixtures.
//   makepictures nine WIDTH HEIGHT FILE [deep]   nine flat colours; 'deep': 16 bits a channel
//   makepictures slowjpeg FILE REPEATS           a small JPEG that takes long to decode
#include "fixturepictures.h"

#include <QFile>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "nine") == 0) {
        QImage picture = fixtures::nineColours(std::atoi(argv[2]), std::atoi(argv[3]));
        if (argc == 6 && std::strcmp(argv[5], "deep") == 0)
            picture = picture.convertToFormat(QImage::Format_RGBA64);
        QImageWriter writer(QString::fromLocal8Bit(argv[4]));
        writer.setQuality(90);
        return writer.write(picture) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "slowjpeg") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(fixtures::slowJpeg(std::atoi(argv[3]))) > 0 ? 0 : 1;
    }
    return 2;
}
