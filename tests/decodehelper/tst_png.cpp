// The PNGs photos are saved as, inflated and unfiltered by the helper itself: every filter
// undone exactly, the picture as Qt's reader shows it, and everything else left to Qt's reader
// with the same verdict it gives alone.
#include "decodehelper/decode.h"
#include "decodehelper/png.h"
#include "fixturepictures.h"
#include "picture/pictureloader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using decodehelper::Reason;
namespace png = decodehelper::png;

namespace {

constexpr std::uint64_t Room = 1ULL << 30;
const QSize Needed(90, 60);

// The CRC of the PNG specification's annex, bit by bit: slow and plainly right.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0xedb88320 : 0);
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(value >> shift));
    return out;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Each row of 'pixels' (tightly packed, 'pixelBytes' a pixel) with its filter byte and filtered
// as the encoder does; filterOf(y) chooses.
QByteArray filtered(const std::vector<quint8> &pixels, int width, int height, int pixelBytes,
                    const std::function<int(int)> &filterOf)
{
    const int rowBytes = width * pixelBytes;
    QByteArray out;
    for (int y = 0; y < height; ++y) {
        const int filter = filterOf(y);
        out.append(char(filter));
        const quint8 *row = pixels.data() + std::size_t(rowBytes) * std::size_t(y);
        const quint8 *up = y > 0 ? row - rowBytes : nullptr;
        for (int i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
            const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
            out.append(char(quint8(row[i] - predicted)));
        }
    }
    return out;
}

// Noise, so that every predictor is tried on every value.
std::vector<quint8> noise(std::size_t count)
{
    std::vector<quint8> bytes(count);
    quint32 state = 12345;
    for (quint8 &byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = quint8(state >> 16);
    }
    return bytes;
}

struct Layout
{
    int colourType = 2;
    int bitDepth = 8;
    int interlace = 0;
};

// A PNG of the nine coloured cells, or of 'pixels' if given, written here chunk by chunk; 'extra'
// chunks go between the header and the image data unless 'after' puts them between two runs
// of it.
QByteArray pngFile(const QImage &cells, Layout layout, const std::function<int(int)> &filterOf,
                   const QByteArray &extra = {}, bool splitData = false)
{
    const int pixelBytes = layout.colourType == 6 ? 4 : 3;
    std::vector<quint8> pixels;
    for (int y = 0; y < cells.height(); ++y) {
        for (int x = 0; x < cells.width(); ++x) {
            const QRgb pixel = cells.pixel(x, y);
            pixels.insert(pixels.end(), {quint8(qRed(pixel)), quint8(qGreen(pixel)), quint8(qBlue(pixel))});
            if (pixelBytes == 4)
                pixels.push_back(quint8(qAlpha(pixel)));
        }
    }
    const QByteArray header = bigEndian(quint32(cells.width())) + bigEndian(quint32(cells.height()))
                              + QByteArray(1, char(layout.bitDepth)) + QByteArray(1, char(layout.colourType))
                              + QByteArray(2, '\0') + QByteArray(1, char(layout.interlace));
    const QByteArray compressed = qCompress(filtered(pixels, cells.width(), cells.height(), pixelBytes, filterOf)).mid(4);
    const qsizetype half = compressed.size() / 2;
    QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    if (splitData)
        file += chunk("IDAT", compressed.left(half)) + extra + chunk("IDAT", compressed.mid(half));
    else
        file += extra + chunk("IDAT", compressed.left(half)) + chunk("IDAT", compressed.mid(half));
    return file + chunk("IEND", {});
}

// 'bytes' with its header's CRC made right again after the header was changed.
QByteArray reheadered(QByteArray bytes)
{
    return bytes.replace(8 + 8 + 13, 4, bigEndian(crc32(bytes.mid(12, 17))));
}

int cycling(int y)
{
    return y % 5;
}

QImage cells(bool alpha = false)
{
    QImage nine = fixtures::nineColours(300, 225).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return nine;
}

QByteArray qtWritten(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// The helper's whole routine on 'bytes', from a descriptor as in the helper.
decodehelper::Decoded decodedByTheHelper(const QByteArray &bytes)
{
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qFatal("no picture file");
    decodehelper::Decoded decoded = decodehelper::decodePicture(fd, Needed, Room);
    close(fd);
    return decoded;
}

} // namespace

class TestPng : public QObject
{
    Q_OBJECT

private slots:
    void eachFilterIsUndone_data();
    void eachFilterIsUndone();
    void cellsShowAsTheyAre_data();
    void cellsShowAsTheyAre();
    void otherPngsAreLeftToQt_data();
    void otherPngsAreLeftToQt();
    void aHugeHeaderIsRefusedUnread();
    void whatWouldPassTheRoomIsLeftToQt();
};

void TestPng::eachFilterIsUndone_data()
{
    QTest::addColumn<int>("pixelBytes");
    QTest::addColumn<int>("filter"); // -1: each row another, in turn
    for (const int pixelBytes : {3, 4}) {
        const char *kind = pixelBytes == 3 ? "RGB" : "RGBA";
        for (const int filter : {0, 1, 2, 3, 4})
            QTest::addRow("%s, filter %d", kind, filter) << pixelBytes << filter;
        QTest::addRow("%s, every filter in turn", kind) << pixelBytes << -1;
    }
}

void TestPng::eachFilterIsUndone()
{
    QFETCH(int, pixelBytes);
    QFETCH(int, filter);
    const int width = 37, height = 11; // odd, so that no row is a whole number of anything
    const std::vector<quint8> pixels = noise(std::size_t(width * height * pixelBytes));
    QByteArray rows = filtered(pixels, width, height, pixelBytes, [filter](int y) { return filter < 0 ? cycling(y) : filter; });
    QVERIFY(png::unfilter(reinterpret_cast<std::uint8_t *>(rows.data()), height, width * pixelBytes, pixelBytes));
    for (int y = 0; y < height; ++y) {
        const QByteArray row = rows.mid(qsizetype(y) * (width * pixelBytes + 1) + 1, width * pixelBytes);
        const QByteArray expected(reinterpret_cast<const char *>(pixels.data()) + y * width * pixelBytes, width * pixelBytes);
        QVERIFY2(row == expected, qPrintable(QStringLiteral("row %1").arg(y)));
    }
    rows[0] = 5; // no such filter
    QVERIFY(!png::unfilter(reinterpret_cast<std::uint8_t *>(rows.data()), height, width * pixelBytes, pixelBytes));
}

void TestPng::cellsShowAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("RGB, every filter") << pngFile(cells(), {}, cycling) << false;
    QTest::newRow("RGBA, every filter") << pngFile(cells(true), {6, 8, 0}, cycling) << true;
    QTest::newRow("a text chunk and a suggested palette") << pngFile(cells(), {}, cycling, chunk("tEXt", "Title\0cells") + chunk("PLTE", QByteArray(9, '\x7f'))) << false;
    QTest::newRow("Qt's own writing") << qtWritten(cells()) << false;
}

void TestPng::cellsShowAsTheyAre()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, alpha);
    const std::optional<decodehelper::Decoded> decoded = png::decode(bytes, Needed, Room);
    QVERIFY(decoded.has_value()); // taken here, not left to Qt
    QVERIFY(decoded->ok());
    QCOMPARE(decoded->fullSize, QSize(300, 225));
    // The size Qt's reader gives, scaling as it reads.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(decoded->picture.size(), picture::PictureLoader::load(&buffer, Needed, "png").picture.size());
    QCOMPARE(decoded->picture.hasAlphaChannel(), alpha);
    const QImage &shown = decoded->picture;
    for (int k = 0; k < 9; ++k) {
        const QPoint centre(shown.width() * (2 * (k % 3) + 1) / 6, shown.height() * (2 * (k / 3) + 1) / 6);
        const QRgb pixel = shown.pixel(centre);
        const QColor expected = fixtures::cellColour(k);
        QVERIFY2(qAbs(qRed(pixel) - expected.red()) <= 1 && qAbs(qGreen(pixel) - expected.green()) <= 1
                     && qAbs(qBlue(pixel) - expected.blue()) <= 1 && qAlpha(pixel) == 255,
                 qPrintable(QStringLiteral("cell %1: %2").arg(k).arg(QColor(pixel).name(QColor::HexArgb))));
    }
}

void TestPng::otherPngsAreLeftToQt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = pngFile(cells(), {}, cycling);
    const qsizetype headerCrc = 8 + 8 + 13;
    const qsizetype firstData = headerCrc + 4 + 8;
    QTest::newRow("a palette") << qtWritten(cells().convertToFormat(QImage::Format_Indexed8));
    QTest::newRow("16 bits a channel") << qtWritten(cells().convertToFormat(QImage::Format_RGBX64));
    QTest::newRow("grey") << qtWritten(cells().convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("interlaced") << pngFile(cells(), {2, 8, 1}, cycling);
    QTest::newRow("a colour key") << pngFile(cells(), {}, cycling, chunk("tRNS", QByteArray(6, '\0')));
    QTest::newRow("an orientation") << pngFile(cells(), {}, cycling, chunk("eXIf", "MM\0*\0\0\0\x08\0\0"));
    QTest::newRow("an unknown critical chunk") << pngFile(cells(), {}, cycling, chunk("ABCD", "x"));
    QTest::newRow("image data split by another chunk") << pngFile(cells(), {}, cycling, chunk("tEXt", "a\0b"), true);
    QTest::newRow("a damaged header") << QByteArray(good).replace(headerCrc, 1, "\x01");
    QTest::newRow("damaged image data") << QByteArray(good).replace(firstData + 40, 1, "\x55");
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("no end") << good.left(good.size() - 12);
    QTest::newRow("an unknown filter") << pngFile(cells(), {}, [](int y) { return y == 100 ? 5 : 0; });
    // The header claims a row more than the data holds (224 rows said to be 225).
    QTest::newRow("a row short") << reheadered(pngFile(cells().copy(0, 0, 300, 224), {}, cycling).replace(8 + 8 + 7, 1, "\xe1"));
}

void TestPng::otherPngsAreLeftToQt()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!png::decode(bytes, Needed, Room).has_value());
    // What the helper makes of it is Qt's reader's verdict.
    const decodehelper::Decoded decoded = decodedByTheHelper(bytes);
    QCOMPARE(decoded.ok(), !QImage::fromData(bytes, "png").isNull());
}

void TestPng::aHugeHeaderIsRefusedUnread()
{
    // 100 000 x 100 000, claimed by a header over a few bytes of data: refused for its size,
    // not inflated and not handed to Qt.
    QByteArray bytes = pngFile(cells(), {}, cycling);
    bytes.replace(16, 8, bigEndian(100000) + bigEndian(100000));
    const std::optional<decodehelper::Decoded> decoded = png::decode(reheadered(bytes), Needed, Room);
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->reason, Reason::TooLarge);
}

void TestPng::whatWouldPassTheRoomIsLeftToQt()
{
    // Noise does not compress: the file, its image data joined and the inflated rows are each
    // about the picture's size, more together than the room the size rule leaves it (8 bytes a
    // pixel). Qt's reader, which reads as it goes, is left with it.
    const int width = 200, height = 150;
    QImage noisy(width, height, QImage::Format_RGB32);
    const std::vector<quint8> bytes = noise(std::size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const quint8 *pixel = bytes.data() + 3 * (y * width + x);
            noisy.setPixel(x, y, qRgb(pixel[0], pixel[1], pixel[2]));
        }
    const QByteArray file = pngFile(noisy, {}, [](int) { return 0; });
    const std::uint64_t sizeRule = std::uint64_t(width) * height * 8;
    QVERIFY(!png::decode(file, Needed, sizeRule).has_value());
    const std::optional<decodehelper::Decoded> roomy = png::decode(file, Needed, 4 * sizeRule);
    QVERIFY(roomy && roomy->ok());
}

QTEST_MAIN(TestPng)
#include "tst_png.moc"
