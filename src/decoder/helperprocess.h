#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;

namespace decoder {

class EndWatch;

// A child program the game starts and keeps an eye on: no environment, default signal
// handling, a descriptor of the caller's as its standard input, a pipe for its standard output
// and one for its standard error, which is kept up to LongestReport bytes. Its end reaches the
// event loop as ended(), through a pidfd where the kernel has one: nobody waits for it.
class HelperProcess : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype LongestReport = 4096;

    // A child started by spawnChild(): its process and our ends of its output pipes.
    struct Spawned
    {
        pid_t pid = -1;
        int output = -1;
        int errors = -1;
    };

    explicit HelperProcess(QObject *parent = nullptr);
    // A child still running is killed; it is reaped whenever it ends, without waiting here.
    ~HelperProcess() override;

    // Starts 'program' with 'arguments' and 'input' as its standard input. False, with the
    // system's errno in 'error', when it could not start.
    bool start(const QString &program, const QStringList &arguments, int input, int *error);
    // The same start without the watching, which needs the event loop: usable before the
    // application object exists. adopt() then watches the child as start() does.
    static bool spawnChild(const QString &program, const QStringList &arguments, int input, Spawned *child,
                           int *error);
    void adopt(const Spawned &child);

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !ended_; }
    // Our end of its standard output, non-blocking; -1 once closed.
    int output() const { return output_; }
    void closeOutput();
    // SIGKILL; ended() follows.
    void kill();
    // How it ended, as waitpid reports it; -1 until then, or when it was never seen to end.
    int exitStatus() const { return status_; }
    // What it wrote on its standard error, up to LongestReport bytes.
    const QByteArray &report() const { return report_; }

    // For tests: false takes the way of a kernel without pidfd_open for children started after.
    static void setPidfdUsed(bool used);

signals:
    // Once, from the event loop, when the child has ended and been reaped.
    void ended();

private:
    void readReport();
    void reap();

    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    int output_ = -1;
    int errors_ = -1;
    QByteArray report_;
    QSocketNotifier *reportNotifier_ = nullptr;
    EndWatch *endWatch_ = nullptr;
};

} // namespace decoder
