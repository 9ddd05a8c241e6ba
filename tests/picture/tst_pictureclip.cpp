/*
 * Checks picture::PictureClip, which divides a picture into a 3 × 3 grid of source rectangles
 * numbered 0 to 8 row by row, and renders any one of them as a cell of a set width and height. The
 * static sourceRect is first tested on its own for exact tiling. A clip is then given a picture, a
 * cell width, a cell height and optionally a device pixel ratio before graphicCell is asked for an
 * image. Colours come from fixtures::nineColours, whose cell k must show fixtures::cellColour(k),
 * so a wrong cut shows up as a wrong colour at a cell's edge. The failure slot covers a missing
 * picture, indexes outside 0 to 8, and a zero cell width.
 */
#include "fixturepictures.h"
#include "picture/pictureclip.h"

#include <QtTest>

using picture::PictureClip;

class TestPictureClip : public QObject
{
    Q_OBJECT

private slots:
    void sourceRectsTileThePicture_data();
    void sourceRectsTileThePicture();
    void cellsShowTheirPartScaledToTheCellSize();
    void cellsAreCutAtDeviceResolution();
    void failures();
};

void TestPictureClip::sourceRectsTileThePicture_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("7 x 7") << QSize(7, 7);
    QTest::newRow("3 x 3") << QSize(3, 3);
    QTest::newRow("8 x 5") << QSize(8, 5);
    QTest::newRow("6000 x 4000") << QSize(6000, 4000);
}

void TestPictureClip::sourceRectsTileThePicture()
{
    QFETCH(QSize, size);
    // One counter per source pixel, indexed row-major as y * width + x, so an overlap leaves a 2
    // and a gap leaves a 0.
    QList<int> covered(size.width() * size.height(), 0);
    for (int k = 0; k < 9; ++k) {
        const QRect r = PictureClip::sourceRect(size, k);
        QVERIFY(!r.isEmpty());
        // Cell edges come from integer division: for width 7 the lefts are 0, 7 / 3 = 2 and 14 / 3
        // = 4, giving columns 2, 2 and 3 wide.
        QCOMPARE(r.left(), (k % 3) * size.width() / 3);
        QCOMPARE(r.top(), (k / 3) * size.height() / 3);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++covered[y * size.width() + x];
    }
    // No source pixel lost or shared.
    QVERIFY(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
}

void TestPictureClip::cellsShowTheirPartScaledToTheCellSize()
{
    // 7 does not divide by 3: a rounding slip would bleed a neighbour's colour into a cell.
    PictureClip clip;
    clip.setPicture(fixtures::nineColours(7, 7));
    clip.setCellWidth(76);
    clip.setCellHeight(63);
    for (int k = 0; k < 9; ++k) {
        const QImage cell = clip.graphicCell(k);
        QCOMPARE(cell.size(), QSize(76, 63));
        const QColor expected = fixtures::cellColour(k);
        // The four corners and the centre of the 76 × 63 cell; (75, 62) is its last pixel.
        for (const QPoint p : {QPoint(0, 0), QPoint(75, 0), QPoint(0, 62), QPoint(75, 62), QPoint(38, 31)})
            QCOMPARE(cell.pixelColor(p), expected);
    }
}

void TestPictureClip::cellsAreCutAtDeviceResolution()
{
    PictureClip clip;
    clip.setPicture(fixtures::nineColours(900, 600));
    clip.setCellWidth(76);
    clip.setCellHeight(63);
    clip.setDevicePixelRatio(2.0);
    const QImage cell = clip.graphicCell(4);
    // With a ratio of 2 the image holds twice the pixels each way (152 × 126) while reporting the
    // 76 × 63 logical size, so (76, 63) is the centre of cell 4 in device pixels.
    QCOMPARE(cell.size(), QSize(152, 126));
    QCOMPARE(cell.deviceIndependentSize(), QSizeF(76, 63));
    QCOMPARE(cell.pixelColor(76, 63), fixtures::cellColour(4));
}

void TestPictureClip::failures()
{
    PictureClip clip;
    clip.setCellWidth(10);
    clip.setCellHeight(10);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, clip.graphicCell(0)); // no picture
    // A picture is set before the index checks, so that those fail on the index alone.
    clip.setPicture(fixtures::nineColours(9, 9));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, clip.graphicCell(9));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, clip.graphicCell(-1));
    // With a valid picture and index in place, a zero width is the only thing left to refuse.
    clip.setCellWidth(0);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, clip.graphicCell(0));
}

QTEST_GUILESS_MAIN(TestPictureClip)
#include "tst_pictureclip.moc"
