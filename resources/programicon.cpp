/*
 * Turns a text map of 32 lines of 32 symbols into a 32 x 32 indexed image in a fixed 16-colour
 * table, or a null image when the map breaks any rule. The program icon is parsed once from a
 * resource through the same function and then kept.
 */
#include "programicon.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr int IconSide = 32;

// The 16-colour palette every 4-bit icon is drawn in.
const QList<QRgb> &standardPalette()
{
    // Built on the first call and shared after that; paletteIndex returns positions in this table,
    // so its order must stay as it is.
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    return palette;
}

int paletteIndex(QChar symbol)
{
    switch (symbol.unicode()) {
    case 'B': return 12; // blue grid lines
    case '.': return 15; // white tiles
    case '#': return 9;  // red digits
    case 'g': return 8;  // grey empty cell
    default: return -1;
    }
}

} // namespace

QImage iconFromPixelMap(const QString &map)
{
    // Blank lines, including the one a trailing newline leaves, are dropped before counting;
    // trimmed() below also strips a carriage return left by a '\r\n' line end.
    const QStringList rows = map.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (rows.size() != IconSide)
        return QImage();
    QImage image(IconSide, IconSide, QImage::Format_Indexed8);
    image.setColorTable(standardPalette());
    for (int y = 0; y < IconSide; ++y) {
        const QString row = rows[y].trimmed();
        if (row.size() != IconSide)
            return QImage();
        for (int x = 0; x < IconSide; ++x) {
            const int index = paletteIndex(row[x]);
            if (index < 0)
                return QImage();
            image.setPixel(x, y, uint(index));
        }
    }
    return image;
}

QImage programIconImage()
{
    // Runs once; a missing or malformed resource gives a null image that stays null for the rest
    // of the run.
    static const QImage image = [] {
        QFile file(QStringLiteral(":/luminata/icon.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QImage();
        return iconFromPixelMap(QString::fromLatin1(file.readAll()));
    }();
    return image;
}

QIcon programIcon()
{
    return QIcon(QPixmap::fromImage(programIconImage()));
}
