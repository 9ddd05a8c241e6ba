// Shrinking decoded photos in one pass: colours from YCbCr planes as each matrix and range
// defines them, chroma planes smaller than the output, and interleaved RGB(A) boxes.
#include "decodehelper/shrink.h"
#include "fixturepictures.h"

#include <QtTest>

#include <vector>

using namespace decodehelper::shrink;

namespace {

// A flat picture of one YCbCr colour: 8x6 luma, chroma at 4:2:0 (4x3), samples of 'bits'.
struct FlatPlanes
{
    std::vector<std::uint8_t> y, cb, cr;
    int bytes;

    FlatPlanes(int bits, int luma, int blue, int red) : bytes(bits > 8 ? 2 : 1)
    {
        auto fill = [this](std::vector<std::uint8_t> &plane, int count, int value) {
            for (int i = 0; i < count; ++i) {
                plane.push_back(std::uint8_t(value & 0xff));
                if (bytes == 2)
                    plane.push_back(std::uint8_t(value >> 8));
            }
        };
        fill(y, 8 * 6, luma);
        fill(cb, 4 * 3, blue);
        fill(cr, 4 * 3, red);
    }
    Plane lumaPlane() const { return {y.data(), 8, 6, 8 * bytes}; }
    Plane bluePlane() const { return {cb.data(), 4, 3, 4 * bytes}; }
    Plane redPlane() const { return {cr.data(), 4, 3, 4 * bytes}; }
};

bool near(QRgb shown, QColor expected, int tolerance = 2)
{
    return qAbs(qRed(shown) - expected.red()) <= tolerance && qAbs(qGreen(shown) - expected.green()) <= tolerance
           && qAbs(qBlue(shown) - expected.blue()) <= tolerance;
}

} // namespace

class TestShrink : public QObject
{
    Q_OBJECT

private slots:
    void coloursFromPlanes_data();
    void coloursFromPlanes();
    void chromaSmallerThanTheOutput();
    void interleavedBoxes();
    void rgbPlanes_data();
    void rgbPlanes();
    void seeThroughPixelsLendNoColour();
};

void TestShrink::coloursFromPlanes_data()
{
    QTest::addColumn<int>("matrix");
    QTest::addColumn<bool>("fullRange");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QList<int>>("ycbcr");
    QTest::addColumn<QColor>("rgb");
    // Samples worked out from the matrices' definitions (ITU-T H.273).
    QTest::newRow("BT.601 full, red") << 6 << true << 8 << QList<int>{76, 85, 255} << QColor(255, 0, 0);
    QTest::newRow("BT.601 full, blue") << 6 << true << 8 << QList<int>{29, 255, 107} << QColor(0, 0, 255);
    QTest::newRow("BT.601 full, mid grey") << 6 << true << 8 << QList<int>{128, 128, 128} << QColor(128, 128, 128);
    QTest::newRow("BT.601 limited, white") << 6 << false << 8 << QList<int>{235, 128, 128} << QColor(255, 255, 255);
    QTest::newRow("BT.601 limited, black") << 6 << false << 8 << QList<int>{16, 128, 128} << QColor(0, 0, 0);
    QTest::newRow("BT.709 full, green") << 1 << true << 8 << QList<int>{182, 30, 12} << QColor(0, 255, 0);
    QTest::newRow("BT.601 full, 10 bits, red") << 6 << true << 10 << QList<int>{306, 339, 1023} << QColor(255, 0, 0);
    QTest::newRow("BT.2020 full, 10 bits, white") << 9 << true << 10 << QList<int>{1023, 512, 512} << QColor(255, 255, 255);
}

void TestShrink::coloursFromPlanes()
{
    QFETCH(int, matrix);
    QFETCH(bool, fullRange);
    QFETCH(int, bits);
    QFETCH(QList<int>, ycbcr);
    QFETCH(QColor, rgb);
    YCbCrFormat format;
    QVERIFY(matrixWeights(matrix, &format.kr, &format.kb));
    format.fullRange = fullRange;
    format.bits = bits;
    const FlatPlanes planes(bits, ycbcr[0], ycbcr[1], ycbcr[2]);
    const QImage out = fromYCbCr(planes.lumaPlane(), planes.bluePlane(), planes.redPlane(), format, QSize(3, 2));
    QCOMPARE(out.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QVERIFY2(near(out.pixel(x, y), rgb), qPrintable(QColor(out.pixel(x, y)).name()));
}

void TestShrink::chromaSmallerThanTheOutput()
{
    // At the luma plane's own size every output pixel still gets chroma: 4:2:0 stretched, not
    // holes of no colour.
    YCbCrFormat format;
    const FlatPlanes planes(8, 29, 255, 107);
    const QImage out = fromYCbCr(planes.lumaPlane(), planes.bluePlane(), planes.redPlane(), format, QSize(8, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            QVERIFY2(near(out.pixel(x, y), QColor(0, 0, 255)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    // Grey alone, without chroma planes.
    const QImage grey = fromYCbCr(planes.lumaPlane(), Plane(), Plane(), format, QSize(4, 3));
    QVERIFY(near(grey.pixel(1, 1), QColor(29, 29, 29)));
    QVERIFY(!matrixWeights(0, &format.kr, &format.kb)); // identity (GBR) is not converted here
}

void TestShrink::interleavedBoxes()
{
    const QImage nine = fixtures::nineColours(300, 225).convertToFormat(QImage::Format_RGB888);
    const QImage out = fromInterleaved(nine.constBits(), nine.width(), nine.height(), nine.bytesPerLine(), 3, QSize(30, 27));
    QCOMPARE(out.size(), QSize(30, 27));
    for (int k = 0; k < 9; ++k) {
        const QPoint centre(5 + 10 * (k % 3), 4 + 9 * (k / 3));
        QVERIFY2(near(out.pixel(centre), fixtures::cellColour(k)), qPrintable(QStringLiteral("cell %1").arg(k)));
    }
    QVERIFY(fromInterleaved(nine.constBits(), nine.width(), nine.height(), nine.bytesPerLine(), 2, QSize(3, 3)).isNull());
}

void TestShrink::rgbPlanes_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("8 bits") << 8;
    QTest::newRow("10 bits") << 10;
    QTest::newRow("16 bits") << 16;
}

void TestShrink::rgbPlanes()
{
    // The nine cells, split into planes of 'bits' a sample: each comes out as its own colour,
    // the box means of one plane never mixed with another's.
    QFETCH(int, bits);
    const QImage nine = fixtures::nineColours(300, 225).convertToFormat(QImage::Format_RGB32);
    const int bytes = bits > 8 ? 2 : 1;
    const int maximum = (1 << bits) - 1;
    std::vector<std::uint8_t> planes[3];
    for (int y = 0; y < nine.height(); ++y) {
        for (int x = 0; x < nine.width(); ++x) {
            const QRgb pixel = nine.pixel(x, y);
            const int levels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (int c = 0; c < 3; ++c) {
                const int sample = (levels[c] * maximum + 127) / 255;
                planes[c].push_back(std::uint8_t(sample & 0xff));
                if (bytes == 2)
                    planes[c].push_back(std::uint8_t(sample >> 8));
            }
        }
    }
    const auto plane = [&](int c) { return Plane{planes[c].data(), nine.width(), nine.height(), nine.width() * bytes}; };
    const QImage out = fromRgbPlanes(plane(0), plane(1), plane(2), bits, QSize(30, 27));
    QCOMPARE(out.size(), QSize(30, 27));
    for (int k = 0; k < 9; ++k) {
        const QPoint centre(5 + 10 * (k % 3), 4 + 9 * (k / 3));
        QVERIFY2(near(out.pixel(centre), fixtures::cellColour(k)),
                 qPrintable(QStringLiteral("cell %1: %2").arg(k).arg(QColor(out.pixel(centre)).name())));
    }
    // Planes of different sizes are not one picture.
    const Plane smaller{planes[2].data(), nine.width() / 2, nine.height(), nine.width() * bytes};
    QVERIFY(fromRgbPlanes(plane(0), plane(1), smaller, bits, QSize(3, 3)).isNull());
}

void TestShrink::seeThroughPixelsLendNoColour()
{
    // Two pixels, one red and opaque, one green and fully see-through, into one: red, half opaque.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 0};
    const QImage out = fromInterleaved(pixels, 2, 1, 8, 4, QSize(1, 1));
    QCOMPARE(out.pixel(0, 0), qRgba(255, 0, 0, 128));
}

QTEST_GUILESS_MAIN(TestShrink)
#include "tst_shrink.moc"
