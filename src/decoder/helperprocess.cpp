#include "helperprocess.h"

#include "drain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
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

} // namespace

// Calls 'check' from the event loop whenever the child may have ended: when its pidfd can be
// read, or every few milliseconds where the kernel has no pidfd_open. Nobody waits.
class EndWatch : public QObject
{
public:
    EndWatch(pid_t pid, QObject *parent, std::function<void(EndWatch &)> check) : QObject(parent)
    {
        pidfd_ = openPidfd(pid);
        if (pidfd_ >= 0) {
            notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this, check] { check(*this); });
        } else {
            poll_ = new QTimer(this);
            connect(poll_, &QTimer::timeout, this, [this, check] { check(*this); });
            poll_->start(EndPollMilliseconds);
        }
    }
    ~EndWatch() override
    {
        delete notifier_; // before the descriptor it watches
        closeIfOpen(pidfd_);
    }

    // The child has been reaped: nothing more to watch for.
    void stop()
    {
        if (notifier_)
            notifier_->setEnabled(false);
        if (poll_)
            poll_->stop();
        closeIfOpen(pidfd_);
    }

private:
    int pidfd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *poll_ = nullptr;
};

namespace {

// Reaps a killed child when it ends, so that neither a zombie stays nor anyone waits.
void reapLater(pid_t pid)
{
    if (waitpid(pid, nullptr, WNOHANG) != 0)
        return;
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: the program is ending, and SIGKILL is quick.
        waitpid(pid, nullptr, 0);
        return;
    }
    new EndWatch(pid, QCoreApplication::instance(), [pid](EndWatch &watch) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            watch.stop();
            watch.deleteLater();
        }
    });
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
    delete endWatch_;
    closeIfOpen(output_);
    closeIfOpen(errors_);
    if (running()) {
        ::kill(pid_, SIGKILL);
        reapLater(pid_);
    }
}

bool HelperProcess::start(const QString &program, const QStringList &arguments, int input, int *error)
{
    Spawned child;
    if (!spawnChild(program, arguments, input, &child, error))
        return false;
    adopt(child);
    return true;
}

bool HelperProcess::spawnChild(const QString &program, const QStringList &arguments, int input, Spawned *child,
                               int *error)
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
    *child = {pid, output[0], errors[0]};
    return true;
}

void HelperProcess::adopt(const Spawned &child)
{
    pid_ = child.pid;
    output_ = child.output;
    errors_ = child.errors;
    // Read as it comes, so that a talkative child never fills the pipe.
    reportNotifier_ = new QSocketNotifier(errors_, QSocketNotifier::Read, this);
    connect(reportNotifier_, &QSocketNotifier::activated, this, &HelperProcess::readReport);
    endWatch_ = new EndWatch(pid_, this, [this](EndWatch &) { reap(); });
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
    endWatch_->stop();
    readReport(); // whatever it said last
    emit ended();
}

} // namespace decoder
