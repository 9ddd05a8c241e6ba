/*
 * Tests that HelperProcess starts a program with a given input descriptor and that its end arrives
 * through the event loop as one ended signal. It also checks that the exit status, the bounded
 * standard-error report and the output descriptor hold afterwards. Every case runs twice, with
 * pidfd use switched on and then off through the static setPidfdUsed. Each test sets that switch
 * back to true so later tests start from the usual way.
 */
#include "decoder/helperprocess.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using decoder::HelperProcess;

class TestHelperProcess : public QObject
{
    Q_OBJECT

private slots:
    // Gives each row once with pidfd use on and once with it off, with "pidfd: " or "no pidfd: "
    // in front of the row's name.
    void childrenEndThroughTheEventLoop_data();
    void childrenEndThroughTheEventLoop();
    void aChildKilledOnDestructionIsReaped();
    void aProgramThatIsNotThereDoesNotStart();
};

void TestHelperProcess::childrenEndThroughTheEventLoop_data()
{
    QTest::addColumn<bool>("pidfd");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("killed");
    QTest::addColumn<int>("signal"); // the signal that ends it, 0 for an exit
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("output");
    for (const bool pidfd : {true, false}) {
        const QByteArray way = pidfd ? "pidfd: " : "no pidfd: ";
        // The script reads the line the test wrote into the pipe and echoes it to its output. It
        // then counts the environment lines other than PWD, which the shell sets itself, so the
        // expected "0" means the child starts with nothing else in its environment.
        QTest::newRow(way + "its input, no environment")
            << pidfd << "read line; echo \"$line\"; env | grep -vc '^PWD='; exit 3" << false << 0 << 3
            << QByteArray() << QByteArray("asked\n0\n");
        // SIGINT, which this test ignores, is back to its default in the child.
        QTest::newRow(way + "default signals") << pidfd << "kill -INT $$; exit 0" << false << SIGINT << 0
                                               << QByteArray() << QByteArray();
        // The script writes 10000 x's and then "said" to standard error. The row expects exactly
        // LongestReport x's and no "said", so anything past the bound is dropped rather than kept
        // from the end.
        QTest::newRow(way + "standard error kept to its bound")
            << pidfd << "head -c 10000 /dev/zero | tr '\\0' x >&2; echo said >&2" << false << 0 << 0
            << QByteArray(HelperProcess::LongestReport, 'x') << QByteArray();
        // exec makes sleep the very process the test started, so kill() must end it with SIGKILL
        // rather than ending only a shell.
        QTest::newRow(way + "killed") << pidfd << "exec sleep 60" << true << SIGKILL << 0 << QByteArray() << QByteArray();
    }
}

void TestHelperProcess::childrenEndThroughTheEventLoop()
{
    QFETCH(bool, pidfd);
    QFETCH(QString, script);
    QFETCH(bool, killed);
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, output);
    // Ignoring SIGINT here is what lets the "default signals" row show that the child gets the
    // default action back. It is undone at the end of the test.
    std::signal(SIGINT, SIG_IGN);
    HelperProcess::setPidfdUsed(pidfd);
    int input[2];
    // The write end is closed right after "asked\n" is written, so the child's read gets its line
    // and then end of file.
    QCOMPARE(pipe2(input, O_CLOEXEC), 0);
    QVERIFY(write(input[1], "asked\n", 6) == 6);
    close(input[1]);
    HelperProcess child;
    QSignalSpy ended(&child, &HelperProcess::ended);
    int error = 0;
    QVERIFY2(child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, input[0], &error), strerror(error));
    // The parent's copy of the read end is closed once start() returns.
    close(input[0]);
    QVERIFY(child.running());
    if (killed)
        child.kill();
    // Nothing waits here but the event loop.
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!child.running());
    // A signal of 0 in the row means the child exited, and then code is the exit status to expect.
    if (signal) {
        QVERIFY(WIFSIGNALED(child.exitStatus()));
        QCOMPARE(WTERMSIG(child.exitStatus()), signal);
    } else {
        QVERIFY(WIFEXITED(child.exitStatus()));
        QCOMPARE(WEXITSTATUS(child.exitStatus()), code);
    }
    QCOMPARE(child.report(), report);
    QByteArray said(256, '\0');
    const ssize_t got = read(child.output(), said.data(), size_t(said.size()));
    // A failed read (-1) leaves an empty array instead of a negative size.
    said.resize(got > 0 ? got : 0);
    QCOMPARE(said, output);
    HelperProcess::setPidfdUsed(true);
    std::signal(SIGINT, SIG_DFL);
}

// Destroying a running HelperProcess must kill its child, and the event loop must then reap it.
void TestHelperProcess::aChildKilledOnDestructionIsReaped()
{
    for (const bool pidfd : {true, false}) {
        HelperProcess::setPidfdUsed(pidfd);
        pid_t pid = -1;
        {
            HelperProcess child;
            int error = 0;
            QVERIFY2(child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, STDIN_FILENO, &error), strerror(error));
            pid = child.pid();
        }
        // Killed at once, reaped by the event loop: no zombie stays behind.
        QVERIFY(QTest::qWaitFor([pid] { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }, 5000));
    }
    HelperProcess::setPidfdUsed(true);
}

void TestHelperProcess::aProgramThatIsNotThereDoesNotStart()
{
    HelperProcess child;
    int error = 0;
    // A missing program makes start() return false, with the errno from the failed exec (ENOENT)
    // in error and nothing left running.
    QVERIFY(!child.start(QStringLiteral("/nonexistent/luminata-decode"), {}, STDIN_FILENO, &error));
    QCOMPARE(error, ENOENT);
    QVERIFY(!child.running());
}

// Gives a QCoreApplication, whose event loop the signal spy and qWaitFor run.
QTEST_GUILESS_MAIN(TestHelperProcess)
#include "tst_helperprocess.moc"
