#include "scratchfolder.h"
#include "decodenow.h"
#include "badfiles.h"
#include "fixturepictures.h"
#include "platform/sanitizer.h"

#include <QImageWriter>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using decoder::DecodeFailure;
using decoder::DecodeProcess;
using picture::Reason;
using Cause = DecodeFailure::Cause;

namespace {

const QString Helper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode");
const QString MisbehavingHelper = QStringLiteral(LUMINATA_BUILD_DIR "/luminata-decode-testhooks");
const QSize Needed(284, 189);

// The test build of the helper, made to misbehave in the way 'hook' names; with
// 'withoutNamespaces', as on a system that refuses user namespaces.
struct Misbehaving : DecodeProcess
{
    explicit Misbehaving(const QByteArray &hook, bool withoutNamespaces = false)
        : DecodeProcess(MisbehavingHelper, withoutNamespaces ? QStringList{QString::fromLatin1(hook), "no-namespaces"}
                                                             : QStringList{QString::fromLatin1(hook)})
    {
    }
};

bool endedBySandbox(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
}

bool exitedWith(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Waits up to 'limit' for the child 'pid' to end; its wait status, or -1 if it still runs.
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    do {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

// Whether this machine sets a system-call filter at all: a child asks for one that allows
// everything. qemu-user, which runs arm64 programs on another processor, implements none.
bool machineFilters()
{
    const pid_t child = fork();
    if (child == 0) {
        sock_filter allowAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        sock_fprog program{1, &allowAll};
        const bool set = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                         && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        _exit(set ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && exitedWith(status, 0);
}

} // namespace

class TestDecodeProcess : public QObject
{
    Q_OBJECT

private slots:
    void decodesToTheCoveringSize_data();
    void decodesToTheCoveringSize();
    void onlyOfferedFormatsAreDecoded_data();
    void onlyOfferedFormatsAreDecoded();
    void lockDownHolds_data();
    void lockDownHolds();
    void onlyItsOwnDescriptorsAreOpen();
    void noEnvironmentAndNoTerminal();
    void withoutTheFilterNothingIsDecoded();
    void aMachineThatCannotFilterDecodesNothing();
    void trappedStatCallsAreAnswered_data();
    void trappedStatCallsAreAnswered();
    void aPictureTooLargeForTheMemoryIsRefused();
    void everyReasonReachesThePlayer_data();
    void everyReasonReachesThePlayer();
    void withoutNamespacesDecodingStillWorks();
    void theHelperDiesWithTheGame();
    void aHelperWhoseGameIsGoneEndsAtOnce();
    void misbehavingHelpersFailTheLoad_data();
    void misbehavingHelpersFailTheLoad();
    void aReplyCountsOnlyFromAHelperThatEndedWell_data();
    void aReplyCountsOnlyFromAHelperThatEndedWell();
    void aReplysClaimsAreHeldAgainstTheFile_data();
    void aReplysClaimsAreHeldAgainstTheFile();
    void aSlowPictureIsCutOffAtTheBudget();
    void cancelEndsTheHelper();
    void aPreparedHelperIsReused();
    void anEarlyHelperForOnePictureServesOnlyItsFormat_data();
    void anEarlyHelperForOnePictureServesOnlyItsFormat();
    void anEarlyHelperIsTakenByItsProgramsFirstDecode_data();
    void anEarlyHelperIsTakenByItsProgramsFirstDecode();
    void missingHelperFailsTheLoad();

private:
    QString goodPicture() { return dir_.write("good.png", fixtures::encoded(fixtures::nineColours(90, 60), "PNG")); }
    ScratchFolder dir_;
};

void TestDecodeProcess::decodesToTheCoveringSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("withoutNamespaces");
    QTest::newRow("small png, as it is") << goodPicture() << QSize(90, 60) << false;
    for (const char *format : {"WEBP", "TIFF"}) {
        const QString name = QStringLiteral("p.") + QString::fromLatin1(format).toLower();
        QTest::newRow(format) << dir_.write(name, fixtures::encoded(fixtures::nineColours(120, 90), format)) << QSize(120, 90) << false;
    }
    // libwebp scales each row as it decodes it, on its own worker thread.
    QTest::newRow("3000 x 2000 WebP") << dir_.write("large.webp", fixtures::encoded(fixtures::nineColours(3000, 2000), "WEBP"))
                                      << QSize(284, 190) << false;
    // Qt's own allocation limit (128 MB) refuses both of these in-process.
    QImage deep = fixtures::nineColours(6000, 4000).convertToFormat(QImage::Format_RGBA64);
    QImageWriter png(dir_.filePath("deep.png"), "PNG");
    png.setQuality(90); // little compression: the point is the size decoded, not on disk
    QVERIFY(png.write(deep));
    deep = QImage();
    QTest::newRow("6000 x 4000 at 16 bits a channel") << dir_.filePath("deep.png") << QSize(284, 190) << false;
    QVERIFY(fixtures::nineColours(7000, 5000).save(dir_.filePath("large.bmp"), "BMP"));
    QTest::newRow("35-megapixel bmp") << dir_.filePath("large.bmp") << QSize(284, 203) << false;
    // A strip is brought down to twice what the screen needs, not kept a strip.
    QTest::newRow("strip") << dir_.write("strip.bmp", fixtures::encoded(fixtures::nineColours(9000, 189), "BMP"))
                           << QSize(568, 189) << false;
    // The helper reads the picture's size from its descriptor: where the system refuses user
    // namespaces that goes through the lock-down's own answer to the stat call.
    QTest::newRow("strip, without namespaces") << dir_.filePath("strip.bmp") << QSize(568, 189) << true;
    QTest::newRow("WebP, without namespaces") << dir_.filePath("large.webp") << QSize(284, 190) << true;
    QTest::newRow("16-bit PNG, without namespaces") << dir_.filePath("deep.png") << QSize(284, 190) << true;
}

void TestDecodeProcess::decodesToTheCoveringSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, withoutNamespaces);
    DecodeProcess process(withoutNamespaces ? MisbehavingHelper : Helper,
                          withoutNamespaces ? QStringList{"no-namespaces"} : QStringList{});
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QCOMPARE(loaded.picture.size(), size);
    QCOMPARE(process.lastExitStatus(), 0);
    for (int k = 0; k < 9; ++k) {
        const QPoint centre(size.width() * (2 * (k % 3) + 1) / 6, size.height() * (2 * (k / 3) + 1) / 6);
        const QColor shown = loaded.picture.pixelColor(centre);
        const QColor expected = fixtures::cellColour(k);
        QVERIFY2(qAbs(shown.red() - expected.red()) < 8 && qAbs(shown.green() - expected.green()) < 8
                     && qAbs(shown.blue() - expected.blue()) < 8,
                 qPrintable(QStringLiteral("cell %1 shows %2").arg(k).arg(shown.name())));
    }
}

void TestDecodeProcess::onlyOfferedFormatsAreDecoded_data()
{
    QTest::addColumn<QString>("path");
    // Qt reads all of these, but the game offers none of them: refused before a decoder sees
    // them, whatever the name says.
    const QImage nine = fixtures::nineColours(30, 30);
    QTest::newRow("xpm named .jpg") << dir_.write("xpm.jpg", fixtures::encoded(nine, "XPM"));
    QTest::newRow("xbm named .bmp") << dir_.write("xbm.bmp", fixtures::encoded(nine, "XBM"));
    QTest::newRow("pbm named .gif") << dir_.write("pbm.gif", fixtures::encoded(nine, "PBM"));
    QTest::newRow("ico") << dir_.write("p.ico", fixtures::encoded(nine, "ICO"));
}

void TestDecodeProcess::onlyOfferedFormatsAreDecoded()
{
    QFETCH(QString, path);
    QVERIFY(QFileInfo(path).size() > 0);
    DecodeProcess process(Helper);
    const decoder::DecodeResult loaded = decodeNow(process, path, Needed);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::Refused);
    QCOMPARE(loaded.failure.reason, Reason::Unsupported);
    QCOMPARE(loaded.failure.file, path);
    QCOMPARE(process.lastExitStatus(), 0);
}

void TestDecodeProcess::lockDownHolds_data()
{
    QTest::addColumn<QByteArray>("attempt");
    const QList<QPair<const char *, QByteArray>> attempts = {
        {"open a file", "open"},
        {"stat a path", "stat"},
        {"make a socket", "socket"},
        {"start a program", "exec"},
        {"fork a process", "fork"},
        {"clone a process", "clone-process"},
        {"start 1000 threads", "threads"},
        {"take a priority-inheritance lock", "futex-pi"},
    };
    QTest::addColumn<bool>("withoutNamespaces");
    for (const bool without : {false, true}) {
        const char *where = without ? ", without namespaces" : "";
        for (const auto &[what, hook] : attempts) {
            QTest::addRow("%s%s", what, where) << hook << without;
            QTest::addRow("%s, from a thread%s", what, where) << "thread:" + hook << without;
        }
    }
}

void TestDecodeProcess::lockDownHolds()
{
    QFETCH(QByteArray, attempt);
    QFETCH(bool, withoutNamespaces);
    Misbehaving process(attempt, withoutNamespaces);
    QVERIFY(!decodeNow(process, goodPicture(), Needed).ok());
    const int status = process.lastExitStatus();
    // A row meant for a helper in namespaces of its own, on a system that refused them (a
    // chroot, a container): the rows without namespaces judge that case. CI, where namespaces
    // exist, sets LUMINATA_REQUIRE_NAMESPACES so that such a row can never pass there unjudged.
    if (!withoutNamespaces && exitedWith(status, 44)) {
        const char *why = "the system refused the helper user namespaces; the rows without them judge this attempt";
        if (qEnvironmentVariableIntValue("LUMINATA_REQUIRE_NAMESPACES") == 1)
            QFAIL(why);
        QSKIP(why);
    }
    qInfo("%s: %s", attempt.constData(),
          endedBySandbox(status) ? "ended by the filter" : qPrintable(QStringLiteral("exit %1").arg(WEXITSTATUS(status))));
    // Refused (exit 42) or ended by the filter; 99 would mean the attempt got through, 97 that
    // it told one path from another.
    QVERIFY2(exitedWith(status, 42) || endedBySandbox(status),
             qPrintable(QStringLiteral("status %1").arg(status, 0, 16)));
}

void TestDecodeProcess::onlyItsOwnDescriptorsAreOpen()
{
    QFile stray(goodPicture()); // an open file of the game's that must not reach the helper
    QVERIFY(stray.open(QIODevice::ReadOnly));
    Misbehaving process("descriptors");
    QVERIFY(!decodeNow(process, goodPicture(), Needed).ok());
    QVERIFY(exitedWith(process.lastExitStatus(), 43)); // 98: a stray descriptor
}

void TestDecodeProcess::noEnvironmentAndNoTerminal()
{
    qputenv("LUMINATA_SECRET_TOKEN", "do not pass on");
    // From inside: no variable at all, and neither standard input nor error is a terminal.
    Misbehaving inside("environment");
    QVERIFY(!decodeNow(inside, goodPicture(), Needed).ok());
    QVERIFY2(exitedWith(inside.lastExitStatus(), 43), qPrintable(QString::number(inside.lastExitStatus(), 16)));
    // From outside, on the real helper while it waits for a picture.
    DecodeProcess process(Helper);
    process.prepare();
    const QString proc = QStringLiteral("/proc/%1/").arg(process.helperProcess());
    QFile environment(proc + "environ");
    QVERIFY(environment.open(QIODevice::ReadOnly));
    QCOMPARE(environment.readAll(), QByteArray());
    const QString error = QFileInfo(proc + "fd/2").symLinkTarget();
    QVERIFY2(error.contains("pipe:"), qPrintable(error));
    // And, once it has started, the kernel's out-of-memory killer takes it before any other
    // program.
    const auto oomScore = [&proc] {
        QFile oom(proc + "oom_score_adj");
        return oom.open(QIODevice::ReadOnly) ? oom.readAll().trimmed() : QByteArray();
    };
    QVERIFY2(QTest::qWaitFor([&] { return oomScore() == "1000"; }, 5000), oomScore().constData());
    qunsetenv("LUMINATA_SECRET_TOKEN");
}

void TestDecodeProcess::withoutTheFilterNothingIsDecoded()
{
    Misbehaving process("no-seccomp");
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::Refused);
    QVERIFY2(loaded.failure.reason == Reason::NoSeccomp || loaded.failure.reason == Reason::LockDownFailed,
             failureText(loaded).constData());
    // The helper's own words about the step that failed come along on one line.
    QVERIFY2(!loaded.failure.report.isEmpty() && !loaded.failure.report.contains('\n'), failureText(loaded).constData());
    QCOMPARE(process.lastExitStatus(), 0);
}

// The real helper, on a machine that cannot filter (not one made to look so): it refuses, and
// says why. LUMINATA_EXPECT_NO_FILTER=1 (the arm64 check under qemu-user) makes sure that this
// is the case judged, and not a decode that happened to pass.
void TestDecodeProcess::aMachineThatCannotFilterDecodesNothing()
{
    const bool filters = machineFilters();
    if (qEnvironmentVariableIntValue("LUMINATA_EXPECT_NO_FILTER") == 1)
        QVERIFY2(!filters, "a filter was set where none was expected");
    DecodeProcess process(Helper);
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    qInfo("this machine %s system calls", filters ? "filters" : "cannot filter");
    if (filters) {
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
        return;
    }
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::Refused);
    QVERIFY2(loaded.failure.reason == Reason::NoSeccomp, failureText(loaded).constData());
    QCOMPARE(process.lastExitStatus(), 0);
}

void TestDecodeProcess::trappedStatCallsAreAnswered_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<bool>("withoutNamespaces");
    for (const bool without : {false, true}) {
        const char *where = without ? ", without namespaces" : "";
        QTest::addRow("on the main thread%s", where) << QByteArray("stat-answers") << without;
        QTest::addRow("from a thread%s", where) << QByteArray("thread:stat-answers") << without;
    }
}

// The filter traps every stat by path that may be the descriptor's own; the signal handler
// reads the call's registers and writes its answer into them, in each processor's way.
void TestDecodeProcess::trappedStatCallsAreAnswered()
{
    QFETCH(QByteArray, hook);
    QFETCH(bool, withoutNamespaces);
    Misbehaving process(hook, withoutNamespaces);
    QVERIFY(!decodeNow(process, goodPicture(), Needed).ok());
    const int status = process.lastExitStatus();
    // 43: every answer right; 96: one wrong; 99: a path was found; SIGSYS: the trap failed.
    QVERIFY2(exitedWith(status, 43), qPrintable(QStringLiteral("status %1").arg(status, 0, 16)));
}

void TestDecodeProcess::aPictureTooLargeForTheMemoryIsRefused()
{
    // A BMP decodes at full size: 6000 x 4000 takes 192 MB; the helper believes it has 32 MB.
    QVERIFY(fixtures::nineColours(6000, 4000).save(dir_.filePath("big.bmp"), "BMP"));
    Misbehaving process("little-memory");
    const decoder::DecodeResult loaded = decodeNow(process, dir_.filePath("big.bmp"), Needed);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::Refused);
    QCOMPARE(loaded.failure.reason, Reason::NoRoom);
    QCOMPARE(process.lastExitStatus(), 0);
}

void TestDecodeProcess::everyReasonReachesThePlayer_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<Reason>("reason");
    const QString good = goodPicture();
    // Every reason the helper can give comes through as itself (tst_words has their words).
    const std::pair<Reason, const char *> reasons[] = {
        {Reason::NotAPicture, "not a picture"},
        {Reason::TooSmall, "too small"},
        {Reason::TooLarge, "too large"},
        {Reason::BadRequest, "bad request"},
        {Reason::Unsupported, "unsupported"},
        {Reason::NoRoom, "no room"},
        {Reason::NoSeccomp, "no seccomp"},
        {Reason::LockDownFailed, "lock-down failed"},
    };
    static_assert(std::size(reasons) == std::size_t(Reason::Count) - 1, "a reason without its row");
    for (const auto &[reason, name] : reasons)
        QTest::newRow(name) << "refuse:" + QByteArray::number(std::uint32_t(reason)) << good << reason;
    // A JPEG XL whose pixels find no memory when they are placed (its header promised room).
    const QString png = dir_.filePath("tall.png");
    if (!QFile::exists(png))
        fixtures::nineColours(4000, 5000).save(png);
    const QString jxl = dir_.filePath("tall.jxl");
    if (!QFile::exists(jxl))
        QProcess::execute(QStringLiteral("cjxl"), {png, jxl, "-e", "1", "-q", "50"});
    QTest::newRow("JPEG XL with no room for its pixels") << QByteArray("tight-memory") << jxl << Reason::NoRoom;
}

void TestDecodeProcess::everyReasonReachesThePlayer()
{
    QFETCH(QByteArray, hook);
    QFETCH(QString, picture);
    QFETCH(Reason, reason);
#ifdef LUMINATA_UNDER_ASAN
    if (hook == "tight-memory")
        QSKIP("AddressSanitizer's builds do not limit the helper's address space");
#endif
    QVERIFY(QFile::exists(picture));
    Misbehaving process(hook);
    const decoder::DecodeResult loaded = decodeNow(process, picture, Needed);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::Refused);
    QCOMPARE(loaded.failure.reason, reason);
    QCOMPARE(loaded.failure.file, picture);
    QCOMPARE(process.lastExitStatus(), 0);
}

void TestDecodeProcess::withoutNamespacesDecodingStillWorks()
{
    // Where user namespaces are not allowed the helper keeps its filter and limits.
    Misbehaving process("no-namespaces");
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QCOMPARE(loaded.picture.size(), QSize(90, 60));
}

void TestDecodeProcess::theHelperDiesWithTheGame()
{
    // This test takes in the game's orphans, so it can see how the helper ended.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A stand-in game: a shell that starts the helper, says its process id, and waits. The
    // helper's standard input is a socket this test holds, so only the game's death can end it.
    int sockets[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0);
    int said[2];
    QCOMPARE(pipe2(said, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
    const QByteArray helper = Helper.toLocal8Bit();
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>(R"("$0" $$ <&3 3<&- & echo $!; exec sleep 60)"),
                    const_cast<char *>(helper.constData()), nullptr};
    pid_t game = -1;
    QCOMPARE(posix_spawn(&game, "/bin/sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(sockets[1]);
    close(said[1]);
    char line[32]{};
    QVERIFY(read(said[0], line, sizeof line - 1) > 0);
    close(said[0]);
    const pid_t helperPid = pid_t(QByteArray(line).trimmed().toInt());
    QVERIFY(helperPid > 0);
    // The helper is up, follows its game and waits for its picture once it has made itself the
    // out-of-memory killer's first choice, which it does right after; however slow the machine.
    const QString oom = QStringLiteral("/proc/%1/oom_score_adj").arg(helperPid);
    QVERIFY(QTest::qWaitFor([&oom] {
        QFile file(oom);
        return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1000";
    }, 120000));
    QCOMPARE(waitFor(helperPid, std::chrono::milliseconds(0)), -1);

    kill(game, SIGKILL);
    QVERIFY(waitFor(game, std::chrono::seconds(5)) != -1);
    const int status = waitFor(helperPid, std::chrono::seconds(1));
    close(sockets[0]);
    if (status == -1)
        kill(helperPid, SIGKILL), waitpid(helperPid, nullptr, 0);
    QVERIFY2(status != -1, "the helper outlived its game by more than a second");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
}

void TestDecodeProcess::aHelperWhoseGameIsGoneEndsAtOnce()
{
    // Named a parent that is not its own, it waits for no request.
    QProcess helper;
    helper.start(Helper, {QString::number(getpid() + 1)});
    QVERIFY(helper.waitForStarted());
    QVERIFY(helper.waitForFinished(2000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

void TestDecodeProcess::misbehavingHelpersFailTheLoad_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<Cause>("cause");
    // Under AddressSanitizer the crash report itself is what the filter ends.
    QTest::newRow("crash") << QByteArray("crash") << Cause::HelperSignalled;
    QTest::newRow("garbage") << QByteArray("garbage") << Cause::MalformedReply;
}

void TestDecodeProcess::misbehavingHelpersFailTheLoad()
{
    QFETCH(QByteArray, hook);
    QFETCH(Cause, cause);
    {
        Misbehaving process(hook);
        const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.failure.cause, cause);
        // Its own crash, not the game's kill at the end of the budget.
        if (cause == Cause::HelperSignalled)
            QVERIFY2(loaded.failure.number != SIGKILL && loaded.failure.number != SIGXCPU, failureText(loaded).constData());
        if (cause == Cause::MalformedReply)
            QVERIFY(loaded.failure.fault.what != decodeprotocol::ReplyFault::What::None);
    }
    DecodeProcess process(MisbehavingHelper); // the same program, left alone, decodes
    QVERIFY(decodeNow(process, goodPicture(), Needed).ok());
}

void TestDecodeProcess::aReplyCountsOnlyFromAHelperThatEndedWell_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<int>("exitCode"); // -1: ended by a signal
    // The crash ends by SIGSEGV, or under AddressSanitizer by SIGSYS: its report asks for more
    // than the filter allows.
    QTest::newRow("a valid reply, then a crash") << QByteArray("reply-then-crash") << -1;
    QTest::newRow("a valid reply, then exit 3") << QByteArray("reply-then-exit-3") << 3;
    QTest::newRow("a valid reply, then exit 0") << QByteArray("reply-then-exit-0") << 0;
    // Its end is awaited from the event loop, up to the grace after a reply.
    QTest::newRow("a valid reply, its output closed, then 100 ms to exit 0") << QByteArray("reply-then-linger") << 0;
}

void TestDecodeProcess::aReplyCountsOnlyFromAHelperThatEndedWell()
{
    QFETCH(QByteArray, hook);
    QFETCH(int, exitCode);
    Misbehaving process(hook);
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    const int status = process.lastExitStatus();
    if (exitCode == 0) {
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
        QCOMPARE(loaded.picture.size(), QSize(90, 60));
        return;
    }
    QVERIFY(exitCode < 0 ? WIFSIGNALED(status) : exitedWith(status, exitCode));
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.picture.isNull());
    if (exitCode < 0) {
        QCOMPARE(loaded.failure.cause, Cause::HelperSignalled);
        QCOMPARE(loaded.failure.number, qint64(WTERMSIG(status)));
    } else {
        QCOMPARE(loaded.failure.cause, Cause::HelperFailed);
        QCOMPARE(loaded.failure.number, qint64(exitCode));
    }
}

void TestDecodeProcess::aReplysClaimsAreHeldAgainstTheFile_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<decodeprotocol::Kind>("kind");
    QTest::addColumn<QSize>("size");
    // A stand-in helper that decodes right and then says what the file does not bear out.
    QTest::newRow("a PNG said to be a HEIC") << QByteArray("claim-heic") << Cause::KindDisagrees
                                             << decodeprotocol::Kind::Heic << QSize();
    QTest::newRow("a full size of other proportions") << QByteArray("claim-wide") << Cause::SizeDisagrees
                                                      << decodeprotocol::Kind::Unknown << QSize(270, 60);
}

void TestDecodeProcess::aReplysClaimsAreHeldAgainstTheFile()
{
    QFETCH(QByteArray, hook);
    QFETCH(Cause, cause);
    QFETCH(decodeprotocol::Kind, kind);
    QFETCH(QSize, size);
    Misbehaving process(hook);
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.picture.isNull());
    QCOMPARE(loaded.failure.cause, cause);
    QCOMPARE(loaded.failure.kind, kind);
    QCOMPARE(loaded.failure.size, size);
    QCOMPARE(process.lastExitStatus(), 0); // the helper ended well: the claims alone refused it
}

void TestDecodeProcess::aSlowPictureIsCutOffAtTheBudget()
{
    const QString slow = dir_.write("slow.jpg", fixtures::slowJpeg(2000));
    DecodeProcess process(Helper);
    process.setBudget(std::chrono::milliseconds(500));
    const decoder::DecodeResult loaded = decodeNow(process, slow, Needed);
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.failure.cause, Cause::OutOfTime);
    QCOMPARE(loaded.failure.number, qint64(500));
    QVERIFY(WIFSIGNALED(process.lastExitStatus()));
    QCOMPARE(WTERMSIG(process.lastExitStatus()), SIGKILL);
}

void TestDecodeProcess::cancelEndsTheHelper()
{
    const QString slow = dir_.write("slow.jpg", fixtures::slowJpeg(2000));
    DecodeProcess process(Helper);
    QTimer::singleShot(200, [&process] {
        QVERIFY(process.decoding());
        process.cancel();
    });
    const decoder::DecodeResult loaded = decodeNow(process, slow, Needed);
    QCOMPARE(loaded.failure.cause, Cause::Cancelled);
    QVERIFY(!process.decoding());
    QCOMPARE(WTERMSIG(process.lastExitStatus()), SIGKILL);
}

void TestDecodeProcess::aPreparedHelperIsReused()
{
    DecodeProcess process(Helper);
    process.prepare();
    process.prepare(); // one helper waits, not two
    QCOMPARE(process.lastExitStatus(), -1);
    QVERIFY(decodeNow(process, goodPicture(), Needed).ok());
    QCOMPARE(process.lastExitStatus(), 0);
    process.prepare();
    const pid_t unasked = process.helperProcess();
    QVERIFY(unasked > 0);
    process.setProgram(Helper); // a waiting helper that is never asked ends, and is reaped
    QVERIFY(QTest::qWaitFor([unasked] { return kill(unasked, 0) != 0; }, 5000));

    // A waiting helper that died before the game noticed: the request finds its socket closed,
    // a fresh helper takes it, and the picture still loads.
    process.prepare();
    const pid_t gone = process.helperProcess();
    QVERIFY(gone > 0);
    kill(gone, SIGKILL);
    siginfo_t ended{};
    QCOMPARE(waitid(P_PID, id_t(gone), &ended, WEXITED | WNOWAIT), 0); // dead, not yet reaped
    QVERIFY(decodeNow(process, goodPicture(), Needed).ok());
}

void TestDecodeProcess::anEarlyHelperIsTakenByItsProgramsFirstDecode_data()
{
    QTest::addColumn<bool>("diesFirst");
    QTest::newRow("waiting") << false;
    QTest::newRow("dead before it is taken") << true;
}

void TestDecodeProcess::anEarlyHelperIsTakenByItsProgramsFirstDecode()
{
    QFETCH(bool, diesFirst);
    QCOMPARE(DecodeProcess::earlyHelperProcess(), -1);
    DecodeProcess::startEarly(Helper);
    const pid_t early = DecodeProcess::earlyHelperProcess();
    QVERIFY(early > 0);
    DecodeProcess::startEarly(Helper); // one at a time
    QCOMPARE(DecodeProcess::earlyHelperProcess(), early);

    // Another program's decoder, or one with arguments of its own, leaves it be.
    DecodeProcess other(MisbehavingHelper, {QStringLiteral("none")});
    other.prepare();
    QVERIFY(other.helperProcess() != early);
    QCOMPARE(DecodeProcess::earlyHelperProcess(), early);

    if (diesFirst) {
        kill(early, SIGKILL);
        siginfo_t ended{};
        QCOMPARE(waitid(P_PID, id_t(early), &ended, WEXITED | WNOWAIT), 0);
    }
    DecodeProcess process(Helper);
    process.prepare();
    QCOMPARE(DecodeProcess::earlyHelperProcess(), -1);
    // Taken either way: a dead one is found out when the request fails, and replaced.
    QCOMPARE(process.helperProcess(), early);
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    QVERIFY2(loaded.ok(), failureText(loaded).constData());
    QCOMPARE(process.lastExitStatus(), 0);
    // Whichever helper decoded, the early one has been reaped: no zombie is left.
    QVERIFY(QTest::qWaitFor([early] { return waitpid(early, nullptr, WNOHANG) == -1 && errno == ECHILD; }, 5000));
}

void TestDecodeProcess::anEarlyHelperForOnePictureServesOnlyItsFormat_data()
{
    QTest::addColumn<QString>("need");
    QTest::newRow("a picture of its format") << "same";
    QTest::newRow("a picture of another format") << "other";
    QTest::newRow("the open dialog's, for any picture") << "dialog";
}

void TestDecodeProcess::anEarlyHelperForOnePictureServesOnlyItsFormat()
{
    QFETCH(QString, need);
    const QString png = goodPicture();
    QCOMPARE(DecodeProcess::earlyHelperProcess(), -1);
    DecodeProcess::startEarly(Helper, png);
    const pid_t early = DecodeProcess::earlyHelperProcess();
    QVERIFY(early > 0);
    // Told the picture's format by its first bytes, not by its name.
    const QByteArray told = decodeprotocol::kindOption(decodeprotocol::Kind::Png);
    QVERIFY(QTest::qWaitFor([early, &told] {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(early));
        return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(told);
    }, 5000 * emulationFactor()));

    DecodeProcess process(Helper);
    pid_t serving = -1;
    if (need == "dialog") {
        process.prepare();
        serving = process.helperProcess();
        QVERIFY(serving > 0);
    } else {
        const QString picture =
            need == "same" ? png : dir_.write("good.bin", fixtures::encoded(fixtures::nineColours(90, 60), "BMP"));
        decoder::DecodeResult loaded;
        bool answered = false;
        connect(&process, &DecodeProcess::finished, this, [&](const decoder::DecodeResult &answer) {
            loaded = answer;
            answered = true;
        });
        QVERIFY(process.start(picture, Needed));
        serving = process.helperProcess();
        QVERIFY(QTest::qWaitFor([&answered] { return answered; }, 60'000 * emulationFactor()));
        QVERIFY2(loaded.ok(), failureText(loaded).constData());
    }
    QCOMPARE(DecodeProcess::earlyHelperProcess(), -1);
    QCOMPARE(serving == early, need == "same");
    // Taken or ended, it has been reaped: no zombie is left.
    QVERIFY(QTest::qWaitFor([early] { return waitpid(early, nullptr, WNOHANG) == -1 && errno == ECHILD; }, 5000));
}

void TestDecodeProcess::missingHelperFailsTheLoad()
{
    DecodeProcess process(dir_.filePath("no-such-helper"));
    const decoder::DecodeResult loaded = decodeNow(process, goodPicture(), Needed);
    QVERIFY(!loaded.ok());
    // posix_spawn tells of a program that is not there, or the child's exec fails after it.
    const Cause cause = loaded.failure.cause;
    QVERIFY2(cause == Cause::HelperNotStarted || cause == Cause::HelperFailed, failureText(loaded).constData());
    if (cause == Cause::HelperNotStarted)
        QCOMPARE(loaded.failure.program, dir_.filePath("no-such-helper"));
}

QTEST_GUILESS_MAIN(TestDecodeProcess)
#include "tst_decodeprocess.moc"
