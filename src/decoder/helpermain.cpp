// luminata-decode: turns one picture into screen-sized pixels in a locked-down process.
// Started by the game with a socket as standard input and a pipe as standard output; reads a
// request and the picture's open descriptor, locks itself down, decodes, replies, exits.
#include "decodeprotocol.h"
#include "phoneformats.h"
#include "sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <latch>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef LUMINATA_DECODE_TEST_HOOKS
#include "testhooks.h"
#endif

namespace {

// Files of the formats read whole into memory are refused past this; a 200-megapixel HEIF or
// JPEG XL is far smaller.
constexpr qint64 LargestWholeFile = 1LL << 30;

// A 200-megapixel picture at 16 bits a channel, the largest the game accepts, takes 1.6 GB
// decoded; Qt's own default of 128 MB would refuse ordinary photos from editing programs.
constexpr int AllocationLimitMiB = 1600;
// Room for that picture, one working copy of it, and the libraries.
constexpr std::uint64_t AddressSpaceBytes = 4ULL << 30;
// The game gives up after 20 s of waiting, and the pool threads can spend more processor time
// than that in 20 s; this only catches a helper the game has lost track of.
constexpr int CpuSeconds = 40;

void say(const char *text)
{
    std::fprintf(stderr, "luminata-decode: %s\n", text);
}

// Loads every image plugin now: after the lock-down no library can be opened.
void loadImagePlugins()
{
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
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

decoder::Status refusalFor(const platform::LoadedPicture &decoded)
{
    switch (decoded.problem) {
    case platform::LoadedPicture::Problem::TooSmall:
        return decoder::Status::TooSmall;
    case platform::LoadedPicture::Problem::TooLarge:
        return decoder::Status::TooLarge;
    default:
        return decoder::Status::NotAPicture;
    }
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

// Reads 'count' bytes from 'offset'; fewer at the end of the file, none on an error.
QByteArray readAt(int fd, qint64 offset, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const ssize_t part = pread(fd, bytes.data() + got, size_t(count - got), off_t(offset + got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            return QByteArray();
        if (part == 0)
            break;
        got += part;
    }
    bytes.resize(got);
    return bytes;
}

platform::LoadedPicture decode(int picture, QSize needed)
{
    namespace phone = decoder::phoneformats;
    const phone::Format format = phone::recognise(readAt(picture, 0, phone::HeadSize));
    if (format != phone::Format::Other) {
        struct stat info{};
        if (fstat(picture, &info) != 0 || info.st_size > LargestWholeFile)
            return {QImage(), QStringLiteral("too large"), platform::LoadedPicture::Problem::TooLarge};
        return phone::decode(format, readAt(picture, 0, info.st_size), needed);
    }
    QFile file;
    if (!file.open(picture, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {QImage(), QStringLiteral("unreadable")};
    return platform::PictureLoader::load(&file, needed);
}

[[noreturn]] void lockDownDecodeAndReply(int picture, QSize needed)
{
    decoder::sandbox::closeOtherDescriptors(picture);
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::beforeLockDown(picture);
#endif
    try {
        if (decoder::sandbox::lockDown({AddressSpaceBytes, CpuSeconds}) == decoder::sandbox::Outcome::NoSeccomp)
            say("this kernel has no seccomp filter; decoding with resource limits only");
    } catch (const std::exception &error) {
        say(error.what());
        _exit(3);
    }
#ifdef LUMINATA_DECODE_TEST_HOOKS
    testhooks::afterLockDown();
#endif

    const platform::LoadedPicture decoded = decode(picture, needed);
    // Exit without running destructors or atexit handlers: there is nothing to tidy, and a
    // leak checker at exit would need calls the filter refuses.
    _exit(writeAll(decoder::encodeReply(decoded, refusalFor(decoded))) ? 0 : 4);
}

} // namespace

int main()
{
    // Decoders complain about every broken file on standard error; nobody reads it there.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    decoder::sandbox::closeOtherDescriptors(-1);
    QImageReader::setAllocationLimit(AllocationLimitMiB);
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
    startPoolThreads();
    lockDownDecodeAndReply(picture, needed);
}
