/*
 * Turns the outcomes of loading into the Japanese messages the player reads. failureWordsWithFile
 * puts the file name in front of failureWords, which appends the helper's own report to what
 * withoutReport gives; withoutReport picks the words by cause and hands the details to
 * helperEndWords, replyFaultWords, reasonWords or systemWords. loadWords does the same for a
 * picture's load result: the file's state first, then the refusal reason with any reader error.
 */
#include "words.h"

#include <csignal>
#include <cstring>

namespace decoder {

namespace {

const QString NoFile = QStringLiteral("ファイルがありません");
const QString NotAFile = QStringLiteral("ファイルではありません");

QString withFile(const QString &path, const QString &words)
{
    // An empty path gives the bare words; otherwise "path: words".
    return path.isEmpty() ? words : QStringLiteral("%1: %2").arg(path, words);
}

QString helperEndWords(const DecodeFailure &failure)
{
    using Cause = DecodeFailure::Cause;
    // Lost and failed helpers are sorted out first, so any other cause that reaches the switch,
    // such as HelperSignalled, carries a signal number. SIGSYS is what the sandbox's filter ends a
    // process with, SIGXCPU comes at the soft CPU limit, and SIGKILL at the hard one or from
    // outside.
    if (failure.cause == Cause::HelperLost)
        return QStringLiteral("読み込み用プロセスが見つからなくなりました");
    if (failure.cause == Cause::HelperFailed)
        return QStringLiteral("読み込み用プロセスが失敗しました（終了コード %1）").arg(failure.number);
    switch (failure.number) {
    case SIGSYS:
        return QStringLiteral("読み込み用プロセスが禁じられたシステムコールを試みたため止めました");
    case SIGXCPU:
        return QStringLiteral("読み込み用プロセスが CPU 時間の上限に達しました");
    case SIGKILL:
        return QStringLiteral("読み込み用プロセスが強制終了されました");
    default:
        return QStringLiteral("読み込み用プロセスが異常終了しました（シグナル %1）").arg(failure.number);
    }
}

QString withoutReport(const DecodeFailure &failure)
{
    using Cause = DecodeFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        return QString();
    case Cause::NoFile:
        return NoFile;
    case Cause::NotAFile:
        return NotAFile;
    case Cause::CannotOpen:
    case Cause::NoSocket:
        return systemWords(int(failure.number));
    case Cause::HelperNotStarted:
        return QStringLiteral("読み込み用プロセス %1 を起動できません: %2")
            .arg(failure.program, systemWords(int(failure.number)));
    case Cause::RequestNotSent:
        return QStringLiteral("読み込み用プロセスに画像を渡せませんでした");
    case Cause::Cancelled:
        return QStringLiteral("読み込みを中止しました");
    case Cause::OutOfTime:
        // The number is in milliseconds: 2500 shows as 2.5 seconds.
        return QStringLiteral("%1 秒以内に読み込めませんでした").arg(double(failure.number) / 1000.0);
    case Cause::ReplyTooLong:
        return QStringLiteral("読み込み用プロセスの返答が長すぎます");
    case Cause::HelperLost:
    case Cause::HelperSignalled:
    case Cause::HelperFailed:
        return helperEndWords(failure);
    case Cause::MalformedReply:
        return replyFaultWords(failure.fault);
    case Cause::Refused:
        return reasonWords(failure.reason);
    case Cause::KindDisagrees:
        return QStringLiteral("読み込み用プロセスの返答の形式（%1）がファイルと合いません")
            .arg(decodeprotocol::kindName(failure.kind));
    case Cause::SizeDisagrees:
        return QStringLiteral("読み込み用プロセスの返答の大きさ（%1 × %2）が画像と合いません")
            .arg(failure.size.width()).arg(failure.size.height());
    }
    // Reached only by a cause value outside the enumerators.
    return QString();
}

} // namespace

QString reasonWords(picture::Reason reason)
{
    using picture::Reason;
    switch (reason) {
    case Reason::NotAPicture:
        return QStringLiteral("画像として読み込めません");
    case Reason::TooSmall:
        return QStringLiteral("画像が小さすぎて 3 × 3 に分けられません");
    case Reason::TooLarge:
        return QStringLiteral("画像が大きすぎます（2 億画素まで）");
    case Reason::Unsupported:
        return QStringLiteral("対応していない形式です（BMP、JPEG、GIF、PNG、TIFF、WebP、HEIC/HEIF、AVIF、JPEG XL のみ）");
    case Reason::NoRoom:
        return QStringLiteral("この画像を読み込むだけのメモリーがありません");
    case Reason::BadRequest:
        return QStringLiteral("読み込み用プロセスが依頼を理解できませんでした");
    case Reason::NoSeccomp:
        return QStringLiteral("このカーネルにはシステムコールの制限（seccomp）がないため、安全に読み込めません");
    case Reason::LockDownFailed:
        return QStringLiteral("読み込み用プロセスを閉じ込められないため、安全に読み込めません");
    // Neither is a failure, so they fall through to the empty string.
    case Reason::Picture:
    case Reason::Count:
        break;
    }
    return QString();
}

QString replyFaultWords(const decodeprotocol::ReplyFault &fault)
{
    using What = decodeprotocol::ReplyFault::What;
    const auto &n = fault.numbers;
    QString why;
    switch (fault.what) {
    case What::None:
        return QString();
    case What::ShortHeader:
        why = QStringLiteral("%1 バイトしかなく、見出しに足りません").arg(n[0]);
        break;
    case What::WrongMagic:
        why = QStringLiteral("識別子が違います");
        break;
    case What::UnknownVersion:
        why = QStringLiteral("版 %1 は知りません").arg(n[0]);
        break;
    case What::UnknownStatus:
        why = QStringLiteral("状態 %1 は知りません").arg(n[0]);
        break;
    case What::RefusalWithData:
        why = QStringLiteral("断りの返答にデータが付いています");
        break;
    case What::SizeOutOfRange:
        why = QStringLiteral("大きさ %1 × %2 が 3 × 3 から %3 × %4 の範囲にありません").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
        break;
    case What::ImpossibleFullSize:
        why = QStringLiteral("元の大きさ %1 × %2 はありえません").arg(n[0]).arg(n[1]);
        break;
    case What::UnknownKind:
        why = QStringLiteral("形式 %1 は知りません").arg(n[0]);
        break;
    case What::StrideMismatch:
        // The text names the width before the row length: %1 takes n[0], the row length in bytes,
        // and %2 takes n[1], the width, so {10, 5} reads "幅 5 に対して行の長さが 10 バイトです".
        why = QStringLiteral("幅 %2 に対して行の長さが %1 バイトです").arg(n[0]).arg(n[1]);
        break;
    case What::UnknownPixelFormat:
        why = QStringLiteral("画素形式 %1 は知りません").arg(n[0]);
        break;
    case What::PayloadMismatch:
        // n[0] is the data received, n[1] the rows and n[2] the bytes per row.
        why = QStringLiteral("%3 バイト × %2 行に対してデータが %1 バイトです").arg(n[0]).arg(n[1]).arg(n[2]);
        break;
    case What::PixelDataMismatch:
        why = QStringLiteral("画素データが %2 バイトのはずが %1 バイト届きました").arg(n[0]).arg(n[1]);
        break;
    case What::SeeThroughPixel:
        why = QStringLiteral("不透明のはずの画像に透けた画素があります");
        break;
    }
    // Every fault is wrapped in the same sentence, with its detail in the parentheses.
    return QStringLiteral("読み込み用プロセスの返答が正しくありません（%1）").arg(why);
}

QString loadWords(const QString &path, const picture::LoadedPicture &loaded)
{
    using File = picture::LoadedPicture::File;
    switch (loaded.file) {
    case File::Missing:
        return withFile(path, NoFile);
    case File::NotAFile:
        return withFile(path, NotAFile);
    case File::NotReadable:
        return withFile(path, QStringLiteral("読み取りが許可されていません"));
    case File::Read:
        break;
    }
    // Reached only when the file was read; a good load has no words.
    if (loaded.ok())
        return QString();
    // Qt's reader tells what it stumbled on, in its own words.
    if (!loaded.readerError.isEmpty())
        return withFile(path, QStringLiteral("%1（%2）").arg(reasonWords(loaded.reason), loaded.readerError));
    return withFile(path, reasonWords(loaded.reason));
}

QString failureWords(const DecodeFailure &failure)
{
    const QString words = withoutReport(failure);
    // The helper's report is added in parentheses only when it sent one.
    if (failure.report.isEmpty())
        return words;
    return QStringLiteral("%1（読み込み用プロセスの報告: %2）").arg(words, failure.report);
}

QString failureWordsWithFile(const DecodeFailure &failure)
{
    // No failure gives no words, rather than a file name followed by nothing.
    if (failure.cause == DecodeFailure::Cause::None)
        return QString();
    return QStringLiteral("%1: %2").arg(failure.file, failureWords(failure));
}

QString systemWords(int error)
{
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace decoder
