#include "decodeprocess.h"

#include "decodeprotocol.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder {

namespace {

using Clock = std::chrono::steady_clock;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The picture opened for reading by the game itself, so that the helper never sees a path.
int openPicture(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO someone named must not hang the game.
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = errno == ENOENT ? QStringLiteral("ファイルがありません") : systemError(errno);
        return -1;
    }
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *why = QStringLiteral("ファイルではありません");
        return -1;
    }
    return fd;
}

} // namespace

DecodeProcess::DecodeProcess(QString program, QStringList arguments, QObject *parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments))
{
    budgetTimer_ = new QTimer(this);
    budgetTimer_->setSingleShot(true);
    connect(budgetTimer_, &QTimer::timeout, this, [this] { complete(Wait::OutOfTime); });
}

DecodeProcess::~DecodeProcess()
{
    dropNotifiers();
    finish(Clock::now());
}

void DecodeProcess::dropNotifiers()
{
    // Before the descriptors they watch are closed.
    delete replyNotifier_;
    replyNotifier_ = nullptr;
    delete reportNotifier_;
    reportNotifier_ = nullptr;
}

void DecodeProcess::setProgram(const QString &program, const QStringList &arguments)
{
    if (busy_)
        cancel();
    finish(Clock::now());
    program_ = program;
    arguments_ = arguments;
}

bool DecodeProcess::spawn(QString *why)
{
    int control[2];
    int reply[2];
    int errors[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
        *why = systemError(errno);
        return false;
    }
    if (pipe2(reply, O_CLOEXEC) != 0) {
        *why = systemError(errno);
        close(control[0]);
        close(control[1]);
        return false;
    }
    // Non-blocking at both ends: a helper that says too much loses words rather than waits.
    if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = systemError(errno);
        for (int fd : {control[0], control[1], reply[0], reply[1]})
            close(fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, control[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reply[1], STDOUT_FILENO);
    // Not the game's standard error, which may be a terminal the player types into.
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The game's process id first: the helper dies with the game and checks that it still lives.
    QList<QByteArray> words{QFile::encodeName(program_), QByteArray::number(getpid())};
    for (const QString &argument : arguments_)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // No environment: nothing of the player's (tokens, agent sockets) reaches the helper.
    char *noEnvironment[] = {nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(control[1]);
    close(reply[1]);
    close(errors[1]);
    if (error != 0) {
        *why = QStringLiteral("読み込み用プロセス %1 を起動できません: %2").arg(program_, systemError(error));
        close(control[0]);
        close(reply[0]);
        close(errors[0]);
        return false;
    }
    fcntl(reply[0], F_SETFL, fcntl(reply[0], F_GETFL) | O_NONBLOCK);
    helper_ = {pid, control[0], reply[0], errors[0]};
    report_.clear();
    return true;
}

void DecodeProcess::prepare()
{
    QString ignored;
    if (helper_.pid < 0)
        spawn(&ignored);
}

bool DecodeProcess::readReport()
{
    if (helper_.errors < 0)
        return false;
    char chunk[1024];
    for (;;) {
        const ssize_t got = read(helper_.errors, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        report_.append(chunk, std::min<qsizetype>(got, LongestReport - report_.size()));
    }
}

QString DecodeProcess::withReport(const QString &reason) const
{
    QString said = QString::fromUtf8(report_).simplified();
    if (said.isEmpty())
        return reason;
    return QStringLiteral("%1（読み込み用プロセスの報告: %2）").arg(reason, said);
}

void DecodeProcess::finish(Clock::time_point deadline)
{
    readReport();
    closeIfOpen(helper_.control);
    closeIfOpen(helper_.reply);
    closeIfOpen(helper_.errors);
    if (helper_.pid < 0)
        return;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(helper_.pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == 0) {
        kill(helper_.pid, SIGKILL);
        ended = waitpid(helper_.pid, &status, 0);
    }
    lastStatus_ = ended == helper_.pid ? status : -1;
    helper_.pid = -1;
}

bool DecodeProcess::send(int picture, QSize needed)
{
    const QByteArray request = encodeRequest(needed);
    iovec part{const_cast<char *>(request.constData()), size_t(request.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &picture, sizeof picture);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL: a helper that already died must not take the game with it.
        sent = sendmsg(helper_.control, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == request.size();
}

QString DecodeProcess::endReason() const
{
    if (lastStatus_ == -1)
        return QStringLiteral("読み込み用プロセスが見つからなくなりました");
    if (WIFSIGNALED(lastStatus_)) {
        switch (WTERMSIG(lastStatus_)) {
        case SIGSYS:
            return QStringLiteral("読み込み用プロセスが禁じられたシステムコールを試みたため止めました");
        case SIGXCPU:
            return QStringLiteral("読み込み用プロセスが CPU 時間の上限に達しました");
        case SIGKILL:
            return QStringLiteral("読み込み用プロセスが強制終了されました");
        default:
            return QStringLiteral("読み込み用プロセスが異常終了しました（シグナル %1）").arg(WTERMSIG(lastStatus_));
        }
    }
    return QStringLiteral("読み込み用プロセスが失敗しました（終了コード %1）").arg(WEXITSTATUS(lastStatus_));
}

bool DecodeProcess::start(const QString &path, QSize needed)
{
    if (busy_)
        return false;
    busy_ = true;
    path_ = path;
    largest_ = platform::PictureLoader::largestResult(needed);
    reply_.clear();
    lastFailure_.clear();
    lastReason_.clear();
    QString why;
    const int picture = openPicture(path, &why);
    if (picture < 0) {
        fail(why);
        return true;
    }
    // The first bytes, read here, are what the reply's format is checked against.
    head_ = QByteArray(SignatureSize, '\0');
    const ssize_t got = pread(picture, head_.data(), size_t(head_.size()), 0);
    head_.resize(got > 0 ? got : 0);
    if (helper_.pid < 0 && !spawn(&why)) {
        close(picture);
        fail(why);
        return true;
    }
    deadline_ = Clock::now() + budget_;
    bool sent = send(picture, needed);
    if (!sent) {
        // A helper that waited since the dialog opened may have gone meanwhile: one more, fresh.
        finish(Clock::now());
        sent = spawn(&why) && send(picture, needed);
    }
    close(picture);
    if (!sent) {
        finish(Clock::now());
        fail(why.isEmpty() ? QStringLiteral("読み込み用プロセスに画像を渡せませんでした") : why);
        return true;
    }
    replyNotifier_ = new QSocketNotifier(helper_.reply, QSocketNotifier::Read);
    connect(replyNotifier_, &QSocketNotifier::activated, this, &DecodeProcess::readReply);
    // Read as it comes, so that a talkative helper never fills the pipe.
    reportNotifier_ = new QSocketNotifier(helper_.errors, QSocketNotifier::Read);
    connect(reportNotifier_, &QSocketNotifier::activated, this, [this] {
        if (!readReport())
            reportNotifier_->setEnabled(false); // the helper closed its end
    });
    budgetTimer_->start(budget_);
    return true;
}

void DecodeProcess::readReply()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(helper_.reply, chunk, sizeof chunk);
        if (got > 0) {
            if (reply_.size() + got > longestReply(largest_)) {
                complete(Wait::TooLong);
                return;
            }
            reply_.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            complete(Wait::Done);
        return;
    }
}

void DecodeProcess::cancel()
{
    if (!busy_)
        return;
    // The helper goes at once; the answer comes from the event loop, as every answer does, so
    // that whoever called this (an event filter, say) is out of the way first.
    budgetTimer_->stop();
    dropNotifiers();
    finish(Clock::now());
    QTimer::singleShot(0, this, [this] { complete(Wait::Cancelled); });
}

void DecodeProcess::fail(const QString &reason)
{
    // Failures before the helper works answer from the event loop too.
    QTimer::singleShot(0, this, [this, reason] { answer({QImage(), reason}); });
}

void DecodeProcess::answer(platform::LoadedPicture result)
{
    reply_.clear();
    busy_ = false;
    lastReason_ = result.error;
    if (!result.ok())
        result.error = QStringLiteral("%1: %2").arg(path_, result.error);
    lastFailure_ = result.error;
    emit finished(result);
}

void DecodeProcess::complete(Wait how)
{
    if (!busy_)
        return;
    budgetTimer_->stop();
    dropNotifiers();
    // A helper that has replied is on its way out; give it a moment to say how it ended.
    finish(how == Wait::Done ? std::min(deadline_, Clock::now() + std::chrono::milliseconds(250)) : Clock::now());

    const auto failure = [](const QString &reason) { return platform::LoadedPicture{QImage(), reason}; };
    platform::LoadedPicture result;
    switch (how) {
    case Wait::Cancelled:
        result = failure(QStringLiteral("読み込みを中止しました"));
        break;
    case Wait::OutOfTime:
        result = failure(QStringLiteral("%1 秒以内に読み込めませんでした").arg(double(budget_.count()) / 1000.0));
        break;
    case Wait::TooLong:
        result = failure(QStringLiteral("読み込み用プロセスの返答が長すぎます"));
        break;
    case Wait::Done:
        // A reply counts only from a helper that then ended as it should: one that crashed or
        // failed after writing it is not to be believed, whatever it wrote.
        if (lastStatus_ != 0) {
            result = failure(withReport(endReason()));
        } else {
            result = parseReply(reply_, largest_);
            if (!result.ok())
                result = failure(withReport(result.error));
            else if (kindNamed(result.kind) != kindBySignature(head_))
                result = failure(QStringLiteral("読み込み用プロセスの返答の形式（%1）がファイルと合いません").arg(result.kind));
            else if (!proportionsAgree(result.picture.size(), result.fullSize, largest_))
                result = failure(QStringLiteral("読み込み用プロセスの返答の大きさ（%1 × %2）が画像と合いません")
                                     .arg(result.fullSize.width()).arg(result.fullSize.height()));
        }
        break;
    }
    answer(result);
}

} // namespace decoder
