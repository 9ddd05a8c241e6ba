#include "helperprocess.h"

#include "drain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder {

namespace {

// How often a kernel without pidfd_open (before Linux 5.3) is asked whether the child ended.
constexpr int EndPollMilliseconds = 5;

bool pidfdUsed = true;

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // The kernel makes a pidfd close-on-exec itself.
    const long fd = pidfdUsed ? syscall(SYS_pidfd_open, pid, 0) : -1;
    if (fd >= 0)
        return int(fd);
#else
    Q_UNUSED(pid);
#endif
    return -1;
}

// Reaps a killed child when it ends, so that neither a zombie stays nor anyone waits.
void reapLater(pid_t pid)
{
    if (waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    const int pidfd = openPidfd(pid);
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: the program is ending, and SIGKILL is quick.
        waitpid(pid, nullptr, 0);
        if (pidfd >= 0)
            close(pidfd);
        return;
    }
    if (pidfd >= 0) {
        auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd] {
            waitpid(pid, nullptr, WNOHANG);
            notifier->setEnabled(false);
            notifier->deleteLater();
            close(pidfd);
        });
        return;
    }
    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pid] {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(EndPollMilliseconds);
}

} // namespace

HelperProcess::HelperProcess(QObject *parent) : QObject(parent) {}

void HelperProcess::setPidfdUsed(bool used)
{
    pidfdUsed = used;
}

HelperProcess::~HelperProcess()
{
    delete reportNotifier_;
    delete endNotifier_;
    closeIfOpen(output_);
    closeIfOpen(errors_);
    closeIfOpen(pidfd_);
    if (running()) {
        ::kill(pid_, SIGKILL);
        reapLater(pid_);
    }
}

bool HelperProcess::start(const QString &program, const QStringList &arguments, int input, int *error)
{
    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        *error = errno;
        return false;
    }
    // Non-blocking at both ends: a child that says too much loses words rather than waits.
    if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = errno;
        close(output[0]);
        close(output[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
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

    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // No environment: nothing of the player's (tokens, agent sockets) reaches the child.
    char *noEnvironment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(output[1]);
    close(errors[1]);
    if (spawned != 0) {
        *error = spawned;
        close(output[0]);
        close(errors[0]);
        return false;
    }
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    output_ = output[0];
    errors_ = errors[0];
    // Read as it comes, so that a talkative child never fills the pipe.
    reportNotifier_ = new QSocketNotifier(errors_, QSocketNotifier::Read, this);
    connect(reportNotifier_, &QSocketNotifier::activated, this, &HelperProcess::readReport);
    pidfd_ = openPidfd(pid_);
    if (pidfd_ >= 0) {
        endNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
        connect(endNotifier_, &QSocketNotifier::activated, this, &HelperProcess::reap);
    } else {
        endPoll_ = new QTimer(this);
        connect(endPoll_, &QTimer::timeout, this, &HelperProcess::reap);
        endPoll_->start(EndPollMilliseconds);
    }
    return true;
}

void HelperProcess::closeOutput()
{
    closeIfOpen(output_);
}

void HelperProcess::kill()
{
    if (running())
        ::kill(pid_, SIGKILL);
}

void HelperProcess::readReport()
{
    if (errors_ < 0)
        return;
    // Past LongestReport the rest is read and dropped, so that the child never waits on a full pipe.
    const Drained drained = drain(errors_, [this](const char *data, qsizetype size) {
        report_.append(data, std::min<qsizetype>(size, LongestReport - report_.size()));
        return true;
    });
    if (drained == Drained::Closed) {
        reportNotifier_->setEnabled(false);
        closeIfOpen(errors_);
    }
}

void HelperProcess::reap()
{
    if (!running())
        return;
    int status = 0;
    const pid_t seen = waitpid(pid_, &status, WNOHANG);
    if (seen == 0 || (seen < 0 && errno == EINTR))
        return;
    // Anything but our child's end (someone else reaped it) leaves its status unknown.
    status_ = seen == pid_ ? status : -1;
    ended_ = true;
    if (endNotifier_)
        endNotifier_->setEnabled(false);
    if (endPoll_)
        endPoll_->stop();
    closeIfOpen(pidfd_);
    readReport(); // whatever it said last
    emit ended();
}

} // namespace decoder
