// Draws the project's own artwork at build time: the default puzzle picture and the
// program icon in the sizes a desktop asks for.
//   makeartwork picture OUT.bmp
//   makeartwork icon ICON-MAP.txt SIZE OUT.png
#include "programicon.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

// The default picture's size in pixels; the draw functions below place everything at fixed
// coordinates inside it, in a top, a middle and a bottom band.
constexpr int PictureWidth = 360;
constexpr int PictureHeight = 300;

// Fills only the top 200 rows, darker blue at the top; the meadow drawn later overlaps it from its
// hill edge down.
void drawSky(QPainter &p)
{
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(40, 110, 220));
    sky.setColorAt(1, QColor(170, 215, 255));
    p.fillRect(0, 0, PictureWidth, 200, sky);
}

// Top right: the sun with its rays.
void drawSun(QPainter &p)
{
    const QPointF centre(300, 50);
    p.setPen(QPen(QColor(255, 200, 0), 4, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays 30° apart (a = i·π/6), each running from radius 38 to 52, clear of the disc of
    // radius 32 drawn next.
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        p.drawLine(centre + QPointF(38 * std::cos(a), 38 * std::sin(a)),
                   centre + QPointF(52 * std::cos(a), 52 * std::sin(a)));
    }
    QRadialGradient glow(centre, 32);
    glow.setColorAt(0, QColor(255, 250, 150));
    glow.setColorAt(1, QColor(255, 190, 0));
    // The ray pen is dropped so the glowing disc gets no outline.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 32, 32);
}

// Top left: two white clouds.
void drawClouds(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    for (const QPointF &c : {QPointF(50, 45), QPointF(75, 38), QPointF(98, 48), QPointF(72, 55)})
        p.drawEllipse(c, 24, 16);
    for (const QPointF &c : {QPointF(150, 70), QPointF(168, 64), QPointF(186, 72)})
        p.drawEllipse(c, 16, 11);
}

// Top middle: a striped hot-air balloon.
void drawBalloon(QPainter &p)
{
    const QRectF envelope(150, 8, 60, 70);
    const QColor stripes[] = {QColor(230, 40, 40), QColor(255, 220, 40), QColor(40, 170, 80),
                              QColor(40, 90, 220)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(stripes[i]);
        p.setPen(Qt::NoPen);
        // Pie angles are in sixteenths of a degree, anticlockwise from three o'clock. Stripe i
        // fills −45i° to −45(i+1)° below the middle and its mirror above: with i = 1, yellow
        // covers −45° to −90° and 45° to 90°. The four colours run from right to left.
        p.drawPie(envelope, (90 - 45 * i) * 16 - 90 * 16, -45 * 16);
        p.drawPie(envelope, (90 + 45 * i) * 16 - 90 * 16, 45 * 16);
    }
    p.setPen(QPen(QColor(90, 60, 30), 1.5));
    p.drawLine(QPointF(165, 72), QPointF(172, 92));
    p.drawLine(QPointF(195, 72), QPointF(188, 92));
    p.setBrush(QColor(150, 100, 50));
    p.drawRect(QRectF(170, 92, 20, 12));
}

// Middle row: snow-capped mountains on the left, a house on the right.
void drawMountains(QPainter &p)
{
    QPainterPath range;
    range.moveTo(0, 200);
    range.lineTo(0, 150);
    range.lineTo(60, 105);
    range.lineTo(110, 150);
    range.lineTo(170, 95);
    range.lineTo(250, 200);
    range.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 100, 150));
    p.drawPath(range);
    p.setBrush(Qt::white);
    // Each snow cap shares its peak's tip and keeps its outer corners on or inside the slopes;
    // (44, 117) lies exactly on the line from (0, 150) to (60, 105), so no white reaches the sky.
    p.drawPolygon(QPolygonF({QPointF(60, 105), QPointF(44, 117), QPointF(60, 113), QPointF(76, 117)}));
    p.drawPolygon(QPolygonF({QPointF(170, 95), QPointF(150, 121), QPointF(170, 113), QPointF(190, 121)}));
}

void drawMeadow(QPainter &p)
{
    QLinearGradient grass(0, 170, 0, PictureHeight);
    grass.setColorAt(0, QColor(120, 200, 80));
    grass.setColorAt(1, QColor(40, 130, 40));
    QPainterPath hill;
    hill.moveTo(0, 190);
    // The hill's top edge stays between y 160 and 200, the range of its control points, so the sky
    // and the meadow together paint every pixel of the picture.
    hill.cubicTo(120, 160, 240, 200, PictureWidth, 170);
    hill.lineTo(PictureWidth, PictureHeight);
    hill.lineTo(0, PictureHeight);
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(grass);
    p.drawPath(hill);
}

void drawHouse(QPainter &p)
{
    p.setPen(QPen(QColor(80, 50, 30), 1));
    p.setBrush(QColor(250, 235, 200));
    p.drawRect(QRectF(262, 140, 70, 50));
    p.setBrush(QColor(200, 40, 40));
    // The roof spans x 254 to 340, overhanging the 70-wide wall by 8 on each side, and its base at
    // y 142 overlaps the wall top by 2.
    p.drawPolygon(QPolygonF({QPointF(254, 142), QPointF(297, 110), QPointF(340, 142)}));
    p.setBrush(QColor(120, 70, 30));
    p.drawRect(QRectF(290, 162, 14, 28));
    p.setBrush(QColor(120, 190, 255));
    p.drawRect(QRectF(270, 150, 14, 12));
    p.drawRect(QRectF(312, 150, 14, 12));
}

// Bottom left: flowers.
void drawFlowers(QPainter &p)
{
    const QColor petals[] = {QColor(255, 90, 150), QColor(255, 230, 60), QColor(170, 90, 230)};
    int n = 0;
    // Five columns (x 18 to 106) by three rows (y 225, 249, 273); y / 24 is odd on the first and
    // third rows, which shift 10 to the right. n cycles the three petal colours over all fifteen
    // flowers.
    for (int x = 18; x < 110; x += 22) {
        for (int y = 225; y < 290; y += 24) {
            const QPointF c(x + (y / 24 % 2) * 10, y);
            // Set again for each stem because the petals leave the pen off.
            p.setPen(QPen(QColor(30, 110, 30), 2));
            p.drawLine(c, c + QPointF(0, 14));
            p.setPen(Qt::NoPen);
            p.setBrush(petals[n++ % 3]);
            for (int i = 0; i < 5; ++i) {
                const double a = i * 2 * M_PI / 5;
                p.drawEllipse(c + QPointF(5 * std::cos(a), 5 * std::sin(a)), 4, 4);
            }
            p.setBrush(QColor(255, 200, 0));
            p.drawEllipse(c, 3, 3);
        }
    }
}

// Bottom middle: a pond with a duck.
void drawPond(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 140, 220));
    p.drawEllipse(QRectF(130, 225, 100, 55));
    p.setBrush(QColor(255, 220, 40));
    p.drawEllipse(QRectF(165, 240, 30, 18));
    p.drawEllipse(QRectF(188, 230, 14, 14));
    p.setBrush(QColor(255, 130, 0));
    p.drawPolygon(QPolygonF({QPointF(201, 236), QPointF(210, 238), QPointF(201, 241)}));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(196, 235), 1.5, 1.5);
}

// Bottom right (the empty cell, seen only in the preview): a tree.
void drawTree(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 70, 30));
    p.drawRect(QRectF(292, 240, 14, 50));
    p.setBrush(QColor(30, 120, 40));
    // The crown reaches down to y 258 and hides the top of the trunk.
    p.drawEllipse(QPointF(299, 228), 34, 30);
    p.setBrush(QColor(220, 30, 30));
    for (const QPointF &c : {QPointF(285, 220), QPointF(310, 214), QPointF(300, 238), QPointF(318, 234)})
        p.drawEllipse(c, 4, 4);
}

// Later calls paint over earlier ones: the mountains go before the meadow so the hill hides their
// foot at y 200, and the house, flowers, pond and tree sit on the grass.
QImage defaultPicture()
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawSky(p);
    drawSun(p);
    drawClouds(p);
    drawBalloon(p);
    drawMountains(p);
    drawMeadow(p);
    drawHouse(p);
    drawFlowers(p);
    drawPond(p);
    drawTree(p);
    return image;
}

// Reports on standard error and gives exit status 1, so main can return it directly.
int fail(const char *message)
{
    std::fprintf(stderr, "makeartwork: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "picture")
        return defaultPicture().save(QString::fromLocal8Bit(argv[2]), "BMP") ? 0 : fail("cannot write the picture");
    if (argc == 5 && QByteArray(argv[1]) == "icon") {
        QFile map(QString::fromLocal8Bit(argv[2]));
        if (!map.open(QIODevice::ReadOnly))
            return fail("cannot read the icon map");
        const QImage icon = iconFromPixelMap(QString::fromLatin1(map.readAll()));
        if (icon.isNull())
            return fail("the icon map is malformed");
        // toInt gives 0 for text that is not a number, and the check below refuses that. A size of
        // 64 passes and makes each map pixel a 2 x 2 block; 48 fails.
        const int size = QByteArray(argv[3]).toInt();
        if (size < 32 || size % 32 != 0)
            return fail("icon sizes are whole multiples of 32");
        // Whole-number nearest-neighbour scaling keeps the pixel art crisp.
        const QImage scaled = icon.convertToFormat(QImage::Format_RGB32).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return scaled.save(QString::fromLocal8Bit(argv[4]), "PNG") ? 0 : fail("cannot write the icon");
    }
    return fail("usage: makeartwork picture OUT.bmp | makeartwork icon MAP SIZE OUT.png");
}
