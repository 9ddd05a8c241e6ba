#include "decoder/words.h"

#include <QtTest>

using decodeprotocol::ReplyFault;
using picture::LoadedPicture;
using picture::Reason;

Q_DECLARE_METATYPE(LoadedPicture)

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void reasons_data();
    void reasons();
    void repliesThatCannotBeBelieved_data();
    void repliesThatCannotBeBelieved();
    void picturesTheGameReadItself_data();
    void picturesTheGameReadItself();
};

void TestWords::reasons_data()
{
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("words");
    QTest::newRow("a picture") << Reason::Picture << QString();
    QTest::newRow("not a picture") << Reason::NotAPicture << "画像として読み込めません";
    QTest::newRow("too small") << Reason::TooSmall << "画像が小さすぎて 3 × 3 に分けられません";
    QTest::newRow("too large") << Reason::TooLarge << "画像が大きすぎます（2 億画素まで）";
    QTest::newRow("bad request") << Reason::BadRequest << "読み込み用プロセスが依頼を理解できませんでした";
    QTest::newRow("unsupported")
        << Reason::Unsupported << "対応していない形式です（BMP、JPEG、GIF、PNG、TIFF、WebP、HEIC/HEIF、AVIF、JPEG XL のみ）";
    QTest::newRow("no room") << Reason::NoRoom << "この画像を読み込むだけのメモリーがありません";
    QTest::newRow("no seccomp")
        << Reason::NoSeccomp << "このカーネルにはシステムコールの制限（seccomp）がないため、安全に読み込めません";
    QTest::newRow("lock-down failed")
        << Reason::LockDownFailed << "読み込み用プロセスを閉じ込められないため、安全に読み込めません";
    static_assert(std::size_t(Reason::Count) == 9, "a reason without a row");
}

void TestWords::reasons()
{
    QFETCH(Reason, reason);
    QFETCH(QString, words);
    QCOMPARE(decoder::reasonWords(reason), words);
}

void TestWords::repliesThatCannotBeBelieved_data()
{
    QTest::addColumn<ReplyFault::What>("what");
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<QString>("why");
    using What = ReplyFault::What;
    using Numbers = QList<qint64>;
    QTest::newRow("short header") << What::ShortHeader << Numbers{43} << "43 バイトしかなく、見出しに足りません";
    QTest::newRow("wrong magic") << What::WrongMagic << Numbers{} << "識別子が違います";
    QTest::newRow("unknown version") << What::UnknownVersion << Numbers{4} << "版 4 は知りません";
    QTest::newRow("unknown status") << What::UnknownStatus << Numbers{9} << "状態 9 は知りません";
    QTest::newRow("refusal with data") << What::RefusalWithData << Numbers{} << "断りの返答にデータが付いています";
    QTest::newRow("size out of range") << What::SizeOutOfRange << Numbers{4294967292, 3, 40, 30}
                                       << "大きさ 4294967292 × 3 が 3 × 3 から 40 × 30 の範囲にありません";
    QTest::newRow("impossible full size") << What::ImpossibleFullSize << Numbers{20000, 10001}
                                          << "元の大きさ 20000 × 10001 はありえません";
    QTest::newRow("unknown format") << What::UnknownKind << Numbers{99} << "形式 99 は知りません";
    QTest::newRow("stride") << What::StrideMismatch << Numbers{12, 4} << "幅 4 に対して行の長さが 12 バイトです";
    QTest::newRow("pixel format") << What::UnknownPixelFormat << Numbers{7} << "画素形式 7 は知りません";
    QTest::newRow("payload") << What::PayloadMismatch << Numbers{47, 3, 16} << "16 バイト × 3 行に対してデータが 47 バイトです";
    QTest::newRow("pixel data") << What::PixelDataMismatch << Numbers{47, 48} << "画素データが 48 バイトのはずが 47 バイト届きました";
    QTest::newRow("see-through pixel") << What::SeeThroughPixel << Numbers{} << "不透明のはずの画像に透けた画素があります";
}

void TestWords::repliesThatCannotBeBelieved()
{
    QFETCH(ReplyFault::What, what);
    QFETCH(QList<qint64>, numbers);
    QFETCH(QString, why);
    ReplyFault fault{what, {}};
    std::copy(numbers.begin(), numbers.end(), fault.numbers.begin());
    QCOMPARE(decoder::replyFaultWords(fault), QStringLiteral("読み込み用プロセスの返答が正しくありません（%1）").arg(why));
    QCOMPARE(decoder::replyFaultWords(ReplyFault{}), QString());
}

void TestWords::picturesTheGameReadItself_data()
{
    QTest::addColumn<LoadedPicture>("loaded");
    QTest::addColumn<QString>("words");
    const auto loaded = [](Reason reason, LoadedPicture::File file = LoadedPicture::File::Read,
                           const QString &readerError = QString()) {
        LoadedPicture result;
        result.reason = reason;
        result.file = file;
        result.readerError = readerError;
        return result;
    };
    LoadedPicture shown = loaded(Reason::Picture);
    shown.picture = QImage(3, 3, QImage::Format_RGB32);
    QTest::newRow("loaded") << shown << QString();
    QTest::newRow("missing") << loaded(Reason::NotAPicture, LoadedPicture::File::Missing)
                             << "/pictures/Test.bmp: ファイルがありません";
    QTest::newRow("a folder") << loaded(Reason::NotAPicture, LoadedPicture::File::NotAFile)
                              << "/pictures/Test.bmp: ファイルではありません";
    QTest::newRow("not readable") << loaded(Reason::NotAPicture, LoadedPicture::File::NotReadable)
                                  << "/pictures/Test.bmp: 読み取りが許可されていません";
    QTest::newRow("Qt's reader says why") << loaded(Reason::NotAPicture, LoadedPicture::File::Read, "Unable to read image data")
                                          << "/pictures/Test.bmp: 画像として読み込めません（Unable to read image data）";
    QTest::newRow("too small") << loaded(Reason::TooSmall)
                               << "/pictures/Test.bmp: 画像が小さすぎて 3 × 3 に分けられません";
    QTest::newRow("too large") << loaded(Reason::TooLarge) << "/pictures/Test.bmp: 画像が大きすぎます（2 億画素まで）";
}

void TestWords::picturesTheGameReadItself()
{
    QFETCH(LoadedPicture, loaded);
    QFETCH(QString, words);
    QCOMPARE(decoder::loadWords(QStringLiteral("/pictures/Test.bmp"), loaded), words);
}

QTEST_GUILESS_MAIN(TestWords)
#include "tst_words.moc"
