// luminata-decode: turns one picture into screen-sized pixels in a locked-down process.
// Started by the game as "luminata-decode GAME-PID" with a socket as standard input and pipes
// as standard output and error, and no environment; reads a request and the picture's open
// descriptor, locks itself down, decodes, replies, exits.
#include "decodeprotocol.h"
#include "helperdecode.h"
#include "phoneformats.h"
#include "sandbox.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <latch>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef LUMINATA_DECODE_TEST_HOOKS
#include "testhooks.h"
#endif

namespace {

// The whole address space never grows past this: room for a 200-megapixel picture at 16 bits
// a channel (1.6 GB), one working copy of it, and the libraries.
constexpr std::uint64_t AddressSpaceCeiling = 4ULL << 30;
// The game gives up after 20 s of waiting, and the pool threads can spend more processor time
// than that in 20 s; this only catches a helper the game has lost track of.
constexpr int CpuSeconds = 40;

void say(const char *text)
{
    std::fprintf(stderr, "luminata-decode: %s\n", text);
}

// Loads the image plugins of the formats the game offers now: after the lock-down no library
// can be opened. BMP and PNG are Qt's own; the other plugins are never loaded.
void loadImagePlugins()
{
    for (const QByteArray format : {"jpeg", "gif", "tiff", "webp"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader probe(&empty, format);
        probe.canRead();
    }
}

constexpr int NoRequest = -2;

// The request and the picture's descriptor from standard input; -1 for a broken request,
// NoRequest when the game closed the connection without one.
int receiveRequest(QSize *needed)
{
    QByteArray bytes(decoder::RequestSize + 1, '\0');
    iovec part{bytes.data(), size_t(bytes.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return NoRequest; // the game no longer needs this helper
    if (got < 0)
        return -1;

    int picture = -1;
    int extra = 0;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (picture < 0)
                picture = fd;
            else
                ++extra, close(fd);
        }
    }
    bytes.resize(got);
    *needed = decoder::parseRequest(bytes);
    struct stat info{};
    const bool regular = picture >= 0 && fstat(picture, &info) == 0 && S_ISREG(info.st_mode);
    if (!needed->isValid() || extra || (message.msg_flags & MSG_CTRUNC) || !regular) {
        *needed = QSize();
        return -1;
    }
    return picture;
}

bool writeAll(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Qt scales and converts large pictures on the threads of its global pool. Start them all now
// and keep them for good, so that Qt's thread start-up (naming through /proc among it) happens
// before the lock-down, not under it.
void startPoolThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int count = std::max(1, QThread::idealThreadCount());
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(count);
    std::latch running(count);
    std::latch done(count);
    for (int i = 0; i < count; ++i) {
        pool->start([&running, &done] {
            running.arrive_and_wait(); // so that each task holds a thread of its own
            done.count_down();
        });
    }
    done.wait();
}

[[noreturn]] void reply(const platform::LoadedPicture &decoded, decoder::Status refusal)
{
    // Exit without running destructors or atexit handlers: there is nothing to tidy, and a
    // leak checker at exit would need calls the filter refuses.
    const bool written = writeAll(decoder::encodeReply(decoded, refusal));
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::afterReply();
#endif
    _exit(written ? 0 : 4);
}

[[noreturn]] void refuse(const decoder::sandbox::LockDownError &error)
{
    // The details for the game, on standard error; the reply says that nothing was decoded.
    say(error.what());
    reply({QImage(), QString::fromUtf8(error.what())},
          error.noSeccomp() ? decoder::Status::NoSeccomp : decoder::Status::LockDownFailed);
}

[[noreturn]] void lockDownDecodeAndReply(int picture, QSize needed, const decoder::sandbox::Isolation &isolation)
{
    namespace sandbox = decoder::sandbox;
    const std::uint64_t inUse = sandbox::addressSpaceLimited() ? sandbox::addressSpaceInUse() : 0;
    std::uint64_t room = sandbox::decodingRoom(sandbox::readMemInfo(), inUse, AddressSpaceCeiling);
#ifdef LUMINATA_DECODE_TEST_HOOKS
    room = testhooks::room(room);
#endif
    sandbox::closeOtherDescriptors(picture);
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::beforeLockDown(picture);
#endif
    try {
        sandbox::lockDown({inUse + room, CpuSeconds}, isolation);
    } catch (const sandbox::LockDownError &error) {
        refuse(error);
    }
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::afterLockDown();
#endif
    platform::LoadedPicture decoded = decoder::helper::decodePicture(picture, needed, room);
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::alterReply(decoded);
#endif
    reply(decoded, decoder::refusalFor(decoded.problem));
}

pid_t parentNamed(int argc, char **argv)
{
    if (argc < 2)
        return -1;
    const std::string_view text(argv[1]);
    pid_t pid = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc() && end == text.data() + text.size() ? pid : -1;
}

} // namespace

int main(int argc, char **argv)
{
    namespace sandbox = decoder::sandbox;
    // With the game, or not at all: a helper whose game is gone has nobody to answer.
    try {
        if (!sandbox::followParent(parentNamed(argc, argv)))
            return 0;
    } catch (const sandbox::LockDownError &error) {
        say(error.what());
        return 3;
    }
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::choose(argc, argv);
#endif
    // While the process still has one thread: its own namespaces and the thread limit.
    sandbox::Isolation isolation;
    std::optional<sandbox::LockDownError> isolationFailed;
    try {
        bool tryNamespaces = true;
#ifdef LUMINATA_DECODE_TEST_HOOKS
        tryNamespaces = !testhooks::is("no-namespaces");
#endif
        isolation = sandbox::isolate(tryNamespaces);
    } catch (const sandbox::LockDownError &error) {
        isolationFailed = error;
    }

    // Decoders complain about every broken file on standard error; nobody reads it there.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    sandbox::closeOtherDescriptors(-1);
    loadImagePlugins();
    decoder::phoneformats::prepare();

    QSize needed;
    const int picture = receiveRequest(&needed);
    if (picture == NoRequest)
        return 0;
    if (picture < 0) {
        writeAll(decoder::encodeReply({QImage(), QStringLiteral("bad request")}, decoder::Status::BadRequest));
        return 0;
    }
    if (isolationFailed)
        refuse(*isolationFailed);
    startPoolThreads();
    lockDownDecodeAndReply(picture, needed, isolation);
}
