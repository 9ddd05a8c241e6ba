#include "decodeprocess.h"

#include "drain.h"
#include "helperprocess.h"

#include "decodeprotocol/checks.h"
#include "decodeprotocol/transport.h"
#include "picture/sizes.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder {

namespace {

using Cause = DecodeFailure::Cause;

DecodeFailure because(Cause cause, qint64 number = 0)
{
    DecodeFailure failure;
    failure.cause = cause;
    failure.number = number;
    return failure;
}

// The picture opened for reading by the game itself, so that the helper never sees a path.
int openPicture(const QString &path, FileIdentity *file, DecodeFailure *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO someone named must not hang the game.
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = errno == ENOENT ? because(Cause::NoFile) : because(Cause::CannotOpen, errno);
        return -1;
    }
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *why = because(Cause::NotAFile);
        return -1;
    }
    *file = identityOf(info);
    return fd;
}

// The first bytes of the picture open on 'fd': what the reply's format is checked against.
QByteArray headOf(int fd)
{
    QByteArray head(decodeprotocol::SignatureSize, '\0');
    const ssize_t got = pread(fd, head.data(), size_t(head.size()), 0);
    head.resize(got > 0 ? got : 0);
    return head;
}

// A helper started before the application object, with our end of its socket, until a
// DecodeProcess of its program takes it.
struct EarlyHelper
{
    QString program;
    decodeprotocol::Kind kind = decodeprotocol::Kind::Unknown; // of the picture it was started for
    HelperProcess::Spawned child;
    int control = -1;
};
std::optional<EarlyHelper> early;

// The game's process id first: the helper dies with the game and checks that it still lives.
QStringList helperArguments(const QStringList &more)
{
    return QStringList{QString::number(getpid())} + more;
}

// How the helper ended, when that was not as it should.
DecodeFailure helperEnd(int waitStatus)
{
    if (waitStatus == -1)
        return because(Cause::HelperLost);
    if (WIFSIGNALED(waitStatus))
        return because(Cause::HelperSignalled, WTERMSIG(waitStatus));
    return because(Cause::HelperFailed, WEXITSTATUS(waitStatus));
}

} // namespace

DecodeProcess::DecodeProcess(QString program, QStringList arguments, QObject *parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments))
{
    budgetTimer_ = new QTimer(this);
    budgetTimer_->setSingleShot(true);
    connect(budgetTimer_, &QTimer::timeout, this, [this] { endDecode(Wait::OutOfTime); });
    graceTimer_ = new QTimer(this);
    graceTimer_->setSingleShot(true);
    connect(graceTimer_, &QTimer::timeout, this, [this] {
        if (helper_)
            helper_->kill(); // replied, but would not end: its end comes as a kill
    });
}

DecodeProcess::~DecodeProcess()
{
    dropHelper();
}

pid_t DecodeProcess::helperProcess() const
{
    return helper_ && helper_->running() ? helper_->pid() : -1;
}

void DecodeProcess::dropHelper()
{
    // The notifier goes before the descriptor it watches.
    delete replyNotifier_;
    replyNotifier_ = nullptr;
    helper_.reset();
    if (control_ >= 0)
        close(control_);
    control_ = -1;
}

void DecodeProcess::setProgram(const QString &program, const QStringList &arguments)
{
    if (busy_) {
        // Given up at once; the answer still comes from the event loop.
        endDecode(Wait::Cancelled);
        lastStatus_ = -1;
        QTimer::singleShot(0, this, &DecodeProcess::complete);
    }
    dropHelper();
    program_ = program;
    arguments_ = arguments;
}

void DecodeProcess::startEarly(const QString &program, const QString &picture)
{
    if (early)
        return;
    decodeprotocol::Kind kind = decodeprotocol::Kind::Unknown;
    if (!picture.isEmpty()) {
        FileIdentity ignoredFile;
        DecodeFailure ignoredWhy;
        if (const int fd = openPicture(picture, &ignoredFile, &ignoredWhy); fd >= 0) {
            kind = decodeprotocol::kindBySignature(headOf(fd));
            close(fd);
        }
    }
    int control[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0)
        return;
    QStringList arguments;
    if (kind != decodeprotocol::Kind::Unknown)
        arguments << QString::fromLatin1(decodeprotocol::kindOption(kind));
    HelperProcess::Spawned child;
    int error = 0;
    const bool started = HelperProcess::spawnChild(program, helperArguments(arguments), control[1], &child, &error);
    close(control[1]);
    if (!started) {
        close(control[0]); // the first decode starts its own, and says why if it cannot
        return;
    }
    early = EarlyHelper{program, kind, child, control[0]};
}

pid_t DecodeProcess::earlyHelperProcess()
{
    return early ? early->child.pid : -1;
}

bool DecodeProcess::spawn(DecodeFailure *why, decodeprotocol::Kind kind)
{
    dropHelper();
    if (early && early->program == program_ && arguments_.isEmpty()) {
        // Watched from now on; one that has died meanwhile fails the request, and a fresh one
        // takes its place.
        helper_ = std::make_unique<HelperProcess>();
        helper_->adopt(early->child);
        connect(helper_.get(), &HelperProcess::ended, this, &DecodeProcess::helperEnded);
        control_ = early->control;
        const bool fits = early->kind == decodeprotocol::Kind::Unknown || early->kind == kind;
        early.reset();
        if (fits)
            return true;
        // Started for a picture of another format, and so without this one's decoder: ended
        // (killed and reaped by its watcher), and a helper for any format in its place.
        dropHelper();
    }
    int control[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
        *why = because(Cause::NoSocket, errno);
        return false;
    }
    auto helper = std::make_unique<HelperProcess>();
    int error = 0;
    const bool started = helper->start(program_, helperArguments(arguments_), control[1], &error);
    close(control[1]);
    if (!started) {
        close(control[0]);
        *why = because(Cause::HelperNotStarted, error);
        why->program = program_;
        return false;
    }
    connect(helper.get(), &HelperProcess::ended, this, &DecodeProcess::helperEnded);
    helper_ = std::move(helper);
    control_ = control[0];
    return true;
}

void DecodeProcess::prepare()
{
    DecodeFailure ignored;
    if (!helper_ || !helper_->running())
        spawn(&ignored, decodeprotocol::Kind::Unknown);
}

DecodeFailure DecodeProcess::withReport(DecodeFailure failure) const
{
    failure.report = QString::fromUtf8(report_).simplified();
    return failure;
}

bool DecodeProcess::start(const QString &path, QSize needed)
{
    if (busy_)
        return false;
    busy_ = true;
    endingDecided_ = false;
    path_ = path;
    largest_ = picture::largestResult(needed);
    reply_.clear();
    report_.clear();
    file_ = FileIdentity();
    DecodeFailure why;
    const int picture = openPicture(path, &file_, &why);
    if (picture < 0) {
        fail(why);
        return true;
    }
    head_ = headOf(picture);
    const decodeprotocol::Kind kind = decodeprotocol::kindBySignature(head_);
    bool sent = (helper_ && helper_->running()) || spawn(&why, kind);
    sent = sent && decodeprotocol::sendRequest(control_, needed, picture);
    if (!sent && why.cause == Cause::None) {
        // A helper that waited since the dialog opened may have gone meanwhile: one more, fresh.
        sent = spawn(&why, kind) && decodeprotocol::sendRequest(control_, needed, picture);
    }
    close(picture);
    if (!sent) {
        dropHelper();
        fail(why.cause == Cause::None ? because(Cause::RequestNotSent) : why);
        return true;
    }
    replyNotifier_ = new QSocketNotifier(helper_->output(), QSocketNotifier::Read);
    connect(replyNotifier_, &QSocketNotifier::activated, this, &DecodeProcess::readReply);
    budgetTimer_->start(budget_);
    return true;
}

void DecodeProcess::readReply()
{
    const Drained drained = drain(helper_->output(), [this](const char *data, qsizetype size) {
        if (reply_.size() + size > decodeprotocol::longestReply(largest_))
            return false;
        reply_.append(data, size);
        return true;
    });
    if (drained == Drained::Stopped)
        endDecode(Wait::TooLong);
    else if (drained == Drained::Closed)
        endDecode(Wait::Replied);
}

void DecodeProcess::cancel()
{
    endDecode(Wait::Cancelled);
}

void DecodeProcess::endDecode(Wait how)
{
    if (!busy_ || endingDecided_ || !helper_)
        return;
    endingDecided_ = true;
    ending_ = how;
    const auto left = std::chrono::milliseconds(std::max(0, budgetTimer_->remainingTime()));
    budgetTimer_->stop();
    delete replyNotifier_;
    replyNotifier_ = nullptr;
    helper_->closeOutput();
    if (!helper_->running()) {
        // It ended before its reply was read to the end; the answer still comes from the loop.
        QTimer::singleShot(0, this, &DecodeProcess::complete);
    } else if (how == Wait::Replied) {
        graceTimer_->start(std::min(left, EndGrace));
    } else {
        helper_->kill();
    }
}

void DecodeProcess::helperEnded()
{
    lastStatus_ = helper_->exitStatus();
    report_ = helper_->report();
    if (busy_ && endingDecided_)
        complete();
    // Before a reply has been read to its end, the reply's end comes next and completes.
}

void DecodeProcess::fail(const DecodeFailure &failure)
{
    // Failures before the helper works answer from the event loop too.
    QTimer::singleShot(0, this, [this, failure] { answer({QImage(), QSize(), decodeprotocol::Kind::Unknown, failure, {}}); });
}

void DecodeProcess::answer(DecodeResult result)
{
    reply_.clear();
    busy_ = false;
    if (!result.ok())
        result.failure.file = path_;
    result.file = file_;
    emit finished(result);
}

void DecodeProcess::complete()
{
    if (!busy_)
        return;
    graceTimer_->stop();
    if (helper_ && !helper_->running())
        dropHelper(); // a helper answers once
    DecodeResult result;
    const auto failed = [&result](DecodeFailure failure) { result.failure = std::move(failure); };
    switch (ending_) {
    case Wait::Cancelled:
        failed(because(Cause::Cancelled));
        break;
    case Wait::OutOfTime:
        failed(because(Cause::OutOfTime, budget_.count()));
        break;
    case Wait::TooLong:
        failed(because(Cause::ReplyTooLong));
        break;
    case Wait::Replied: {
        // A reply counts only from a helper that then ended as it should: one that crashed or
        // failed after writing it is not to be believed, whatever it wrote.
        if (lastStatus_ != 0) {
            failed(withReport(helperEnd(lastStatus_)));
            break;
        }
        const decodeprotocol::Reply reply = decodeprotocol::parseReply(reply_, largest_);
        if (!reply.wellFormed()) {
            DecodeFailure malformed = because(Cause::MalformedReply);
            malformed.fault = reply.fault;
            failed(withReport(malformed));
        } else if (reply.reason != picture::Reason::Picture) {
            DecodeFailure refused = because(Cause::Refused);
            refused.reason = reply.reason;
            failed(withReport(refused));
        } else if (reply.kind != decodeprotocol::kindBySignature(head_)) {
            DecodeFailure other = because(Cause::KindDisagrees);
            other.kind = reply.kind;
            failed(other);
        } else if (!decodeprotocol::proportionsAgree(reply.picture.size(), reply.fullSize, largest_)) {
            DecodeFailure other = because(Cause::SizeDisagrees);
            other.size = reply.fullSize;
            failed(other);
        } else {
            result = {reply.picture, reply.fullSize, reply.kind, DecodeFailure(), {}};
        }
        break;
    }
    }
    answer(result);
}

} // namespace decoder
