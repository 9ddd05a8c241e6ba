#pragma once

#include "decodefailure.h"
#include "fileidentity.h"

#include "decodeprotocol/protocol.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace decoder {

class HelperProcess;

// A decode's answer: the picture brought down to the size asked for, or why there is none.
struct DecodeResult
{
    QImage picture;
    QSize fullSize;                                            // the file's own, as it shows
    decodeprotocol::Kind kind = decodeprotocol::Kind::Unknown; // the file's format
    DecodeFailure failure;                                     // Cause::None with a picture
    FileIdentity file;                                         // what was opened and decoded

    bool ok() const { return !picture.isNull(); }
};

// The game's side of the decoding helper: starts it, hands it a picture, and trusts nothing
// that comes back until every field has been checked. One picture at a time; the answer comes
// by the signal finished(), never by waiting inside a call.
class DecodeProcess : public QObject
{
    Q_OBJECT

public:
    // Long enough for the largest picture the game accepts (a 200-megapixel PNG at 16 bits a
    // channel, 1.6 GB) on a slow or busy machine; short enough that a file made to decode for
    // minutes is given up while the player still waits. Escape gives up sooner.
    static constexpr std::chrono::milliseconds DefaultBudget{20'000};
    // A helper that has replied is on its way out: this long to say how it ended.
    static constexpr std::chrono::milliseconds EndGrace{250};

    // 'arguments' follow the game's process id on the helper's command line.
    explicit DecodeProcess(QString program, QStringList arguments = {}, QObject *parent = nullptr);
    ~DecodeProcess() override;

    void setProgram(const QString &program, const QStringList &arguments = {});
    void setBudget(std::chrono::milliseconds budget) { budget_ = budget; }
    std::chrono::milliseconds budget() const { return budget_; }

    // Starts a helper now, unless one already waits, so that its start overlaps something else
    // (the player's choice of a file, the window's start).
    void prepare();
    // Starts a helper of 'program' (with no further arguments) before the application object
    // exists, so that its start overlaps the whole of the game's; the first DecodeProcess of that
    // program to need a helper takes it. One at a time: a second call does nothing. With the
    // picture it is for, the helper loads only the decoder of that picture's format (told by
    // its first bytes), and only a decode of a picture of that format takes it; any other
    // need ends it.
    static void startEarly(const QString &program, const QString &picture = QString());
    // The helper startEarly() started and nobody has taken yet, -1 for none.
    static pid_t earlyHelperProcess();

    // Starts decoding the picture at 'path' in a helper into at most
    // picture::largestResult(needed); finished() follows exactly once, from the event
    // loop, with the picture or the reason there is none. False, and nothing started, while a
    // picture is still being decoded.
    bool start(const QString &path, QSize needed);
    // Gives up the picture being decoded: the helper is killed and finished() says so.
    void cancel();
    bool decoding() const { return busy_; }

    // How the last helper ended, as waitpid reports it; -1 when it was never seen to end.
    int lastExitStatus() const { return lastStatus_; }
    // The helper waiting or at work, -1 for none.
    pid_t helperProcess() const;

signals:
    void finished(const decoder::DecodeResult &result);

private:
    enum class Wait { Replied, TooLong, OutOfTime, Cancelled };

    // A helper for a picture of 'kind' (Unknown: any picture, or not known yet).
    bool spawn(DecodeFailure *why, decodeprotocol::Kind kind);
    // The helper and our end of its socket go; a helper still running is killed.
    void dropHelper();
    void readReply();
    // The decode is over for 'how': the helper is killed unless it replied, and complete()
    // follows once it has ended.
    void endDecode(Wait how);
    void helperEnded();
    // The answer, once the helper has ended: the reply checked, finished() emitted.
    void complete();
    void fail(const DecodeFailure &failure);
    // Every decode ends here: a failure gets the file's name, finished() goes out.
    void answer(DecodeResult result);
    // 'failure', with the helper's own words on one line, where it said anything.
    DecodeFailure withReport(DecodeFailure failure) const;

    QString program_;
    QStringList arguments_;
    std::chrono::milliseconds budget_ = DefaultBudget;
    std::unique_ptr<HelperProcess> helper_;
    int control_ = -1; // our end of the helper's standard input
    bool busy_ = false;
    Wait ending_ = Wait::Replied;
    bool endingDecided_ = false;
    QString path_;
    FileIdentity file_;
    QSize largest_;
    QByteArray reply_;
    QByteArray head_; // the picture file's first bytes
    QByteArray report_;
    QSocketNotifier *replyNotifier_ = nullptr;
    QTimer *budgetTimer_ = nullptr;
    QTimer *graceTimer_ = nullptr;
    int lastStatus_ = -1;
};

} // namespace decoder
