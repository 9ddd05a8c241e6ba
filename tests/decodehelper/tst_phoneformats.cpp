// HEIF (HEIC), AVIF and JPEG XL through the locked-down helper: fixtures made at test time with
// Debian's encoders, decoded with nothing the libraries do refused by the sandbox.
#include "scratchfolder.h"
#include "decodenow.h"
#include "fixturepictures.h"

#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using decoder::DecodeProcess;
using decodeprotocol::Kind;

namespace {

const QString Helper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode");
// The test build of the helper; told "no-namespaces", it goes as where user namespaces are refused.
const QString MisbehavingHelper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks");
const QSize Needed(284, 189);

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

QColor cellCentre(const QImage &picture, int k)
{
    return picture.pixelColor(picture.width() * (2 * (k % 3) + 1) / 6, picture.height() * (2 * (k / 3) + 1) / 6);
}

} // namespace

class TestPhoneFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodes_data();
    void decodes();
    void thumbnails_data();
    void thumbnails();
    void tiledSample();
    void keepsTransparency_data();
    void keepsTransparency();
    void brokenFilesFail_data();
    void brokenFilesFail();
    void aHelperToldTheFormatDecodesThatFormatAlone_data();
    void aHelperToldTheFormatDecodesThatFormatAlone();
    void aHelperToldTheFormatLoadsOnlyItsModule_data();
    void aHelperToldTheFormatLoadsOnlyItsModule();
    void aMissingModuleIsSaidAndItsFormatRefused();
    void aHelperInAFolderOfItsOwnersAloneLoadsItsModules();

private:
    // Runs an encoder on the nine-colour fixture; the encoded file's path.
    QString encode(const QString &name, const QString &program, QStringList arguments, bool transparent = false);
    // A HEIF or AVIF file of the nine-colour fixture with the given orientation (EXIF's), and
    // optionally a thumbnail whose top-left cell is white, so that a test can tell it apart.
    QString makeHeif(const QString &name, const QString &size, int orientation, const QString &thumbSize = QString(),
                     int thumbOrientation = 1);
    ScratchFolder dir_;
    QString source_;
    QString transparentSource_;
};

void TestPhoneFormats::initTestCase()
{
    source_ = dir_.filePath("nine.png");
    QVERIFY(fixtures::nineColours(300, 225).save(source_));
    QImage clear = fixtures::nineColours(300, 225).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
            clear.setPixelColor(x, y, Qt::transparent);
    transparentSource_ = dir_.filePath("clear.png");
    QVERIFY(clear.save(transparentSource_));
}

QString TestPhoneFormats::encode(const QString &name, const QString &program, QStringList arguments, bool transparent)
{
    const QString output = dir_.filePath(name);
    arguments.replaceInStrings("IN", transparent ? transparentSource_ : source_);
    arguments.replaceInStrings("OUT", output);
    QProcess encoder;
    encoder.start(program, arguments);
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(program), encoder.readAllStandardError().constData());
    return output;
}

QString TestPhoneFormats::makeHeif(const QString &name, const QString &size, int orientation,
                                   const QString &thumbSize, int thumbOrientation)
{
    const QString output = dir_.filePath(name);
    QStringList arguments{output, name.endsWith(".avif") ? "avif" : "heic", size, QString::number(orientation)};
    if (!thumbSize.isEmpty())
        arguments << thumbSize << QString::number(thumbOrientation);
    QProcess maker;
    maker.start(QStringLiteral(LUMINATA_MAKEHEIF), arguments);
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0)
        qWarning("makeheif %s failed: %s", qPrintable(name), maker.readAllStandardError().constData());
    return output;
}

void TestPhoneFormats::decodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("cells"); // which cell of the fixture each shown cell holds
    QTest::addColumn<bool>("withoutNamespaces");
    const QList<int> upright{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("HEIC") << encode("p.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"}) << QSize(300, 225) << upright << false;
    QTest::newRow("AVIF") << encode("p.avif", "avifenc", {"--min", "5", "--max", "15", "IN", "OUT"})
                          << QSize(300, 225) << upright << false;
    QTest::newRow("AVIF, 10 bits") << encode("p10.avif", "avifenc", {"-d", "10", "--min", "5", "--max", "15", "IN", "OUT"})
                                   << QSize(300, 225) << upright << false;
    QTest::newRow("JPEG XL") << encode("p.jxl", "cjxl", {"IN", "OUT", "-q", "90"}) << QSize(300, 225) << upright << false;
    // Turned a quarter anticlockwise, as a phone held upright stores it: the fixture's top-right
    // cell comes to the top left.
    QTest::newRow("AVIF turned 90°") << encode("turned.avif", "avifenc", {"--irot", "1", "--min", "5", "--max", "15", "IN", "OUT"})
                                     << QSize(225, 300) << QList<int>{2, 5, 8, 1, 4, 7, 0, 3, 6} << false;
    // The same, then mirrored left to right: rotation first, mirror second, as HEIF orders them.
    QTest::newRow("AVIF turned 90° and mirrored")
        << encode("mirrored.avif", "avifenc", {"--irot", "1", "--imir", "1", "--min", "5", "--max", "15", "IN", "OUT"})
        << QSize(225, 300) << QList<int>{8, 5, 2, 7, 4, 1, 6, 3, 0} << false;
    // A JPEG whose EXIF says "turn a quarter clockwise", carried over into JPEG XL as it is.
    QImageWriter jpeg(dir_.filePath("turned.jpg"), "jpeg");
    jpeg.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(jpeg.write(fixtures::nineColours(300, 225)));
    QTest::newRow("JPEG XL with EXIF orientation") << encode("turned.jxl", "cjxl", {dir_.filePath("turned.jpg"), "OUT"})
                                                   << QSize(225, 300) << QList<int>{6, 3, 0, 7, 4, 1, 8, 5, 2} << false;
    const QString heic = encode("named.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"});
    QFile::copy(heic, dir_.filePath("really-heic.jpg"));
    QTest::newRow("HEIC named .jpg") << dir_.filePath("really-heic.jpg") << QSize(300, 225) << upright << false;
    // Each library reads the picture's size from its descriptor: where the system refuses user
    // namespaces that goes through the lock-down's own answer to the stat call.
    for (const char *name : {"p.heic", "p.avif", "p.jxl"})
        QTest::addRow("%s, without namespaces", name) << dir_.filePath(name) << QSize(300, 225) << upright << true;
}

void TestPhoneFormats::decodes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QList<int>, cells);
    QFETCH(bool, withoutNamespaces);
    DecodeProcess process(withoutNamespaces ? MisbehavingHelper : Helper,
                          withoutNamespaces ? QStringList{"no-namespaces"} : QStringList{});
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QCOMPARE(process.lastExitStatus(), 0); // nothing the libraries did was refused
    QCOMPARE(loaded.picture.size(), size);
    for (int k = 0; k < 9; ++k) {
        const QColor shown = cellCentre(loaded.picture, k);
        QVERIFY2(near(shown, fixtures::cellColour(cells[k])),
                 qPrintable(QStringLiteral("cell %1 shows %2").arg(k).arg(shown.name())));
    }
}

void TestPhoneFormats::thumbnails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<QList<int>>("cells"); // which cell of the fixture each shown cell holds
    QTest::addColumn<int>("marked");       // where the thumbnail's white cell shows; -1: not used
    const QList<int> upright{0, 1, 2, 3, 4, 5, 6, 7, 8};
    const QList<int> turned{6, 3, 0, 7, 4, 1, 8, 5, 2}; // a quarter clockwise
    const QString withThumbnail = makeHeif("thumb.heic", "1200x900", 1, "400x300", 1);
    QTest::newRow("HEIC, thumbnail covers the screen") << withThumbnail << Needed << upright << 0;
    QTest::newRow("HEIC, thumbnail smaller than the screen") << withThumbnail << QSize(600, 450) << upright << -1;
    QTest::newRow("HEIC, thumbnail of other proportions")
        << makeHeif("square-thumb.heic", "1200x900", 1, "400x400", 1) << Needed << upright << -1;
    QTest::newRow("AVIF turned, thumbnail turned alike")
        << makeHeif("turned-thumb.avif", "1200x900", 6, "400x300", 6) << Needed << turned << 2;
    QTest::newRow("HEIC turned, thumbnail not turned")
        << makeHeif("unturned-thumb.heic", "1200x900", 6, "400x300", 1) << Needed << turned << -1;
    const QString plain = makeHeif("plain.heic", "1200x900", 1);
    QTest::newRow("HEIC without thumbnail") << plain << Needed << upright << -1;
    // The major brand that libheif's own pictures carry, with 'heic' among the compatible ones.
    QFile file(plain);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray mif1 = file.readAll();
    QCOMPARE(mif1.mid(4, 8), QByteArray("ftypheic"));
    mif1.replace(8, 4, "mif1");
    QTest::newRow("HEIF, major brand mif1") << dir_.write("mif1.heif", mif1) << Needed << upright << -1;
}

void TestPhoneFormats::thumbnails()
{
    QFETCH(QString, path);
    QFETCH(QSize, needed);
    QFETCH(QList<int>, cells);
    QFETCH(int, marked);
    DecodeProcess process(Helper);
    const decoder::DecodeResult loaded = decodeNow(process, path, needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QCOMPARE(process.lastExitStatus(), 0);
    // Never below what the screen needs.
    QVERIFY(loaded.picture.width() >= needed.width() && loaded.picture.height() >= needed.height());
    for (int k = 0; k < 9; ++k) {
        const QColor shown = cellCentre(loaded.picture, k);
        const QColor expected = k == marked ? QColor(Qt::white) : fixtures::cellColour(cells[k]);
        QVERIFY2(near(shown, expected), qPrintable(QStringLiteral("cell %1 shows %2, not %3").arg(k).arg(shown.name(), expected.name())));
    }
}

void TestPhoneFormats::tiledSample()
{
    // libheif's own sample: a grid of tiles, with a thumbnail. At the board's size the thumbnail
    // serves; at a size beyond it the tiles decode on libheif's threads, inside the lock-down.
    const QString sample = QStringLiteral(LUMINATA_SOURCE_DIR "/../shared/samples/example.heic");
    if (!QFileInfo::exists(sample))
        QSKIP("no shared/samples/example.heic beside the project");
    for (const QSize needed : {Needed, QSize(1200, 800)}) {
        DecodeProcess process(Helper);
        const decoder::DecodeResult loaded = decodeNow(process, sample, needed);
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
        QCOMPARE(process.lastExitStatus(), 0);
        QVERIFY(loaded.picture.width() >= needed.width() && loaded.picture.height() >= needed.height());
    }
}

void TestPhoneFormats::keepsTransparency_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("HEIC") << encode("clear.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"}, true);
    QTest::newRow("AVIF") << encode("clear.avif", "avifenc", {"--min", "5", "--max", "15", "IN", "OUT"}, true);
    QTest::newRow("JPEG XL") << encode("clear.jxl", "cjxl", {"IN", "OUT", "-q", "90"}, true);
}

void TestPhoneFormats::keepsTransparency()
{
    QFETCH(QString, path);
    DecodeProcess process(Helper);
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QVERIFY(loaded.picture.hasAlphaChannel());
    QVERIFY(loaded.picture.pixelColor(50, 37).alpha() < 20); // the see-through top-left cell
    QCOMPARE(cellCentre(loaded.picture, 4).alpha(), 255);
    QVERIFY(near(cellCentre(loaded.picture, 4), fixtures::cellColour(4)));
}

void TestPhoneFormats::brokenFilesFail_data()
{
    QTest::addColumn<QString>("path");
    for (const auto &[name, program, arguments] :
         {std::tuple{QStringLiteral("t.heic"), QStringLiteral("heif-enc"), QStringList{"-q", "90", "IN", "-o", "OUT"}},
          std::tuple{QStringLiteral("t.avif"), QStringLiteral("avifenc"), QStringList{"IN", "OUT"}},
          std::tuple{QStringLiteral("t.jxl"), QStringLiteral("cjxl"), QStringList{"IN", "OUT"}}}) {
        QFile file(encode(name, program, arguments));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        QVERIFY(!whole.isEmpty());
        QFile truncated(dir_.filePath("truncated-" + name));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        truncated.write(whole.left(whole.size() * 2 / 3));
        QTest::newRow(qPrintable("truncated " + name)) << truncated.fileName();
    }
    // A HEIC and an AVIF whose size box ("ispe") claims 20000 x 20000 pixels, more than the
    // 200 megapixels the game takes: refused from the header, before anything is decoded.
    // Made from a picture of even sides: newer encoders store an odd side rounded up and
    // cropped back by a box of their own, whose size the patch would not reach.
    const QString even = dir_.filePath("even.png");
    QVERIFY(fixtures::nineColours(300, 222).save(even));
    for (const auto &[name, program, arguments] :
         {std::tuple{QStringLiteral("huge.heic"), QStringLiteral("heif-enc"), QStringList{"-q", "90", even, "-o", "OUT"}},
          std::tuple{QStringLiteral("huge.avif"), QStringLiteral("avifenc"), QStringList{even, "OUT"}}}) {
        QFile file(encode(name, program, arguments));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const char huge[] = {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20};
        int patched = 0;
        for (qsizetype ispe = bytes.indexOf("ispe"); ispe > 0; ispe = bytes.indexOf("ispe", ispe + 1), ++patched)
            bytes.replace(ispe + 8, 8, QByteArray(huge, 8)); // every image item's, the primary's among them
        QVERIFY(patched > 0);
        file.seek(0);
        file.write(bytes);
        QTest::newRow(qPrintable(name + " claiming 400 megapixels")) << file.fileName();
    }
}

void TestPhoneFormats::brokenFilesFail()
{
    QFETCH(QString, path);
    DecodeProcess process(Helper);
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.picture.isNull());
    if (path.contains("huge"))
        QVERIFY2(loaded.failure.cause == decoder::DecodeFailure::Cause::Refused
                     && loaded.failure.reason == picture::Reason::TooLarge,
                 failureText(loaded).constData());
}

void TestPhoneFormats::aHelperToldTheFormatDecodesThatFormatAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("told");
    QTest::addColumn<bool>("decodes");
    const QString heic = encode("k.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"});
    const QString avif = encode("k.avif", "avifenc", {"IN", "OUT"});
    const QString jxl = encode("k.jxl", "cjxl", {"IN", "OUT"});
    QTest::newRow("HEIC, told HEIC") << heic << Kind::Heic << true;
    QTest::newRow("AVIF, told AVIF") << avif << Kind::Avif << true;
    QTest::newRow("JPEG XL, told JPEG XL") << jxl << Kind::JpegXl << true;
    QTest::newRow("PNG, told HEIC: the helper's own") << source_ << Kind::Heic << true;
    QTest::newRow("HEIC, told JPEG") << heic << Kind::Jpeg << false;
    QTest::newRow("AVIF, told HEIC") << avif << Kind::Heic << false;
    QTest::newRow("HEIC, told AVIF") << heic << Kind::Avif << false;
    QTest::newRow("JPEG XL, told PNG") << jxl << Kind::Png << false;
}

void TestPhoneFormats::aHelperToldTheFormatDecodesThatFormatAlone()
{
    QFETCH(QString, path);
    QFETCH(Kind, told);
    QFETCH(bool, decodes);
    DecodeProcess process(Helper, {QString::fromLatin1(decodeprotocol::kindOption(told))});
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QCOMPARE(process.lastExitStatus(), 0);
    if (decodes) {
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
        QVERIFY(near(cellCentre(loaded.picture, 4), fixtures::cellColour(4)));
    } else {
        // Without its decoder the helper says the format is not one it takes.
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.failure.cause, decoder::DecodeFailure::Cause::Refused);
        QCOMPARE(loaded.failure.reason, picture::Reason::Unsupported);
    }
}

void TestPhoneFormats::aHelperToldTheFormatLoadsOnlyItsModule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("modules");
    const auto told = [](Kind kind) { return QStringList{QString::fromLatin1(decodeprotocol::kindOption(kind))}; };
    // JPEG XL's module is the last one loaded: had the others been loaded too, they would be in
    // by the time it is.
    QTest::newRow("told JPEG XL") << told(Kind::JpegXl) << QStringList{"jxl.so"};
    QTest::newRow("told nothing") << QStringList() << QStringList{"avif.so", "heic.so", "jxl.so"};
}

void TestPhoneFormats::aHelperToldTheFormatLoadsOnlyItsModule()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, modules);
    DecodeProcess process(Helper, arguments);
    process.prepare(); // it loads, then waits for its request
    const pid_t helper = process.helperProcess();
    QVERIFY(helper > 0);
    const auto loaded = [helper] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(helper));
        QStringList names;
        if (!maps.open(QIODevice::ReadOnly))
            return names;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype at = line.indexOf("/decoders/");
            const QString name = at < 0 ? QString() : QString::fromUtf8(line.mid(at + 10));
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
        names.sort();
        return names;
    };
    QVERIFY(QTest::qWaitFor([&] { return loaded().contains(modules.last()); }, 20'000 * emulationFactor()));
    QCOMPARE(loaded(), modules);
}

void TestPhoneFormats::aMissingModuleIsSaidAndItsFormatRefused()
{
    // The helper alone, in a folder without its modules.
    const QString alone = dir_.filePath("alone/luminata-decode");
    QVERIFY(QDir().mkpath(dir_.filePath("alone")));
    QVERIFY(QFile::copy(Helper, alone));
    const QString heic = encode("m.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"});
    DecodeProcess process(alone);
    const decoder::DecodeResult refused = decodeNow(process, heic, Needed);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.failure.cause, decoder::DecodeFailure::Cause::Refused);
    QCOMPARE(refused.failure.reason, picture::Reason::Unsupported);
    QVERIFY2(refused.failure.report.contains("decoders/heic.so"), qPrintable(refused.failure.report));
    // What the helper decodes itself still decodes.
    const decoder::DecodeResult png = decodeNow(process, source_, Needed);
    QVERIFY2(png.ok(), failureText(png).constData());
}

void TestPhoneFormats::aHelperInAFolderOfItsOwnersAloneLoadsItsModules()
{
    // As a game unpacked into a private folder (mode 700) and run as root, whose helper
    // decodes as nobody: its modules are loaded before it gives up root's rights.
    const QString folder = dir_.filePath("private");
    QVERIFY(QDir().mkpath(folder + "/decoders"));
    QVERIFY(QFile::copy(Helper, folder + "/luminata-decode"));
    for (const char *module : {"heic.so", "avif.so", "jxl.so"})
        QVERIFY(QFile::copy(QStringLiteral(LUMINATA_BUILD_DIR "/decoders/") + module, folder + "/decoders/" + module));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString heic = encode("private.heic", "heif-enc", {"-q", "90", "IN", "-o", "OUT"});
    const QStringList toldHeic{QString::fromLatin1(decodeprotocol::kindOption(Kind::Heic))};
    for (const QStringList &arguments : {QStringList(), toldHeic}) {
        DecodeProcess process(folder + "/luminata-decode", arguments);
        const decoder::DecodeResult loaded = decodeNow(process, heic, Needed);
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
    }
}

QTEST_GUILESS_MAIN(TestPhoneFormats)
#include "tst_phoneformats.moc"
