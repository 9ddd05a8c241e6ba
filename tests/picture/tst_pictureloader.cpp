/*
 * Checks picture::PictureLoader::load, which reads a file into a LoadedPicture carrying the
 * picture, its full size, a file status, a refusal reason and the reader's error text; its
 * optional second argument is the size the screen needs. Each slot writes its input into the
 * shared ScratchFolder, encoded on the spot from fixtures::nineColours or taken from
 * fixtures::badFiles, and then loads it by path. The checks cover formats recognised by their
 * content, downscaling to the smallest size of the picture's aspect that covers the needed size,
 * palette pictures, EXIF rotation, and animated GIFs. They also cover refusals for damaged,
 * missing, folder and unreadable paths.
 */
#include "scratchfolder.h"
#include "badfiles.h"
#include "fixturepictures.h"
#include "picture/pictureloader.h"

#include <QImageWriter>
#include <QtTest>

#include <unistd.h>

using picture::LoadedPicture;
using picture::PictureLoader;
using picture::Reason;

namespace {

// Why a load failed, for a failed check's message.
QByteArray why(const LoadedPicture &loaded)
{
    // Enum values are printed as plain integers, so a failure message is read against the order of
    // LoadedPicture's and Reason's values.
    return QStringLiteral("reason %1, file %2, reader: %3")
        .arg(int(loaded.reason)).arg(int(loaded.file)).arg(loaded.readerError).toUtf8();
}

} // namespace

class TestPictureLoader : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryFormat_data();
    void readsEveryFormat();
    void scalesLargePicturesDownToWhatTheScreenNeeds_data();
    void scalesLargePicturesDownToWhatTheScreenNeeds();
    void pngIsReadAtTheCoveringSize();
    void palettePicturesKeepTheirColours_data();
    void palettePicturesKeepTheirColours();
    void followsExifOrientation();
    void animatedGifGivesItsFirstFrame();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void refusesUnreadableFiles();

private:
    // One folder serves every slot; data slots write files into it, and their test slots read
    // those files back by path.
    ScratchFolder dir_;
};

void TestPictureLoader::readsEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("bmp") << "p.bmp" << QByteArray("BMP");
    QTest::newRow("jpeg") << "p.jpg" << QByteArray("JPG");
    QTest::newRow("gif") << "p.gif" << QByteArray("GIF");
    QTest::newRow("png") << "p.png" << QByteArray("PNG");
    QTest::newRow("upper-case extension") << "PHOTO.JPG" << QByteArray("JPG");
    // The file named .bmp holds JPEG bytes and must still load, so the format has to come from the
    // content rather than from the extension.
    QTest::newRow("jpeg content named .bmp") << "wrong.bmp" << QByteArray("JPG");
    QTest::newRow("japanese name") << "写真.jpeg" << QByteArray("JPG");
}

void TestPictureLoader::readsEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString path = dir_.write(name, fixtures::encoded(fixtures::nineColours(90, 60), format));
    const auto loaded = PictureLoader::load(path, QSize(300, 250));
    QVERIFY2(loaded.ok(), why(loaded).constData());
    // The needed 300 × 250 exceeds 90 × 60, yet the picture keeps its own size.
    QCOMPARE(loaded.picture.size(), QSize(90, 60)); // never scaled up
    // Lossy formats shift colours a little; the cells must still be told apart.
    const QColor centre = loaded.picture.pixelColor(45, 30);
    // The centre (45, 30) lies in cell 4; a tolerance of 40 per channel absorbs the shift from
    // JPEG.
    QVERIFY(qAbs(centre.red() - fixtures::cellColour(4).red()) < 40);
    QVERIFY(qAbs(centre.green() - fixtures::cellColour(4).green()) < 40);
}

void TestPictureLoader::scalesLargePicturesDownToWhatTheScreenNeeds_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg, scaled while decoding") << QByteArray("JPG");
    QTest::newRow("bmp, scaled after decoding") << QByteArray("BMP");
    QTest::newRow("gif, scaled after decoding") << QByteArray("GIF");
}

void TestPictureLoader::scalesLargePicturesDownToWhatTheScreenNeeds()
{
    QFETCH(QByteArray, format);
    // "large." plus the lower-cased format gives large.jpg, large.bmp and large.gif.
    const QString path = dir_.write("large." + format.toLower(), fixtures::encoded(fixtures::nineColours(3000, 2000), format));
    const auto loaded = PictureLoader::load(path, QSize(228, 189));
    QVERIFY(loaded.ok());
    // The smallest size of the picture's aspect that covers the board and the preview.
    QCOMPARE(loaded.picture.size(), QSize(284, 189));
    // fullSize stays the file's own size even when the picture was scaled.
    QCOMPARE(loaded.fullSize, QSize(3000, 2000));
    const QColor centre = loaded.picture.pixelColor(142, 94); // JPEG may be off by a little
    // The scaled picture's centre is in cell 4, expected to have red and blue near 255 and green
    // near 0, within 8 to allow for JPEG.
    QVERIFY(qAbs(centre.red() - 255) < 8 && centre.green() < 8 && qAbs(centre.blue() - 255) < 8);
    // Without a needed size the whole picture is decoded.
    QCOMPARE(PictureLoader::load(path).picture.size(), QSize(3000, 2000));
}

void TestPictureLoader::pngIsReadAtTheCoveringSize()
{
    // Less than twice what the screen needs, which a reader that cannot scale leaves whole:
    // PNG's reader scales, though Qt 6.8's says it cannot.
    const QString path = dir_.write("middle.png", fixtures::encoded(fixtures::nineColours(400, 300), "PNG"));
    // Worked example: 189 / 300 = 0.63 exceeds 228 / 400 = 0.57, so the picture is read at 400 ×
    // 0.63 = 252 by 189.
    QCOMPARE(PictureLoader::load(path, QSize(228, 189)).picture.size(), QSize(252, 189));
}

void TestPictureLoader::palettePicturesKeepTheirColours_data()
{
    QTest::addColumn<QString>("path");
    // Two colours, sky blue with a white square, stored at one bit a pixel, and in a palette.
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(135, 206, 235));
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 300; ++x)
            picture.setPixelColor(x, y, Qt::white);
    QImage mono(640, 400, QImage::Format_Mono);
    mono.setColorTable({qRgb(135, 206, 235), qRgb(255, 255, 255)});
    // fill(0) sets every pixel to index 0, the sky blue, before the square is set to index 1.
    mono.fill(0);
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 300; ++x)
            mono.setPixel(x, y, 1);
    QVERIFY(mono.save(dir_.filePath("mono.png"), "PNG"));
    QVERIFY(mono.save(dir_.filePath("mono.bmp"), "BMP"));
    // Converting to Indexed8 builds a palette from the picture's own colours.
    QVERIFY(picture.convertToFormat(QImage::Format_Indexed8).save(dir_.filePath("palette.png"), "PNG"));
    QTest::newRow("1-bit PNG") << dir_.filePath("mono.png");
    QTest::newRow("1-bit BMP") << dir_.filePath("mono.bmp");
    QTest::newRow("palette PNG") << dir_.filePath("palette.png");
}

void TestPictureLoader::palettePicturesKeepTheirColours()
{
    QFETCH(QString, path);
    // Brought down to a quarter or so: the colours come through, not dithered into noise.
    const auto loaded = PictureLoader::load(path, QSize(160, 100));
    QVERIFY2(loaded.ok(), why(loaded).constData());
    QVERIFY(loaded.picture.width() < 640);
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 && qAbs(a.blue() - b.blue()) < 8;
    };
    // Sample points are given in the 640-wide original and mapped by the real scale, so the checks
    // hold whatever size below 640 the loader chose.
    const double scale = loaded.picture.width() / 640.0;
    // Four points well outside the white square (100 to 299 each way) must stay sky blue; on
    // failure, the colour found is printed.
    for (const QPoint at : {QPoint(20, 20), QPoint(600, 380), QPoint(500, 50), QPoint(30, 350)})
        QVERIFY2(near(loaded.picture.pixelColor(int(at.x() * scale), int(at.y() * scale)), QColor(135, 206, 235)),
                 qPrintable(loaded.picture.pixelColor(int(at.x() * scale), int(at.y() * scale)).name()));
    // (200, 200) is the middle of the white square.
    QVERIFY(near(loaded.picture.pixelColor(int(200 * scale), int(200 * scale)), Qt::white));
}

void TestPictureLoader::followsExifOrientation()
{
    const QString path = dir_.filePath("rotated.jpg");
    QImageWriter writer(path, "jpeg");
    // The file records a quarter turn clockwise, which the loader must apply.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(fixtures::nineColours(900, 600)));
    const auto loaded = PictureLoader::load(path, QSize(228, 189));
    QVERIFY2(loaded.ok(), why(loaded).constData());
    QVERIFY(loaded.picture.height() > loaded.picture.width()); // turned upright
    // fullSize reports the upright 600 × 900, not the 900 × 600 that was written.
    QCOMPARE(loaded.fullSize, QSize(600, 900));
    // Even after being turned and scaled, the picture still covers the needed 228 × 189.
    QVERIFY(loaded.picture.width() >= 228 && loaded.picture.height() >= 189);
    // Rotated clockwise: the old bottom-left cell (6) is now top-left.
    const QColor topLeft = loaded.picture.pixelColor(5, 5);
    QVERIFY(qAbs(topLeft.red() - fixtures::cellColour(6).red()) < 40);
    QVERIFY(qAbs(topLeft.green() - fixtures::cellColour(6).green()) < 40);
}

void TestPictureLoader::animatedGifGivesItsFirstFrame()
{
    QImage second = fixtures::nineColours(9, 9);
    // The second frame is all black, so returning it instead of the first frame would fail the
    // centre check.
    second.fill(Qt::black);
    QByteArray gif = fixtures::gif(fixtures::nineColours(9, 9), 1);
    gif.chop(1);
    // The first file loses its final byte and gains the second file's bytes from offset 6 + 7 + 48
    // onward, making one stream that holds two images.
    gif += fixtures::gif(second, 1).mid(6 + 7 + 48); // the second picture as a further frame
    const auto loaded = PictureLoader::load(dir_.write("anim.gif", gif));
    QVERIFY2(loaded.ok(), why(loaded).constData());
    QCOMPARE(loaded.picture.size(), QSize(9, 9));
    QCOMPARE(loaded.picture.pixelColor(4, 4), fixtures::cellColour(4));
}

void TestPictureLoader::refusesBadFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LoadedPicture::File>("file");
    for (const auto &[name, bytes] : fixtures::badFiles())
        QTest::newRow(qPrintable(name)) << dir_.write(name, bytes) << LoadedPicture::File::Read;
    QTest::newRow("missing") << dir_.filePath("no-such-file.bmp") << LoadedPicture::File::Missing;
    // The scratch folder's own path is a directory, not a file.
    QTest::newRow("folder") << dir_.path() << LoadedPicture::File::NotAFile;
}

void TestPictureLoader::refusesBadFiles()
{
    QFETCH(QString, path);
    QFETCH(LoadedPicture::File, file);
    const auto loaded = PictureLoader::load(path, QSize(228, 189));
    QCOMPARE(loaded.file, file);
    // A damaged file may still decode partly (JPEG fills in what is missing); then it must be
    // a usable picture. Otherwise it is refused with a reason and no picture.
    if (loaded.ok()) {
        // A partial decode is accepted only from the truncated and corrupt files, and it must be
        // at least 3 × 3.
        QVERIFY(loaded.picture.width() >= 3 && loaded.picture.height() >= 3);
        QVERIFY(QFileInfo(path).fileName().startsWith(QLatin1String("truncated"))
                || QFileInfo(path).fileName().startsWith(QLatin1String("corrupt")));
    } else {
        QVERIFY(loaded.picture.isNull());
        QVERIFY2(loaded.reason == Reason::NotAPicture || loaded.reason == Reason::TooSmall
                     || loaded.reason == Reason::TooLarge,
                 why(loaded).constData());
    }
    const QString name = QFileInfo(path).fileName();
    // These must never load: the bombs claim 60000 × 60000, tiny.png is 2 × 5, line.bmp is 300 ×
    // 1, and empty.bmp and text.jpg hold no picture at all.
    if (name.startsWith(QLatin1String("bomb")) || name == "tiny.png" || name == "line.bmp"
        || name == "empty.bmp" || name == "text.jpg")
        QVERIFY(!loaded.ok());
}

void TestPictureLoader::refusesUnreadableFiles()
{
    // Root ignores permission bits, so the refusal this slot expects would not happen.
    if (geteuid() == 0)
        QSKIP("root reads every file regardless of its permissions");
    const QString path = dir_.write("locked.bmp", fixtures::encoded(fixtures::nineColours(9, 9), "BMP"));
    // Only the owner's write bit remains, so the owner cannot open the file for reading.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    const LoadedPicture loaded = PictureLoader::load(path);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.file, LoadedPicture::File::NotReadable);
}

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
