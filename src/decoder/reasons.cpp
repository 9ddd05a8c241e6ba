/*
 * Turns what comes back from the decoding helper (a reply status, a wait status or an errno) into
 * words for the player.
 */
#include "reasons.h"

#include "picture/pictureloader.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>

namespace decoder {

// Statuses that match a LoadedPicture problem use the game's own words. Picture and Count have
// none and return an empty string.
QString reasonWords(decodeprotocol::Status reason)
{
    using decodeprotocol::Status;
    using Problem = picture::LoadedPicture::Problem;
    // A picture refused here reads as one the game refuses itself.
    switch (reason) {
    case Status::NotAPicture:
        return picture::PictureLoader::reason(Problem::NotAPicture);
    case Status::TooSmall:
        return picture::PictureLoader::reason(Problem::TooSmall);
    case Status::TooLarge:
        return picture::PictureLoader::reason(Problem::TooLarge);
    case Status::Unsupported:
        return picture::PictureLoader::reason(Problem::Unsupported);
    case Status::NoRoom:
        return picture::PictureLoader::reason(Problem::NoRoom);
    case Status::BadRequest:
        return QStringLiteral("読み込み用プロセスが依頼を理解できませんでした");
    case Status::NoSeccomp:
        return QStringLiteral("このカーネルにはシステムコールの制限（seccomp）がないため、安全に読み込めません");
    case Status::LockDownFailed:
        return QStringLiteral("読み込み用プロセスを閉じ込められないため、安全に読み込めません");
    case Status::Picture:
    case Status::Count:
        break;
    }
    return QString();
}

QString helperEndWords(int waitStatus)
{
    // -1 is the status HelperProcess keeps when it never saw the child end.
    if (waitStatus == -1)
        return QStringLiteral("読み込み用プロセスが見つからなくなりました");
    // SIGSYS is what the system-call filter's refusal ends the process with, and SIGXCPU is the
    // CPU time limit.
    if (WIFSIGNALED(waitStatus)) {
        switch (WTERMSIG(waitStatus)) {
        case SIGSYS:
            return QStringLiteral("読み込み用プロセスが禁じられたシステムコールを試みたため止めました");
        case SIGXCPU:
            return QStringLiteral("読み込み用プロセスが CPU 時間の上限に達しました");
        case SIGKILL:
            return QStringLiteral("読み込み用プロセスが強制終了されました");
        default:
            return QStringLiteral("読み込み用プロセスが異常終了しました（シグナル %1）").arg(WTERMSIG(waitStatus));
        }
    }
    // Any other status counts as an exit with a code, such as 4 from a helper that could not write
    // its reply, or 3 when following the game failed.
    return QStringLiteral("読み込み用プロセスが失敗しました（終了コード %1）").arg(WEXITSTATUS(waitStatus));
}

QString systemWords(int error)
{
    // The system's text for the errno, from the locale's encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace decoder
