#pragma once

#include "platform/pictureloader.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace decoder {

// The game's side of the decoding helper: starts it, hands it a picture, and trusts nothing
// that comes back until every field has been checked. One picture at a time; the answer comes
// by the signal finished(), never by waiting inside a call.
class DecodeProcess : public QObject
{
    Q_OBJECT

public:
    // Long enough for the largest picture the game accepts on a slower or busier machine: a
    // 200-megapixel PNG at 16 bits a channel (1.6 GB) takes 6.5 s here on an idle machine and
    // 10.3 s with the other core busy. Short enough that a file made to decode for minutes is
    // given up while the player still waits; Escape gives up sooner.
    static constexpr std::chrono::milliseconds DefaultBudget{20'000};
    // The helper's standard error is kept up to this much, for the message of a failed load.
    static constexpr qsizetype LongestReport = 4096;

    // 'arguments' follow the game's process id on the helper's command line.
    explicit DecodeProcess(QString program, QStringList arguments = {}, QObject *parent = nullptr);
    ~DecodeProcess() override;

    void setProgram(const QString &program, const QStringList &arguments = {});
    void setBudget(std::chrono::milliseconds budget) { budget_ = budget; }

    // Starts a helper now, unless one already waits, so that its start overlaps something else
    // (the player's choice of a file, the window's start).
    void prepare();

    // Starts decoding the picture at 'path' in a helper into at most
    // PictureLoader::largestResult(needed); finished() follows exactly once, from the event
    // loop, with the picture or the reason there is none. False, and nothing started, while a
    // picture is still being decoded.
    bool start(const QString &path, QSize needed);
    // Gives up the picture being decoded: the helper is killed and finished() says so.
    void cancel();
    bool decoding() const { return busy_; }

    // How the last helper ended, as waitpid reports it; -1 when it was never seen to end.
    int lastExitStatus() const { return lastStatus_; }
    // The helper waiting or at work, -1 for none.
    pid_t helperProcess() const { return helper_.pid; }
    // Why the last decode gave no picture; empty after one that did.
    const QString &lastFailure() const { return lastFailure_; }
    // The same without the file's name in front, for whoever shows the name already.
    const QString &lastReason() const { return lastReason_; }

signals:
    void finished(const platform::LoadedPicture &result);

private:
    struct Helper
    {
        pid_t pid = -1;
        int control = -1; // our end of its standard input
        int reply = -1;   // our end of its standard output
        int errors = -1;  // our end of its standard error
    };
    enum class Wait { Done, TooLong, OutOfTime, Cancelled };

    bool spawn(QString *why);
    // Ends the helper, waiting at most until 'deadline' for it to exit by itself.
    void finish(std::chrono::steady_clock::time_point deadline);
    bool send(int picture, QSize needed);
    void readReply();
    void dropNotifiers();
    // The end of a decode: the helper ended, the reply checked, finished() emitted.
    void complete(Wait how);
    void fail(const QString &reason);
    // Every decode ends here: a failure's reason gets the file's name, finished() goes out.
    void answer(platform::LoadedPicture result);
    QString endReason() const;
    // Keeps whatever the helper wrote on its standard error, up to LongestReport bytes; false
    // once the helper has closed it.
    bool readReport();
    // 'reason', with the helper's own words on one line if it said anything.
    QString withReport(const QString &reason) const;

    QString program_;
    QStringList arguments_;
    std::chrono::milliseconds budget_ = DefaultBudget;
    Helper helper_;
    bool busy_ = false;
    QString path_;
    QSize largest_;
    QByteArray reply_;
    QByteArray head_; // the picture file's first bytes
    QByteArray report_;
    std::chrono::steady_clock::time_point deadline_;
    QSocketNotifier *replyNotifier_ = nullptr;
    QSocketNotifier *reportNotifier_ = nullptr;
    QTimer *budgetTimer_ = nullptr;
    int lastStatus_ = -1;
    QString lastFailure_;
    QString lastReason_;
};

} // namespace decoder
