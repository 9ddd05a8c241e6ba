#pragma once

#include "platform/pictureloader.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>

#include <sys/types.h>

class QEventLoop;

namespace decoder {

// The game's side of the decoding helper: starts it, hands it a picture, and trusts nothing
// that comes back until every field has been checked.
class DecodeProcess
{
public:
    // Long enough for the largest picture the game accepts on a slower or busier machine: a
    // 200-megapixel PNG at 16 bits a channel (1.6 GB) takes 6.5 s here on an idle machine and
    // 10.3 s with the other core busy. Short enough that a file made to decode for minutes is
    // given up while the player still waits; Escape gives up sooner.
    static constexpr std::chrono::milliseconds DefaultBudget{20'000};

    // The helper's standard error is kept up to this much, for the message of a failed load.
    static constexpr qsizetype LongestReport = 4096;

    // 'arguments' follow the game's process id on the helper's command line.
    explicit DecodeProcess(QString program, QStringList arguments = {});
    ~DecodeProcess();
    DecodeProcess(const DecodeProcess &) = delete;
    DecodeProcess &operator=(const DecodeProcess &) = delete;

    void setProgram(const QString &program, const QStringList &arguments = {});
    void setBudget(std::chrono::milliseconds budget) { budget_ = budget; }

    // Starts a helper now, unless one already waits, so that its start overlaps the player's
    // choice of a file.
    void prepare();

    // Decodes the picture at 'path' in a helper into at most
    // PictureLoader::largestResult(needed). Runs the event loop meanwhile and returns on the
    // reply, at the end of the budget, or after cancel(); only the reply gives a picture.
    platform::LoadedPicture decode(const QString &path, QSize needed);
    void cancel();
    bool decoding() const { return loop_ != nullptr; }

    // How the last helper ended, as waitpid reports it; -1 when it was never seen to end.
    int lastExitStatus() const { return lastStatus_; }
    // The helper waiting or at work, -1 for none.
    pid_t helperProcess() const { return helper_.pid; }
    // Why the last decode gave no picture; empty after one that did.
    const QString &lastFailure() const { return lastFailure_; }

private:
    struct Helper
    {
        pid_t pid = -1;
        int control = -1; // our end of its standard input
        int reply = -1;   // our end of its standard output
        int errors = -1;  // our end of its standard error
    };

    platform::LoadedPicture decodeOnce(const QString &path, QSize needed);
    bool start(QString *why);
    // Ends the helper, waiting at most until 'deadline' for it to exit by itself.
    void finish(std::chrono::steady_clock::time_point deadline);
    bool send(int picture, QSize needed);
    enum class Wait { Done, TooLong, OutOfTime, Cancelled };
    Wait receive(QByteArray *reply, qsizetype longest, std::chrono::steady_clock::time_point deadline);
    QString endReason() const;
    // Keeps whatever the helper wrote on its standard error, up to LongestReport bytes; false
    // once the helper has closed it.
    bool readReport();
    // 'reason', with the helper's own words on one line if it said anything.
    QString withReport(const QString &reason) const;

    QString program_;
    QStringList arguments_;
    QByteArray report_;
    std::chrono::milliseconds budget_ = DefaultBudget;
    Helper helper_;
    QEventLoop *loop_ = nullptr;
    bool cancelled_ = false;
    int lastStatus_ = -1;
    QString lastFailure_;
};

} // namespace decoder
