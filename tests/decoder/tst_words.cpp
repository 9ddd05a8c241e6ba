/*
 * Checks the Japanese messages that the decoder's words functions give. It covers each Reason,
 * each reply fault, each way a helper decode can fail without a picture, and pictures the program
 * loads itself. Each function is fed values built directly in data tables and compared with
 * literal expected text. Reply-fault words are wrapped in one fixed sentence, which failureWords
 * reuses for malformed replies. Refusals reuse the Reason texts, and a helper's report is appended
 * in parentheses.
 */
#include "decoder/words.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

using decoder::DecodeFailure;
using decodeprotocol::ReplyFault;
using picture::LoadedPicture;
using picture::Reason;

Q_DECLARE_METATYPE(LoadedPicture)
Q_DECLARE_METATYPE(DecodeFailure)

namespace {

// Every failure built here carries the same file name, which has non-ASCII characters and a space.
// decodesThatGaveNoPicture puts that name in front of the words to check failureWordsWithFile.
DecodeFailure failure(DecodeFailure::Cause cause, qint64 number = 0, const QString &report = QString())
{
    DecodeFailure made;
    made.cause = cause;
    made.number = number;
    made.report = report;
    made.file = QStringLiteral("/写真/夏 1.jpg");
    return made;
}

// Expected text for errno-bearing causes comes from the C library at run time, decoded from the
// local 8-bit encoding, so the rows do not depend on the locale's wording.
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void reasons_data();
    void reasons();
    void repliesThatCannotBeBelieved_data();
    void repliesThatCannotBeBelieved();
    void decodesThatGaveNoPicture_data();
    void decodesThatGaveNoPicture();
    void picturesTheGameReadItself_data();
    void picturesTheGameReadItself();
};

void TestWords::reasons_data()
{
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("words");
    // Reason::Picture is success and has no words.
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
    // Ties the table to Reason::Count: there are nine rows, and adding a reason without adding a
    // row stops the build.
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
    // The numbers are copied in order into the fault's numbers array. Slots a row does not fill
    // stay zero.
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<QString>("why");
    using What = ReplyFault::What;
    using Numbers = QList<qint64>;
    QTest::newRow("short header") << What::ShortHeader << Numbers{43} << "43 バイトしかなく、見出しに足りません";
    QTest::newRow("wrong magic") << What::WrongMagic << Numbers{} << "識別子が違います";
    QTest::newRow("unknown version") << What::UnknownVersion << Numbers{4} << "版 4 は知りません";
    QTest::newRow("unknown status") << What::UnknownStatus << Numbers{9} << "状態 9 は知りません";
    QTest::newRow("refusal with data") << What::RefusalWithData << Numbers{} << "断りの返答にデータが付いています";
    // Only the first two numbers are the size and the last two the upper bound, while the 3 × 3
    // lower bound is fixed text. 4294967292 shows that the numbers are printed in full as 64-bit
    // values.
    QTest::newRow("size out of range") << What::SizeOutOfRange << Numbers{4294967292, 3, 40, 30}
                                       << "大きさ 4294967292 × 3 が 3 × 3 から 40 × 30 の範囲にありません";
    QTest::newRow("impossible full size") << What::ImpossibleFullSize << Numbers{20000, 10001}
                                          << "元の大きさ 20000 × 10001 はありえません";
    QTest::newRow("unknown format") << What::UnknownKind << Numbers{99} << "形式 99 は知りません";
    // The message puts the numbers in a different order from the array: here the width (numbers[1]
    // = 4) comes before the row length (numbers[0] = 12).
    QTest::newRow("stride") << What::StrideMismatch << Numbers{12, 4} << "幅 4 に対して行の長さが 12 バイトです";
    QTest::newRow("pixel format") << What::UnknownPixelFormat << Numbers{7} << "画素形式 7 は知りません";
    // The array is {data bytes, rows, bytes per row}, but the message reads 16 bytes × 3 rows
    // before the 47 bytes of data.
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
    // fault.numbers needs at least four slots, the most any row gives.
    std::copy(numbers.begin(), numbers.end(), fault.numbers.begin());
    QCOMPARE(decoder::replyFaultWords(fault), QStringLiteral("読み込み用プロセスの返答が正しくありません（%1）").arg(why));
    // A fault built by default stands for no fault and gives an empty string.
    QCOMPARE(decoder::replyFaultWords(ReplyFault{}), QString());
}

void TestWords::decodesThatGaveNoPicture_data()
{
    QTest::addColumn<DecodeFailure>("failure");
    QTest::addColumn<QString>("words");
    using Cause = DecodeFailure::Cause;
    // A default DecodeFailure means a picture was given, so there are no words.
    QTest::newRow("a picture") << DecodeFailure() << QString();
    QTest::newRow("no file") << failure(Cause::NoFile) << "ファイルがありません";
    QTest::newRow("not a file") << failure(Cause::NotAFile) << "ファイルではありません";
    // For these causes, number holds an errno value, and the words are the system's own text for
    // it alone.
    QTest::newRow("cannot open") << failure(Cause::CannotOpen, EACCES) << systemWords(EACCES);
    QTest::newRow("no socket") << failure(Cause::NoSocket, EMFILE) << systemWords(EMFILE);
    DecodeFailure notStarted = failure(Cause::HelperNotStarted, ENOENT);
    notStarted.program = QStringLiteral("/usr/lib/luminata/luminata-decode");
    // The program path comes first, then ": " and the system's text for the errno.
    QTest::newRow("helper not started")
        << notStarted << "読み込み用プロセス /usr/lib/luminata/luminata-decode を起動できません: " + systemWords(ENOENT);
    QTest::newRow("request not sent") << failure(Cause::RequestNotSent) << "読み込み用プロセスに画像を渡せませんでした";
    QTest::newRow("cancelled") << failure(Cause::Cancelled) << "読み込みを中止しました";
    // OutOfTime's number is in milliseconds: 20000 prints as a whole "20" and 500 as "0.5".
    QTest::newRow("out of time") << failure(Cause::OutOfTime, 20'000) << "20 秒以内に読み込めませんでした";
    QTest::newRow("out of half a second") << failure(Cause::OutOfTime, 500) << "0.5 秒以内に読み込めませんでした";
    QTest::newRow("reply too long") << failure(Cause::ReplyTooLong) << "読み込み用プロセスの返答が長すぎます";
    QTest::newRow("helper lost") << failure(Cause::HelperLost) << "読み込み用プロセスが見つからなくなりました";
    // SIGSYS, SIGXCPU and SIGKILL each have their own sentence. Any other signal, such as SIGSEGV,
    // gets a general one with the signal's number.
    QTest::newRow("SIGSYS") << failure(Cause::HelperSignalled, SIGSYS)
                            << "読み込み用プロセスが禁じられたシステムコールを試みたため止めました";
    QTest::newRow("SIGXCPU") << failure(Cause::HelperSignalled, SIGXCPU) << "読み込み用プロセスが CPU 時間の上限に達しました";
    QTest::newRow("SIGKILL") << failure(Cause::HelperSignalled, SIGKILL) << "読み込み用プロセスが強制終了されました";
    QTest::newRow("SIGSEGV") << failure(Cause::HelperSignalled, SIGSEGV)
                             << QStringLiteral("読み込み用プロセスが異常終了しました（シグナル %1）").arg(SIGSEGV);
    // For HelperFailed, number is the helper's exit code.
    QTest::newRow("exit 3") << failure(Cause::HelperFailed, 3) << "読み込み用プロセスが失敗しました（終了コード 3）";
    DecodeFailure malformed = failure(Cause::MalformedReply);
    malformed.fault.what = ReplyFault::What::WrongMagic;
    // A malformed reply is worded by the fault it carries, in the same frame replyFaultWords uses.
    QTest::newRow("malformed reply") << malformed << "読み込み用プロセスの返答が正しくありません（識別子が違います）";
    DecodeFailure refused = failure(Cause::Refused);
    refused.reason = Reason::NoRoom;
    // A refusal gives the same words as reasonWords for its reason.
    QTest::newRow("refused") << refused << "この画像を読み込むだけのメモリーがありません";
    DecodeFailure kind = failure(Cause::KindDisagrees);
    kind.kind = decodeprotocol::Kind::Heic;
    // The kind is named in capitals.
    QTest::newRow("kind disagrees") << kind << "読み込み用プロセスの返答の形式（HEIC）がファイルと合いません";
    DecodeFailure size = failure(Cause::SizeDisagrees);
    size.size = QSize(270, 60);
    QTest::newRow("size disagrees") << size << "読み込み用プロセスの返答の大きさ（270 × 60）が画像と合いません";
    // The helper's own report follows on the same line.
    DecodeFailure noSeccomp = failure(Cause::Refused, 0, "luminata-decode: このカーネルにはシステムコールの制限（seccomp）がありません");
    noSeccomp.reason = Reason::NoSeccomp;
    QTest::newRow("refused, with a report")
        << noSeccomp
        << "このカーネルにはシステムコールの制限（seccomp）がないため、安全に読み込めません"
           "（読み込み用プロセスの報告: luminata-decode: このカーネルにはシステムコールの制限（seccomp）がありません）";
    QTest::newRow("crashed, with a report")
        << failure(Cause::HelperSignalled, SIGSYS, "AddressSanitizer: SEGV")
        << "読み込み用プロセスが禁じられたシステムコールを試みたため止めました（読み込み用プロセスの報告: AddressSanitizer: SEGV）";
}

void TestWords::decodesThatGaveNoPicture()
{
    QFETCH(DecodeFailure, failure);
    QFETCH(QString, words);
    QCOMPARE(decoder::failureWords(failure), words);
    // The terminal's line has the file's name in front.
    const QString withFile = words.isEmpty() ? QString() : QStringLiteral("/写真/夏 1.jpg: ") + words;
    QCOMPARE(decoder::failureWordsWithFile(failure), withFile);
}

void TestWords::picturesTheGameReadItself_data()
{
    QTest::addColumn<LoadedPicture>("loaded");
    QTest::addColumn<QString>("words");
    // The file state defaults to Read and readerError to empty, so most rows set only a reason.
    const auto loaded = [](Reason reason, LoadedPicture::File file = LoadedPicture::File::Read,
                           const QString &readerError = QString()) {
        LoadedPicture result;
        result.reason = reason;
        result.file = file;
        result.readerError = readerError;
        return result;
    };
    LoadedPicture shown = loaded(Reason::Picture);
    // A 3 × 3 picture with Reason::Picture gives no words.
    shown.picture = QImage(3, 3, QImage::Format_RGB32);
    QTest::newRow("loaded") << shown << QString();
    // The file's state decides the words over the reason: NotAPicture with a missing file gives
    // the missing-file text, not the not-a-picture text.
    QTest::newRow("missing") << loaded(Reason::NotAPicture, LoadedPicture::File::Missing)
                             << "/pictures/Test.bmp: ファイルがありません";
    QTest::newRow("a folder") << loaded(Reason::NotAPicture, LoadedPicture::File::NotAFile)
                              << "/pictures/Test.bmp: ファイルではありません";
    QTest::newRow("not readable") << loaded(Reason::NotAPicture, LoadedPicture::File::NotReadable)
                                  << "/pictures/Test.bmp: 読み取りが許可されていません";
    // Qt's reader error is appended in parentheses after the not-a-picture words.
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
    // The path is passed apart from the picture, and loadWords always puts it first, unlike
    // failureWords.
    QCOMPARE(decoder::loadWords(QStringLiteral("/pictures/Test.bmp"), loaded), words);
}

QTEST_GUILESS_MAIN(TestWords)
#include "tst_words.moc"
