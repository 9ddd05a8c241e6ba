#pragma once

#include "fixturepictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QList>
#include <QPair>
#include <QtEndian>

// Broken and hostile picture files, made on the spot.
namespace fixtures {

inline QByteArray encoded(const QImage &image, const char *format)
{
    if (QByteArray(format) == "GIF")
        return gif(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header that claims a huge picture and carries no pixels.
inline QByteArray bmpBomb(qint32 width, qint32 height)
{
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    auto put32 = [&bytes](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    auto put16 = [&bytes](int at, quint16 v) { qToLittleEndian(v, bytes.data() + at); };
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, 24);
    return bytes;
}

// A PNG whose header claims a huge picture (the header's checksum is right, the data is absent).
inline QByteArray pngBomb(quint32 width, quint32 height)
{
    QByteArray png = encoded(nineColours(9, 9), "PNG");
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // Recompute the IHDR chunk's CRC over type and data.
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(crc ^ 0xffffffffu, png.data() + 29);
    return png.left(33) + QByteArray::fromHex("0000000049454e44ae426082");
}

inline QByteArray corrupted(QByteArray bytes, int from)
{
    for (int i = from; i < bytes.size(); i += 7)
        bytes[i] = char(bytes[i] ^ 0x5a);
    return bytes;
}

// Name -> contents of every file that must be refused, or survived, without a crash.
inline QList<QPair<QString, QByteArray>> badFiles()
{
    const QImage photo = nineColours(90, 60);
    const QByteArray bmp = encoded(photo, "BMP");
    const QByteArray jpg = encoded(photo, "JPG");
    const QByteArray gif = encoded(photo, "GIF");
    return {
        {QStringLiteral("empty.bmp"), QByteArray()},
        {QStringLiteral("text.jpg"), QByteArray("This is not a picture.\n")},
        {QStringLiteral("truncated.bmp"), bmp.left(80)},
        {QStringLiteral("truncated.jpg"), jpg.left(jpg.size() / 3)},
        {QStringLiteral("truncated.gif"), gif.left(gif.size() / 3)},
        {QStringLiteral("header-only.jpg"), jpg.left(20)},
        {QStringLiteral("corrupt.bmp"), corrupted(bmp, 10)},
        {QStringLiteral("corrupt.jpg"), corrupted(jpg, 2)},
        {QStringLiteral("corrupt.gif"), corrupted(gif, 6)},
        {QStringLiteral("tiny.png"), encoded(nineColours(2, 5), "PNG")},
        {QStringLiteral("line.bmp"), encoded(nineColours(300, 1), "BMP")},
        {QStringLiteral("bomb.bmp"), bmpBomb(60000, 60000)},
        {QStringLiteral("bomb.png"), pngBomb(60000, 60000)},
        {QStringLiteral("negative.bmp"), bmpBomb(-5, -2147483647 - 1)},
    };
}

} // namespace fixtures
