#include "decodeprotocol/checks.h"
#include "decodeprotocol/protocol.h"
#include "fixturepictures.h"

#include <QtEndian>
#include <QtTest>

#include <optional>

using namespace decodeprotocol;

namespace {

// A reply's header; the file's own size is the picture's, and its format PNG, unless said.
QByteArray header(std::uint32_t status, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                  std::uint32_t format, std::uint32_t payload, const char *magic = "LMDR",
                  std::uint32_t version = ProtocolVersion, std::optional<std::uint32_t> fullWidth = {},
                  std::optional<std::uint32_t> fullHeight = {}, std::optional<std::uint32_t> kind = {})
{
    const bool picture = status == 0;
    QByteArray out(magic, 4);
    for (std::uint32_t value : {version, status, width, height, stride, format, payload,
                                fullWidth.value_or(picture ? width : 0), fullHeight.value_or(picture ? height : 0),
                                kind.value_or(picture ? 4 : 0)}) {
        const std::uint32_t little = qToLittleEndian(value);
        out.append(reinterpret_cast<const char *>(&little), 4);
    }
    return out;
}

QByteArray opaquePixels(qsizetype count)
{
    QByteArray out;
    for (qsizetype i = 0; i < count; ++i)
        out.append("\x40\x80\xc0\xff", 4);
    return out;
}

const QSize Largest(40, 30);

} // namespace

class TestDecodeProtocol : public QObject
{
    Q_OBJECT

private slots:
    void picturesSurviveTheTrip_data();
    void picturesSurviveTheTrip();
    void refusalsCarryTheirReason();
    void theFilesOwnSizeAndFormatComeAlong();
    void malformedRepliesAreRefused_data();
    void malformedRepliesAreRefused();
    void requests_data();
    void requests();
    void kindOptions_data();
    void kindOptions();
    void signatures_data();
    void signatures();
    void proportions_data();
    void proportions();
};

void TestDecodeProtocol::picturesSurviveTheTrip_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::newRow("opaque 7 x 5") << fixtures::nineColours(7, 5);
    QImage clear(9, 6, QImage::Format_ARGB32);
    clear.fill(QColor(10, 200, 30, 77));
    clear.setPixelColor(0, 0, Qt::transparent);
    QTest::newRow("see-through") << clear;
    QTest::newRow("largest allowed") << fixtures::nineColours(Largest.width(), Largest.height());
    QTest::newRow("other format, converted") << fixtures::nineColours(12, 9).convertToFormat(QImage::Format_RGB888);
    // What a decoder that stopped early leaves: RGB32 whose unused alpha byte is not 0xff.
    QImage partial = fixtures::nineColours(8, 6);
    for (int y = 0; y < partial.height(); ++y)
        reinterpret_cast<QRgb *>(partial.scanLine(y))[y] &= 0x00ffffffu;
    QTest::newRow("opaque, stray alpha bytes") << partial;
}

void TestDecodeProtocol::picturesSurviveTheTrip()
{
    QFETCH(QImage, picture);
    const Reply parsed = parseReply(encodeReply(picture, QSize(), Kind::Png), Largest);
    QVERIFY2(parsed.wellFormed(), qPrintable(QString::number(int(parsed.fault.what))));
    QCOMPARE(parsed.reason, Reason::Picture);
    QCOMPARE(parsed.picture.size(), picture.size());
    QCOMPARE(parsed.picture.hasAlphaChannel(), picture.hasAlphaChannel());
    const QImage expected = picture.convertToFormat(parsed.picture.format());
    QCOMPARE(parsed.picture, expected);
    if (!picture.hasAlphaChannel()) {
        for (int y = 0; y < parsed.picture.height(); ++y)
            QCOMPARE(qAlpha(parsed.picture.pixel(y % parsed.picture.width(), y)), 255);
    }
}

void TestDecodeProtocol::theFilesOwnSizeAndFormatComeAlong()
{
    const Reply parsed = parseReply(encodeReply(fixtures::nineColours(8, 6), QSize(4032, 3024), Kind::Heic), Largest);
    QVERIFY2(parsed.wellFormed(), qPrintable(QString::number(int(parsed.fault.what))));
    QCOMPARE(parsed.fullSize, QSize(4032, 3024));
    QCOMPARE(parsed.kind, Kind::Heic);
    QCOMPARE(kindName(Kind::JpegXl), QStringLiteral("JPEG XL"));
    QCOMPARE(kindName(Kind::Unknown), QString());
    // No size given: the picture's own.
    QCOMPARE(parseReply(encodeReply(fixtures::nineColours(8, 6), QSize(), Kind::Png), Largest).fullSize, QSize(8, 6));
}

void TestDecodeProtocol::refusalsCarryTheirReason()
{
    // Every reason there is comes back as itself, with no picture and nothing else.
    for (std::uint32_t value = 1; value < std::uint32_t(Reason::Count); ++value) {
        const QByteArray refusal = encodeRefusal(Reason(value));
        QCOMPARE(refusal.size(), ReplyHeaderSize);
        const Reply parsed = parseReply(refusal, Largest);
        QVERIFY2(parsed.wellFormed(), qPrintable(QString::number(int(parsed.fault.what))));
        QCOMPARE(parsed.reason, Reason(value));
        QVERIFY(parsed.picture.isNull());
    }
    // A refusal that names no reason is still one.
    QCOMPARE(parseReply(encodeRefusal(Reason::Picture), Largest).reason, Reason::NotAPicture);
}

void TestDecodeProtocol::malformedRepliesAreRefused_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyFault::What>("what");
    QTest::addColumn<QList<qint64>>("numbers");
    using What = ReplyFault::What;
    using Numbers = QList<qint64>;
    const QByteArray good = header(0, 4, 3, 16, 1, 48) + opaquePixels(12);
    QVERIFY(parseReply(good, Largest).wellFormed()); // the baseline every row below spoils
    QTest::newRow("empty") << QByteArray() << What::ShortHeader << Numbers{0};
    QTest::newRow("truncated header") << good.left(ReplyHeaderSize - 1) << What::ShortHeader << Numbers{43};
    QTest::newRow("wrong magic") << header(0, 4, 3, 16, 1, 48, "LMDX") + opaquePixels(12) << What::WrongMagic << Numbers{};
    QTest::newRow("newer version") << header(0, 4, 3, 16, 1, 48, "LMDR", ProtocolVersion + 1) + opaquePixels(12)
                                   << What::UnknownVersion << Numbers{ProtocolVersion + 1};
    QTest::newRow("file of no size") << header(0, 4, 3, 16, 1, 48, "LMDR", ProtocolVersion, 0, 0) + opaquePixels(12)
                                     << What::ImpossibleFullSize << Numbers{0, 0};
    QTest::newRow("file over 200 megapixels") << header(0, 4, 3, 16, 1, 48, "LMDR", ProtocolVersion, 20000, 10001) + opaquePixels(12)
                                              << What::ImpossibleFullSize << Numbers{20000, 10001};
    QTest::newRow("file of a huge side") << header(0, 4, 3, 16, 1, 48, "LMDR", ProtocolVersion, 0xffffffffu, 3) + opaquePixels(12)
                                         << What::ImpossibleFullSize << Numbers{0xffffffffLL, 3};
    QTest::newRow("unknown format") << header(0, 4, 3, 16, 1, 48, "LMDR", ProtocolVersion, 4, 3, 99) + opaquePixels(12)
                                    << What::UnknownKind << Numbers{99};
    QTest::newRow("refusal naming a format") << header(1, 0, 0, 0, 0, 0, "LMDR", ProtocolVersion, 0, 0, 7)
                                             << What::RefusalWithData << Numbers{};
    QTest::newRow("unknown status") << header(9, 0, 0, 0, 0, 0) << What::UnknownStatus << Numbers{9};
    QTest::newRow("refusal with data") << header(1, 4, 3, 16, 1, 48) + opaquePixels(12) << What::RefusalWithData << Numbers{};
    QTest::newRow("zero width") << header(0, 0, 3, 0, 1, 0) << What::SizeOutOfRange << Numbers{0, 3, 40, 30};
    QTest::newRow("zero height") << header(0, 4, 0, 16, 1, 0) << What::SizeOutOfRange << Numbers{4, 0, 40, 30};
    QTest::newRow("too small to cut") << header(0, 2, 3, 8, 1, 24) + opaquePixels(6) << What::SizeOutOfRange
                                      << Numbers{2, 3, 40, 30};
    QTest::newRow("negative width") << header(0, std::uint32_t(-4), 3, 16, 1, 48) + opaquePixels(12)
                                    << What::SizeOutOfRange << Numbers{0xfffffffcLL, 3, 40, 30};
    QTest::newRow("wider than asked for") << header(0, 41, 3, 164, 1, 492) + opaquePixels(123) << What::SizeOutOfRange
                                          << Numbers{41, 3, 40, 30};
    QTest::newRow("huge") << header(0, 0xffffff, 0xffffff, 0x3fffffc, 1, 0xfffffff0) + opaquePixels(12)
                          << What::SizeOutOfRange << Numbers{0xffffff, 0xffffff, 40, 30};
    QTest::newRow("stride too short") << header(0, 4, 3, 12, 1, 36) + opaquePixels(9) << What::StrideMismatch << Numbers{12, 4};
    QTest::newRow("stride that overflows") << header(0, 4, 3, 0x40000010, 1, 48) + opaquePixels(12)
                                           << What::StrideMismatch << Numbers{0x40000010, 4};
    QTest::newRow("unknown pixel format") << header(0, 4, 3, 16, 7, 48) + opaquePixels(12) << What::UnknownPixelFormat
                                          << Numbers{7};
    QTest::newRow("payload count off by one") << header(0, 4, 3, 16, 1, 47) + opaquePixels(12) << What::PayloadMismatch
                                              << Numbers{47, 3, 16};
    QTest::newRow("fewer pixels than announced") << good.chopped(1) << What::PixelDataMismatch << Numbers{47, 48};
    QTest::newRow("trailing bytes") << good + QByteArray(1, '\0') << What::PixelDataMismatch << Numbers{49, 48};
    QByteArray seeThrough = good;
    seeThrough[ReplyHeaderSize + 3] = 0x10;
    QTest::newRow("see-through pixel in an opaque picture") << seeThrough << What::SeeThroughPixel << Numbers{};
}

void TestDecodeProtocol::malformedRepliesAreRefused()
{
    QFETCH(QByteArray, reply);
    QFETCH(ReplyFault::What, what);
    QFETCH(QList<qint64>, numbers);
    const Reply parsed = parseReply(reply, Largest);
    QVERIFY(!parsed.wellFormed());
    QVERIFY(parsed.picture.isNull());
    QCOMPARE(parsed.fault.what, what);
    numbers.resize(qsizetype(parsed.fault.numbers.size())); // the numbers a fault does not name are 0
    QCOMPARE(QList<qint64>(parsed.fault.numbers.begin(), parsed.fault.numbers.end()), numbers);
}

void TestDecodeProtocol::requests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("needed");
    QTest::newRow("well formed") << encodeRequest(QSize(284, 189)) << QSize(284, 189);
    QTest::newRow("largest") << encodeRequest(QSize(MaximumNeededSide, 1)) << QSize(MaximumNeededSide, 1);
    QTest::newRow("zero") << encodeRequest(QSize(0, 189)) << QSize();
    QTest::newRow("too large") << encodeRequest(QSize(MaximumNeededSide + 1, 9)) << QSize();
    QTest::newRow("short") << encodeRequest(QSize(9, 9)).chopped(1) << QSize();
    QTest::newRow("long") << encodeRequest(QSize(9, 9)) + "x" << QSize();
    QTest::newRow("wrong magic") << QByteArray("LMDR") + encodeRequest(QSize(9, 9)).mid(4) << QSize();
}

void TestDecodeProtocol::requests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, needed);
    QCOMPARE(parseRequest(bytes), needed);
}

void TestDecodeProtocol::kindOptions_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<Kind>("kind");
    for (const Kind kind : {Kind::Bmp, Kind::Jpeg, Kind::Heic, Kind::JpegXl})
        QTest::addRow("%s", kindOption(kind).constData()) << kindOption(kind) << kind;
    QTest::newRow("the number") << QByteArray("--kind=7") << Kind::Heic;
    QTest::newRow("no number") << QByteArray("--kind=") << Kind::Unknown;
    QTest::newRow("past the last kind") << QByteArray("--kind=10") << Kind::Unknown;
    QTest::newRow("wraps round 32 bits") << QByteArray("--kind=4294967303") << Kind::Unknown;
    QTest::newRow("signed") << QByteArray("--kind=+7") << Kind::Unknown;
    QTest::newRow("negative") << QByteArray("--kind=-1") << Kind::Unknown;
    QTest::newRow("trailing") << QByteArray("--kind=7x") << Kind::Unknown;
    QTest::newRow("space") << QByteArray("--kind= 7") << Kind::Unknown;
    QTest::newRow("another option") << QByteArray("--kinds=7") << Kind::Unknown;
    QTest::newRow("a test helper's word") << QByteArray("no-namespaces") << Kind::Unknown;
}

void TestDecodeProtocol::kindOptions()
{
    QFETCH(QByteArray, argument);
    QFETCH(Kind, kind);
    QCOMPARE(kindFromOption(std::string_view(argument.constData(), size_t(argument.size()))), kind);
}

void TestDecodeProtocol::signatures_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << Kind::Png;
    QTest::newRow("JPEG") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF") << Kind::Jpeg;
    QTest::newRow("GIF 89a") << QByteArray("GIF89a") << Kind::Gif;
    QTest::newRow("BMP") << QByteArray("BM6\0") << Kind::Bmp;
    QTest::newRow("TIFF, big-endian") << QByteArray("MM\0*", 4) << Kind::Tiff;
    QTest::newRow("WebP") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) << Kind::WebP;
    QTest::newRow("JPEG XL codestream") << QByteArray("\xff\x0a\xfa") << Kind::JpegXl;
    QTest::newRow("JPEG XL container") << QByteArray("\0\0\0\x0cJXL \r\n\x87\x0a", 12) << Kind::JpegXl;
    QTest::newRow("HEIC") << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16) << Kind::Heic;
    QTest::newRow("HEIF of brand mif1") << QByteArray("\0\0\0\x18" "ftypmif1\0\0\0\0", 16) << Kind::Heic;
    QTest::newRow("AVIF") << QByteArray("\0\0\0\x1c" "ftypavif\0\0\0\0", 16) << Kind::Avif;
    QTest::newRow("RIFF that is no WebP") << QByteArray("RIFF\0\0\0\0WAVE", 12) << Kind::Unknown;
    QTest::newRow("too short for its magic") << QByteArray("\x89PN") << Kind::Unknown;
    QTest::newRow("nothing") << QByteArray() << Kind::Unknown;
}

void TestDecodeProtocol::signatures()
{
    QFETCH(QByteArray, head);
    QFETCH(Kind, kind);
    QCOMPARE(kindBySignature(head), kind);
}

void TestDecodeProtocol::proportions_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("full");
    QTest::addColumn<bool>("agree");
    QTest::newRow("as it is") << QSize(90, 60) << QSize(90, 60) << true;
    QTest::newRow("brought down, rounded") << QSize(284, 189) << QSize(3000, 2000) << true;
    QTest::newRow("turned") << QSize(189, 284) << QSize(2000, 3000) << true;
    QTest::newRow("a strip, its long side at the limit") << QSize(568, 189) << QSize(9000, 189) << true;
    QTest::newRow("a thumbnail of even sides") << QSize(320, 238) << QSize(403, 302) << true;
    QTest::newRow("3 % wider") << QSize(412, 300) << QSize(400, 300) << false;
    QTest::newRow("three times as wide") << QSize(90, 60) << QSize(270, 60) << false;
    QTest::newRow("turned the other way") << QSize(284, 189) << QSize(2000, 3000) << false;
    QTest::newRow("larger than the file") << QSize(300, 200) << QSize(150, 100) << false;
    QTest::newRow("a strip short of the limit") << QSize(500, 189) << QSize(9000, 189) << false;
}

void TestDecodeProtocol::proportions()
{
    QFETCH(QSize, shown);
    QFETCH(QSize, full);
    QFETCH(bool, agree);
    QCOMPARE(proportionsAgree(shown, full, QSize(568, 378)), agree);
}

QTEST_GUILESS_MAIN(TestDecodeProtocol)
#include "tst_protocol.moc"
