// The decoding helper's own rules, in-process: which bytes are which format, how much memory a
// decode may take, and a picture refused for the room it would need.
#include "decodehelper/decode.h"
#include "decodehelper/formats.h"
#include "decodehelper/linkeddecoders.h"
#include "decodehelper/memoryroom.h"
#include "picture/sizes.h"
#include "fixturepictures.h"
#include "badfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

using decodehelper::Kind;
using decodehelper::Reason;

namespace {

// An ISO media file's first box: size, "ftyp", the major brand, a minor version, then the
// compatible brands.
QByteArray ftyp(const QByteArray &major, const QList<QByteArray> &compatible)
{
    QByteArray box;
    // The declared size counts the box's fixed 16 bytes (size, "ftyp", major brand, minor version)
    // plus 4 per compatible brand, so {"mif1", "heic"} gives 24; it is written big-endian, most
    // significant byte first.
    const quint32 size = quint32(16 + 4 * compatible.size());
    box.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    box += "ftyp" + major + QByteArray(4, '\0');
    for (const QByteArray &brand : compatible)
        box += brand;
    // The 32 zero bytes follow the box and are not counted in its size, so the head runs on past
    // the box.
    return box + QByteArray(32, '\0');
}

// One mebibyte, 1048576 bytes; the memory figures below are built from it.
constexpr quint64 MiB = 1ULL << 20;

} // namespace

class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so each decode in this test goes through the linked
    // decoders.
    void initTestCase() { decodehelper::useLinkedDecoders(); }
    void recognise_data();
    void recognise();
    void decodingRoom_data();
    void decodingRoom();
    void roomDecidesWhatDecodes();
    void keptFuzzInputsGiveAWholePictureOrARefusal_data();
    void keptFuzzInputsGiveAWholePictureOrARefusal();
};

void TestDecode::recognise_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Kind>("kind");
    const QImage nine = fixtures::nineColours(12, 9);
    QTest::newRow("png") << fixtures::encoded(nine, "PNG") << Kind::Png;
    QTest::newRow("jpeg") << fixtures::encoded(nine, "JPG") << Kind::Jpeg;
    QTest::newRow("gif") << fixtures::encoded(nine, "GIF") << Kind::Gif;
    QTest::newRow("gif87a") << QByteArray("GIF87a\x0c\0\x09\0", 10) << Kind::Gif;
    QTest::newRow("bmp") << fixtures::encoded(nine, "BMP") << Kind::Bmp;
    QTest::newRow("tiff, little-endian") << fixtures::encoded(nine, "TIFF") << Kind::Tiff;
    QTest::newRow("tiff, big-endian") << QByteArray("MM\0*\0\0\0\x08", 8) << Kind::Tiff;
    QTest::newRow("webp") << fixtures::encoded(nine, "WEBP") << Kind::WebP;
    QTest::newRow("heic") << ftyp("heic", {"mif1", "heic"}) << Kind::Heic;
    QTest::newRow("mif1 major, heic compatible") << ftyp("mif1", {"mif1", "heic"}) << Kind::Heic;
    QTest::newRow("mif1 alone") << ftyp("mif1", {}) << Kind::Heic;
    QTest::newRow("msf1 sequence") << ftyp("msf1", {"msf1"}) << Kind::Heic;
    QTest::newRow("avif") << ftyp("avif", {"avif", "mif1", "miaf"}) << Kind::Avif;
    QTest::newRow("jpeg xl codestream") << QByteArray("\xff\x0a\xfa\x7f", 4) << Kind::JpegXl;
    QTest::newRow("jpeg xl container") << QByteArray("\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12) << Kind::JpegXl;
    // What Qt or libheif would read, but the game does not offer.
    QTest::newRow("mp4 video") << ftyp("isom", {"isom", "mp42"}) << Kind::Unknown;
    // Byte 3 is the low byte of the size: ftyp("heic", {}) declares 16, and this makes it 8, too
    // short to hold even the major brand, so it must not be recognised.
    QTest::newRow("ftyp box too short") << ftyp("heic", {}).replace(3, 1, "\x08") << Kind::Unknown;
    QTest::newRow("xpm") << fixtures::encoded(nine, "XPM") << Kind::Unknown;
    QTest::newRow("ico") << fixtures::encoded(nine, "ICO") << Kind::Unknown;
    QTest::newRow("pbm") << fixtures::encoded(nine, "PBM") << Kind::Unknown;
    QTest::newRow("text") << QByteArray("This is not a picture.") << Kind::Unknown;
    QTest::newRow("empty") << QByteArray() << Kind::Unknown;
    QTest::newRow("one byte of a png") << QByteArray("\x89") << Kind::Unknown;
}

void TestDecode::recognise()
{
    QFETCH(QByteArray, head);
    QFETCH(Kind, kind);
    // Only the first HeadSize bytes are passed, so each row is judged on the head alone, as a
    // short or empty input would be.
    const decodehelper::Format *format = decodehelper::formatOf(head.left(decodehelper::HeadSize));
    // A null format stands for Unknown, so the unrecognised rows compare against Kind::Unknown.
    QCOMPARE(format ? format->kind : Kind::Unknown, kind);
}

void TestDecode::decodingRoom_data()
{
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<quint64>("inUse");
    QTest::addColumn<quint64>("room");
    // The same 4096 MiB ceiling that decodingRoom() is given below.
    const quint64 ceiling = 4096 * MiB;
    const QByteArray plenty = "MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:   20971520 kB\nSwapFree:              0 kB\n";
    // 20971520 kB is 20480 MiB, far above the ceiling, so the room is the ceiling less the 400 MiB
    // in use: 3696 MiB.
    QTest::newRow("plenty: up to the ceiling") << plenty << 400 * MiB << ceiling - 400 * MiB;
    QTest::newRow("a 4 GB laptop: 80 % of what is free") << QByteArray("MemAvailable: 1310720 kB\nSwapFree: 0 kB\n")
                                                        << 400 * MiB << (1280 - 256) * MiB / 5 * 4;
    QTest::newRow("free swap counts") << QByteArray("SwapFree: 524288 kB\nMemAvailable: 1310720 kB\n")
                                      << 400 * MiB << (1280 + 512 - 256) * MiB / 5 * 4;
    // 100 MiB is below the 256 MiB margin, so the room is zero rather than wrapping below zero.
    QTest::newRow("less than the margin") << QByteArray("MemAvailable: 102400 kB\n") << 400 * MiB << quint64(0);
    QTest::newRow("already past the ceiling") << plenty << ceiling + 1 << quint64(0);
    // With no usable MemAvailable line (absent, not a number, or negative), the room falls back to
    // ceiling minus use.
    QTest::newRow("nothing known: the ceiling") << QByteArray() << 400 * MiB << ceiling - 400 * MiB;
    QTest::newRow("garbage") << QByteArray("MemAvailable: lots\n") << 400 * MiB << ceiling - 400 * MiB;
    QTest::newRow("negative") << QByteArray("MemAvailable: -5 kB\n") << 400 * MiB << ceiling - 400 * MiB;
    // A figure too large for any integer must not wrap around; with nothing in use the room is the
    // whole ceiling.
    QTest::newRow("absurdly large") << QByteArray("MemAvailable: 99999999999999999999999 kB\n") << quint64(0) << ceiling;
}

void TestDecode::decodingRoom()
{
    QFETCH(QByteArray, meminfo);
    QFETCH(quint64, inUse);
    QFETCH(quint64, room);
    QCOMPARE(quint64(decodehelper::decodingRoom(meminfo.toStdString(), inUse, 4096 * MiB)), room);
}

void TestDecode::roomDecidesWhatDecodes()
{
    // A BMP decodes at full size: 2000 x 1500 takes 24 MB with its working copy.
    const QByteArray bmp = fixtures::encoded(fixtures::nineColours(2000, 1500), "BMP");
    // An in-memory file gives decodePicture() a real descriptor without touching the disk.
    const int fd = memfd_create("picture", MFD_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, bmp.constData(), size_t(bmp.size())), ssize_t(bmp.size()));
    // 8 MiB is less than the 24 MB the comment above works out, so the decode is refused as NoRoom
    // and no picture comes back.
    const decodehelper::Decoded cramped = decodehelper::decodePicture(fd, QSize(284, 190), 8 * MiB);
    QCOMPARE(cramped.reason, Reason::NoRoom);
    QVERIFY(cramped.picture.isNull());
    const decodehelper::Decoded roomy = decodehelper::decodePicture(fd, QSize(284, 190), 256 * MiB);
    QVERIFY(roomy.ok());
    QCOMPARE(roomy.kind, Kind::Bmp);
    // 2000 x 1500 is 4:3; scaled to the needed width of 284 it is 284 * 1500 / 2000 = 213 high,
    // which covers the needed 190.
    QCOMPARE(roomy.picture.size(), QSize(284, 213));
    close(fd);
}

void TestDecode::keptFuzzInputsGiveAWholePictureOrARefusal_data()
{
    QTest::addColumn<QString>("path");
    // Each file kept in the regressions folder becomes a row named after the file.
    const QDir dir(QStringLiteral(LUMINATA_SOURCE_DIR "/tests/fuzz/regressions"));
    for (const QString &name : dir.entryList(QDir::Files))
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestDecode::keptFuzzInputsGiveAWholePictureOrARefusal()
{
    // What the in-process fuzzer checks: a picture handed on is at least 3 x 3 and within
    // what the screen allows; a refusal carries a reason and no picture.
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QSize needed(284, 190);
    const decodehelper::Decoded decoded = decodehelper::decodePicture(file.handle(), needed, 256 * MiB);
    // A refusal passes as long as it carries no picture.
    if (!decoded.ok()) {
        QVERIFY(decoded.picture.isNull());
        return;
    }
    // largestResult() gives the upper bound a picture for this needed size may reach; the lower
    // bound is 3 x 3.
    const QSize largest = picture::largestResult(needed);
    QVERIFY2(decoded.picture.width() >= 3 && decoded.picture.height() >= 3
                 && decoded.picture.width() <= largest.width() && decoded.picture.height() <= largest.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(decoded.picture.width()).arg(decoded.picture.height())));
}

QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
