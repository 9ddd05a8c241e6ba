#include "decoder/words.h"

#include <QtTest>

using picture::LoadedPicture;
using picture::Reason;

Q_DECLARE_METATYPE(LoadedPicture)

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void reasons_data();
    void reasons();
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
