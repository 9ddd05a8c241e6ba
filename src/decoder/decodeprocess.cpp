#include "decodeprocess.h"

#include "decodeprotocol.h"

#include <QEventLoop>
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

DecodeProcess::DecodeProcess(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments))
{
}

DecodeProcess::~DecodeProcess()
{
    finish(Clock::now());
}

void DecodeProcess::setProgram(const QString &program, const QStringList &arguments)
{
    finish(Clock::now());
    program_ = program;
    arguments_ = arguments;
}

bool DecodeProcess::start(QString *why)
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
        start(&ignored);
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

DecodeProcess::Wait DecodeProcess::receive(QByteArray *reply, qsizetype longest, Clock::time_point deadline)
{
    QEventLoop loop;
    Wait result = Wait::Cancelled; // also when the whole program is asked to quit meanwhile
    QSocketNotifier readable(helper_.reply, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char chunk[65536];
        for (;;) {
            const ssize_t got = read(helper_.reply, chunk, sizeof chunk);
            if (got > 0) {
                if (reply->size() + got > longest) {
                    result = Wait::TooLong;
                    loop.quit();
                    return;
                }
                reply->append(chunk, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                result = Wait::Done;
                loop.quit();
            }
            return;
        }
    });
    // Read as it comes, so that a talkative helper never fills the pipe.
    QSocketNotifier talking(helper_.errors, QSocketNotifier::Read);
    QObject::connect(&talking, &QSocketNotifier::activated, &loop, [this, &talking] {
        if (!readReport())
            talking.setEnabled(false); // the helper closed its end
    });
    QTimer budget;
    budget.setSingleShot(true);
    QObject::connect(&budget, &QTimer::timeout, &loop, [&] {
        result = Wait::OutOfTime;
        loop.quit();
    });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    budget.start(std::max(left, std::chrono::milliseconds(0)));

    loop_ = &loop;
    if (!cancelled_)
        loop.exec();
    loop_ = nullptr;
    return cancelled_ ? Wait::Cancelled : result;
}

void DecodeProcess::cancel()
{
    cancelled_ = true;
    if (loop_)
        loop_->quit();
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

platform::LoadedPicture DecodeProcess::decode(const QString &path, QSize needed)
{
    platform::LoadedPicture result = decodeOnce(path, needed);
    lastFailure_ = result.error;
    return result;
}

platform::LoadedPicture DecodeProcess::decodeOnce(const QString &path, QSize needed)
{
    const auto failure = [&path](const QString &reason) {
        return platform::LoadedPicture{QImage(), QStringLiteral("%1: %2").arg(path, reason)};
    };
    cancelled_ = false;
    QString why;
    const int picture = openPicture(path, &why);
    if (picture < 0)
        return failure(why);
    if (helper_.pid < 0 && !start(&why)) {
        close(picture);
        return failure(why);
    }
    const Clock::time_point deadline = Clock::now() + budget_;
    bool sent = send(picture, needed);
    if (!sent) {
        // A helper that waited since the dialog opened may have gone meanwhile: one more, fresh.
        finish(Clock::now());
        sent = start(&why) && send(picture, needed);
    }
    close(picture);
    if (!sent) {
        finish(Clock::now());
        return failure(why.isEmpty() ? QStringLiteral("読み込み用プロセスに画像を渡せませんでした") : why);
    }

    const QSize largest = platform::PictureLoader::largestResult(needed);
    QByteArray reply;
    const Wait waited = receive(&reply, longestReply(largest), deadline);
    // A helper that has replied is on its way out; give it a moment to say how it ended.
    finish(waited == Wait::Done ? std::min(deadline, Clock::now() + std::chrono::milliseconds(250)) : Clock::now());

    switch (waited) {
    case Wait::Cancelled:
        return failure(QStringLiteral("読み込みを中止しました"));
    case Wait::OutOfTime:
        return failure(QStringLiteral("%1 秒以内に読み込めませんでした").arg(double(budget_.count()) / 1000.0));
    case Wait::TooLong:
        return failure(QStringLiteral("読み込み用プロセスの返答が長すぎます"));
    case Wait::Done:
        break;
    }
    if (lastStatus_ != 0 && reply.isEmpty())
        return failure(withReport(endReason()));
    platform::LoadedPicture parsed = parseReply(reply, largest);
    if (!parsed.ok())
        return failure(withReport(lastStatus_ == 0 ? parsed.error : endReason()));
    return parsed;
}

} // namespace decoder
