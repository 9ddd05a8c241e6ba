// Writes the fuzzers' seed corpora: small valid pictures of every format and hand-made edge
// cases for the whole load, and decoder replies for the reply parser.
//   makecorpus PICTURES [REPLIES]
#include "badfiles.h"
#include "decodeprotocol/protocol.h"
#include "fixturepictures.h"

#include <QDir>
#include <QFile>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());
    auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    bool ok = true;
    if (argc == 3) {
        const QDir replies(QString::fromLocal8Bit(argv[2]));
        QDir().mkpath(replies.path());
        auto reply = [&replies](const QString &name, const QByteArray &bytes) {
            QFile file(replies.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QImage clear(5, 4, QImage::Format_ARGB32);
        clear.fill(QColor(1, 2, 3, 4));
        ok &= reply("opaque", decodeprotocol::encodeReply(fixtures::nineColours(6, 5), QSize(), decodeprotocol::Kind::Png));
        ok &= reply("transparent", decodeprotocol::encodeReply(clear, QSize(), decodeprotocol::Kind::Png));
        ok &= reply("refusal", decodeprotocol::encodeRefusal(decodeprotocol::Reason::TooSmall));
    }
    const QImage small = fixtures::nineColours(12, 9);
    for (const char *format : {"BMP", "JPG", "GIF", "PNG", "WEBP", "TIFF"})
        ok &= write(QStringLiteral("valid.%1").arg(QString::fromLatin1(format).toLower()), fixtures::encoded(small, format));
    // The PNG the helper inflates itself takes RGBA as well as RGB.
    QImage seeThrough = small.convertToFormat(QImage::Format_ARGB32);
    seeThrough.setPixelColor(0, 0, QColor(9, 8, 7, 6));
    ok &= write("valid-alpha.png", fixtures::encoded(seeThrough, "PNG"));
    ok &= write("valid-indexed.bmp", fixtures::encoded(small.convertToFormat(QImage::Format_Indexed8), "BMP"));
    ok &= write("zero.bmp", fixtures::bmpBomb(0, 0));
    ok &= write("zero.png", fixtures::pngBomb(0, 0));
    for (const auto &[name, bytes] : fixtures::badFiles())
        ok &= write(name, bytes);
    // A BMP whose palette indices point past its 2-entry palette.
    QImage twoColours(9, 9, QImage::Format_Indexed8);
    twoColours.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    twoColours.fill(1);
    QByteArray bmp = fixtures::encoded(twoColours, "BMP");
    bmp.replace(bmp.size() - 20, 10, QByteArray(10, char(0xf7)));
    ok &= write("palette-overflow.bmp", bmp);
    return ok ? 0 : 1;
}
