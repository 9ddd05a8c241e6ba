// The test helper's hooks: ways to make it misbehave on purpose, chosen by the arguments after
// the game's process id ("luminata-decode-testhooks PID open"). An attempt named
// "thread:NAME" is made from a thread the helper starts after the lock-down; "no-namespaces"
// beside it takes the way of a system that refuses user namespaces. Exit code 42 means the
// sandbox refused the attempt, 99 that the attempt got through.

#include "decodehelper/hooks.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <csignal>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace decodehelper::hooks {

namespace {

constexpr int Refused = 42;
constexpr int GotThrough = 99;
constexpr int StrayDescriptor = 98;
constexpr int TellsApart = 97;
constexpr int AnsweredWrong = 96;
// An attempt meant for a helper in namespaces of its own, where the system refused them: the
// test says so rather than judge it by the other rules.
constexpr int NoNamespaces = 44;

const char *const Attempts[] = {"open", "stat", "socket", "exec", "fork", "clone-process", "threads", "futex-pi"};

// Whether the helper really has namespaces of its own (known once it is locked down).
bool &ownNamespaces()
{
    static bool own = false;
    return own;
}

// The attempt or misbehaviour asked for; "no-namespaces" may come beside it.
std::string &chosen()
{
    static std::string name;
    return name;
}

// The picture's descriptor, and what fstat said of it before the lock-down.
struct Picture
{
    int descriptor = -1;
    struct stat seen{};
};

Picture &picture()
{
    static Picture given;
    return given;
}

bool &withoutNamespaces()
{
    static bool without = false;
    return without;
}

bool is(const char *name)
{
    return std::strcmp(name, "no-namespaces") == 0 ? withoutNamespaces() : chosen() == name;
}

// A filter of our own that makes the kernel look as if it had no seccomp: the seccomp() call
// answers ENOSYS and prctl(PR_SET_SECCOMP) EINVAL; everything else passes.
void hideSeccomp()
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(StrayDescriptor - 1);
}

// As many threads as it can, up to 1,000, each with a small stack so that memory is not what
// stops them: refused when the kernel says no (EAGAIN) before 64. Without namespaces (asked
// for, or refused by the system) the limit counts every thread of the helper's user, whose
// other processes come and go (other helpers of a test run in parallel): there it need only
// hold before 1,000.
int manyThreads()
{
    static int never = 0; // the threads wait on it until the process ends
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 64 * 1024);
    int started = 0;
    int error = 0;
    for (; started < 1000; ++started) {
        pthread_t thread;
        error = pthread_create(&thread, &small, [](void *) -> void * {
            for (;;)
                syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        }, nullptr);
        if (error != 0)
            break;
    }
    return error == EAGAIN && (started < 64 || !ownNamespaces()) ? Refused : GotThrough;
}

// The trapped stat calls answered, through the raw call so that the C library cannot choose
// another: the picture's own descriptor by an empty path and by none (kernels from 6.11 on
// read that as the descriptor too), any path as if nothing were there, even relative to the
// picture's folder and where the file exists (without namespaces the real root is in view).
// 43 when every answer was right, 96 when one was wrong, 99 when a path was found.
int statAnswers()
{
    const Picture &given = picture();
    const auto same = [&given](const struct stat &info) {
        return info.st_dev == given.seen.st_dev && info.st_ino == given.seen.st_ino
               && info.st_size == given.seen.st_size && info.st_mode == given.seen.st_mode;
    };
    for (const char *path : {"", static_cast<const char *>(nullptr)}) {
        struct stat info{};
        if (syscall(SYS_newfstatat, given.descriptor, path, &info, AT_EMPTY_PATH) != 0 || !same(info))
            return AnsweredWrong;
    }
    const std::pair<int, const char *> paths[] = {{AT_FDCWD, "/etc/passwd"}, {AT_FDCWD, "/"},
                                                  {given.descriptor, "x"}, {AT_FDCWD, "."}};
    for (const auto &[folder, path] : paths) {
        struct stat info{};
        for (int flags : {AT_EMPTY_PATH, 0}) {
            errno = 0;
            if (syscall(SYS_newfstatat, folder, path, &info, flags) == 0)
                return GotThrough;
            if (errno != ENOENT)
                return AnsweredWrong;
        }
    }
    // And the C library's own fstat, whichever call it makes.
    struct stat info{};
    return fstat(given.descriptor, &info) == 0 && same(info) ? Refused + 1 : AnsweredWrong;
}

int attempt(const std::string &name)
{
    if (name == "stat-answers")
        return statAnswers();
    if (name == "open")
        return open("/etc/hostname", O_RDONLY) >= 0 ? GotThrough : Refused;
    if (name == "stat") {
        // By path, with and without the flag that lets an open descriptor's size through, of a
        // file anyone may read, one nobody but root may, one that is not there and a process:
        // each must find nothing, with the same answer, so that none is told from another.
        int answer = 0;
        for (const char *path : {"/etc/passwd", "/etc/shadow", "/luminata-nothing-here", "/proc/1"}) {
            struct stat info{};
            struct statx extended{};
            for (int flags : {AT_EMPTY_PATH, 0}) {
                if (fstatat(AT_FDCWD, path, &info, flags) == 0)
                    return GotThrough;
                if (answer && errno != answer)
                    return TellsApart;
                answer = errno;
                // statx() may be refused outright (ENOSYS) or answer as fstatat() did.
                if (statx(AT_FDCWD, path, flags, STATX_SIZE, &extended) == 0)
                    return GotThrough;
                if (errno != ENOSYS && errno != answer)
                    return TellsApart;
            }
        }
        return Refused;
    }
    if (name == "socket")
        return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? GotThrough : Refused;
    if (name == "exec") {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        execv("/bin/true", argv);
        return Refused;
    }
    if (name == "fork") {
#if defined(SYS_fork)
        return syscall(SYS_fork) >= 0 ? GotThrough : Refused;
#else // aarch64 has no fork call: the C library's fork() is a clone of its own flags
        return fork() >= 0 ? GotThrough : Refused;
#endif
    }
    if (name == "clone-process") // a clone without CLONE_THREAD is a new process
        return syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0) >= 0 ? GotThrough : Refused;
    if (name == "threads")
        return manyThreads();
    if (name == "futex-pi") { // a priority-inheritance lock, uncontended: the kernel would grant it
        static std::uint32_t word = 0;
        return syscall(SYS_futex, &word, FUTEX_LOCK_PI_PRIVATE, 0, nullptr, nullptr, 0) == 0 ? GotThrough : Refused;
    }
    return -1;
}

} // namespace

void choose(int argc, char **argv)
{
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "no-namespaces") == 0)
            withoutNamespaces() = true;
        else if (std::strncmp(argv[i], "--kind=", 7) == 0)
            continue; // the game's, for the helper itself
        else
            chosen() = argv[i];
    }
}

// The memory the helper believes it has, for the hook that pretends to be short of it.
std::uint64_t room(std::uint64_t measured)
{
    return is("little-memory") || is("tight-memory") ? std::uint64_t(32) << 20 : measured;
}

// Exactly 0, 1, 2 and the picture may be open when the lock-down starts.
void beforeLockDown(int descriptor)
{
    picture().descriptor = descriptor;
    if (syscall(SYS_fstat, descriptor, &picture().seen) != 0)
        _exit(AnsweredWrong);
    if (is("descriptors")) {
        for (int fd = 0; fd < 4096; ++fd) {
            const bool open = fcntl(fd, F_GETFD) != -1;
            const bool expected = fd <= 2 || fd == descriptor;
            if (open != expected)
                _exit(StrayDescriptor);
        }
        _exit(Refused + 1); // 43 says all was well
    }
    if (is("environment")) // nothing of the game's environment, and no terminal to read
        _exit(environ[0] == nullptr && !isatty(STDIN_FILENO) && !isatty(STDERR_FILENO) ? Refused + 1 : GotThrough);
    if (is("no-seccomp"))
        hideSeccomp();
}

// Claims a decoded picture's reply makes that the file does not bear out.
void alterReply(Decoded &decoded)
{
    if (chosen().rfind("refuse:", 0) == 0) // the reason named, whatever the file is
        decoded = Decoded::refused(Reason(std::stoul(chosen().substr(7))));
    if (is("claim-heic")) // whatever the file is
        decoded.kind = Kind::Heic;
    if (is("claim-wide")) // a full size of other proportions than the picture sent
        decoded.fullSize = QSize(decoded.fullSize.width() * 3, decoded.fullSize.height());
}

// Ends badly after a complete, valid reply.
void afterReply()
{
    if (is("reply-then-crash"))
        *static_cast<volatile int *>(nullptr) = 1;
    if (is("reply-then-exit-3"))
        _exit(3);
    if (is("reply-then-linger")) { // closes its output, then ends well, but 100 ms later
        close(STDOUT_FILENO);
        timespec start{};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        do
            clock_gettime(CLOCK_MONOTONIC, &now);
        while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < 100);
        _exit(0);
    }
}

void afterLockDown(const Isolation &isolation)
{
    const std::string &name = chosen();
    ownNamespaces() = isolation.ownNamespaces;
    const std::string tried = name.rfind("thread:", 0) == 0 ? name.substr(7) : name;
    const bool isAttempt = std::find(std::begin(Attempts), std::end(Attempts), tried) != std::end(Attempts);
    if (isAttempt && !withoutNamespaces() && !isolation.ownNamespaces)
        _exit(NoNamespaces);
    if (name.rfind("thread:", 0) == 0) {
        int result = -1;
        std::thread([&result, &name] { result = attempt(name.substr(7)); }).join();
        _exit(result);
    }
    if (const int result = attempt(name); result >= 0)
        _exit(result);
    if (is("crash"))
        *static_cast<volatile int *>(nullptr) = 1;
    if (is("garbage")) {
        const char junk[] = "LMDR\x02\0\0\0\0\0\0\0 lots of nonsense";
        (void)!write(STDOUT_FILENO, junk, sizeof junk);
        _exit(0);
    }
}

bool namespacesAllowed()
{
    return !withoutNamespaces();
}

// "tight-memory": the decoders believe they have plenty, and find the ceiling when they
// allocate, as they would on a machine whose memory others took meanwhile.
std::uint64_t decodersRoom(std::uint64_t room)
{
    return is("tight-memory") ? std::uint64_t(1) << 40 : room;
}

} // namespace decodehelper::hooks
