// luminata-decode: turns one picture into screen-sized pixels in a locked-down process.
// Started by the game as "luminata-decode GAME-PID [--kind=N]" with a socket as standard input and pipes
// as standard output and error, and no environment; reads a request and the picture's open
// descriptor, locks itself down, decodes, replies, exits.
#include "decode.h"
#include "descriptors.h"
#include "hooks.h"
#include "isolation.h"
#include "lockdown.h"
#include "lockdownerror.h"
#include "memoryroom.h"
#include "modules.h"
#include "qtreaders.h"
#include "threads.h"

#include "decodeprotocol/protocol.h"
#include "decodeprotocol/transport.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

using namespace decodehelper;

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

// Exits without running destructors or atexit handlers: there is nothing to tidy, and a leak
// checker at exit would need calls the filter refuses.
[[noreturn]] void reply(const QByteArray &answer)
{
    const bool written = writeAll(answer);
    hooks::afterReply();
    _exit(written ? 0 : 4);
}

// The details go to the game on standard error; the reply says that nothing was decoded.
[[noreturn]] void refuse(const LockDownError &error)
{
    say(error.what());
    reply(decodeprotocol::encodeRefusal(error.noSeccomp() ? decodeprotocol::Reason::NoSeccomp
                                                           : decodeprotocol::Reason::LockDownFailed));
}

pid_t gameNamed(int argc, char **argv)
{
    if (argc < 2)
        return -1;
    const std::string_view text(argv[1]);
    pid_t pid = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc() && end == text.data() + text.size() ? pid : -1;
}

// The format the game says the picture is, when it says; Unknown takes every decoder in.
decodeprotocol::Kind kindNamed(int argc, char **argv)
{
    return argc >= 3 ? decodeprotocol::kindFromOption(argv[2]) : decodeprotocol::Kind::Unknown;
}

// The folder the helper's modules sit in: its own. Empty where it cannot be told, and then
// no module loads.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path)
        return {};
    std::string self(path, size_t(length));
    self.erase(std::min(self.rfind('/'), self.size()));
    return self;
}

} // namespace

int main(int argc, char **argv)
{
    // 1. With the game, or not at all: a helper whose game is gone has nobody to answer.
    try {
        if (!followParent(gameNamed(argc, argv)))
            return 0;
    } catch (const LockDownError &error) {
        say(error.what());
        return 3;
    }
    hooks::choose(argc, argv);

    // 2. The decoder modules: the picture's format's alone where the game named it. Now, while
    // the helper can still read its own folder (a game run as root decodes as nobody, who may
    // not) and has one thread.
    const decodeprotocol::Kind kind = kindNamed(argc, argv);
    std::string modulesMissing;
    loadDecoders(kind, ownFolder(), &modulesMissing);

    // 3. While the process still has one thread: its own namespaces and the thread limit.
    Isolation isolation;
    std::optional<LockDownError> isolationFailed;
    try {
        isolation = isolate(hooks::namespacesAllowed());
    } catch (const LockDownError &error) {
        isolationFailed = error;
    }

    // 4. Nothing open but what it was given; every library it will need loaded. Decoders
    // complain about every broken file on standard error; nobody reads it there.
    if (!modulesMissing.empty())
        say(modulesMissing.c_str()); // its format is refused; the game shows why
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    closeOtherDescriptors(-1);
    qtreaders::prepare(kind);

    // 5. The request, and the picture's descriptor with it.
    decodeprotocol::Request request;
    switch (decodeprotocol::receiveRequest(STDIN_FILENO, &request)) {
    case decodeprotocol::Received::Closed:
        return 0; // the game no longer needs this helper
    case decodeprotocol::Received::Broken:
        writeAll(decodeprotocol::encodeRefusal(decodeprotocol::Reason::BadRequest));
        return 0;
    case decodeprotocol::Received::Request:
        break;
    }
    if (isolationFailed)
        refuse(*isolationFailed);

    // 6. The memory it may take and the threads it keeps, measured and started before ...
    startPoolThreads();
    const std::uint64_t inUse = addressSpaceLimited() ? addressSpaceInUse() : 0;
    const std::uint64_t room = hooks::room(decodingRoom(readMemInfo(), inUse, AddressSpaceCeiling));
    closeOtherDescriptors(request.picture);
    hooks::beforeLockDown(request.picture);

    // 7. ... the lock-down, after which it can only read the picture, compute and reply.
    try {
        lockDown({inUse + room, CpuSeconds}, isolation);
    } catch (const LockDownError &error) {
        refuse(error);
    }
    hooks::afterLockDown(isolation);

    // 8. The first byte of the picture is read only now.
    Decoded decoded = decodePicture(request.picture, request.needed, hooks::decodersRoom(room));
    hooks::alterReply(decoded);
    reply(decoded.ok() ? decodeprotocol::encodeReply(decoded.picture, decoded.fullSize, decoded.kind)
                       : decodeprotocol::encodeRefusal(decoded.reason));
}
