#include "sandbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <sched.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUMINATA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMINATA_UNDER_ASAN 1
#endif
#endif

namespace decoder::sandbox {

namespace {

// The user a game run as root decodes as.
constexpr uid_t Nobody = 65534;

[[noreturn]] void fail(const std::string &step, int error)
{
    throw LockDownError(step + "（エラー番号 " + std::to_string(error) + "）");
}

void limit(int resource, rlim_t soft, rlim_t hard, const char *name)
{
    const rlimit value{soft, hard};
    if (setrlimit(resource, &value) != 0)
        fail(std::string(name) + "を制限できません", errno);
}

bool writeFile(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

std::string readFile(const char *path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number after 'key' in a "Key:   1234 kB" listing; nullopt-like -1 when absent.
long long fieldOf(std::string_view text, std::string_view key)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key)
            continue;
        std::string_view rest = line.substr(key.size());
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        long long value = -1;
        const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || value < 0)
            return -1;
        return value;
    }
    return -1;
}

// Threads of processes that belong to 'user', as RLIMIT_NPROC counts them outside a namespace.
int threadsOf(uid_t user)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        struct stat info{};
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        const long long threads = fieldOf(readFile((folder + "/status").c_str()), "Threads:");
        count += threads > 0 ? int(std::min(threads, 1LL << 20)) : 1;
    }
    closedir(proc);
    return count;
}

void closeRange(unsigned first, unsigned last)
{
    if (first > last)
        return;
    if (syscall(SYS_close_range, first, last, 0) == 0)
        return;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    rlimit open{};
    getrlimit(RLIMIT_NOFILE, &open);
    const auto top = unsigned(std::min<rlim_t>(last, open.rlim_cur > 65536 ? 65536 : open.rlim_cur));
    for (unsigned fd = first; fd <= top; ++fd)
        close(int(fd));
}

// A new root that holds nothing, read-only; the old one is detached, so no path leads out.
void enterEmptyRoot()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("マウントを私有にできません", errno);
    // An empty file system over any folder that exists; only this namespace sees it.
    const char *place = nullptr;
    for (const char *candidate : {"/tmp", "/mnt", "/var", "/usr"}) {
        if (mount("luminata-empty", candidate, "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                  "size=4k,nr_inodes=1,mode=0555") == 0) {
            place = candidate;
            break;
        }
    }
    if (!place)
        fail("空のルートをマウントできません", errno);
    if (chdir(place) != 0)
        fail("空のルートに移れません", errno);
    if (syscall(SYS_pivot_root, ".", ".") == 0) {
        // The old root now lies under the new one; detach it.
        if (umount2(".", MNT_DETACH) != 0)
            fail("元のルートを外せません", errno);
    } else if (chroot(".") != 0) { // a root that is no mount point (a chroot) cannot pivot
        fail("空のルートに切り替えられません", errno);
    }
    if (chdir("/") != 0)
        fail("空のルートに移れません", errno);
}

// Whatever capabilities the namespace gave, none are left.
void dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capset, &header, none) != 0)
        fail("特権（ケーパビリティ）を捨てられません", errno);
}

// The trapped call's arguments and result, in the registers of the interrupted thread.
struct TrappedCall
{
    ucontext_t *context;
#if defined(__x86_64__)
    long argument(int i) const
    {
        static constexpr int order[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10, REG_R8, REG_R9};
        return long(context->uc_mcontext.gregs[order[i]]);
    }
    void answer(long result) const { context->uc_mcontext.gregs[REG_RAX] = result; }
#elif defined(__aarch64__)
    long argument(int i) const { return long(context->uc_mcontext.regs[i]); }
    void answer(long result) const { context->uc_mcontext.regs[0] = static_cast<unsigned long long>(result); }
#else
#error "the trapped stat calls need this processor's system-call registers"
#endif
};

// SIGSYS from the filter's trap on newfstatat(..., AT_EMPTY_PATH): an empty path is the
// descriptor's own fstat, anything else finds nothing. Runs on the thread that made the call.
void answerStat(int, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    const TrappedCall call{static_cast<ucontext_t *>(context)};
    long result = -ENOENT;
    constexpr int FromTheFilter = 1; // si_code's SYS_SECCOMP, which only the kernel's headers name
    if (info->si_code != FromTheFilter || info->si_syscall != SCMP_SYS(newfstatat)) {
        result = -ENOSYS; // no other call traps
    } else {
        // No path at all means the descriptor too, as kernels from 6.11 on read it.
        const auto *path = reinterpret_cast<const char *>(call.argument(1));
        if (!path || path[0] == '\0') {
            const long done = syscall(SYS_fstat, int(call.argument(0)), reinterpret_cast<struct stat *>(call.argument(2)));
            result = done == 0 ? 0 : -errno;
        }
    }
    call.answer(result);
    errno = savedErrno;
}

void answerTrappedCalls()
{
    struct sigaction action{};
    action.sa_sigaction = answerStat;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        fail("システムコールの代わりの応答を用意できません", errno);
}

// One rule; a rule that cannot be added is a filter that cannot be trusted.
void add(scmp_filter_ctx filter, std::uint32_t action, int call, unsigned count = 0,
         scmp_arg_cmp condition = {})
{
    const int result = count ? seccomp_rule_add(filter, action, call, 1, condition)
                             : seccomp_rule_add(filter, action, call, 0);
    if (result != 0)
        fail("システムコール " + std::to_string(call) + " をフィルターに加えられません", -result);
}

void setAttribute(scmp_filter_ctx filter, scmp_filter_attr attribute, std::uint32_t value, const char *name)
{
    const int result = seccomp_attr_set(filter, attribute, value);
    if (result != 0)
        fail(std::string("フィルターの") + name + "を設定できません", -result);
}

void addRules(scmp_filter_ctx filter)
{
    const std::uint32_t allow = SCMP_ACT_ALLOW;
    const std::uint32_t nothingThere = SCMP_ACT_ERRNO(ENOENT);

    // Reading the picture from the descriptor it came on.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(fstat)})
        add(filter, allow, call);
    // Size queries name no path, or find nothing. The C library's fstat() is newfstatat(fd, "",
    // AT_EMPTY_PATH), and the filter cannot read the path to tell that from a real one: such
    // calls trap into answerStat(), which serves an empty path by fstat and answers any other as
    // if nothing were there. Without that flag the call names a path: nothing there either.
    // This holds where the helper could not have namespaces and still sees the real root.
    add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    add(filter, nothingThere, SCMP_SYS(newfstatat), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0));
    // statx() has no short form to serve; the C library and Qt fall back to the calls above.
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(statx));

    // Memory for the decoded picture; never executable.
    for (int call : {SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)})
        add(filter, allow, call);
    add(filter, allow, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    add(filter, allow, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));

#ifdef LUMINATA_UNDER_ASAN
    // AddressSanitizer's runtime probes memory through a pipe it writes to and names its
    // mappings; only its test builds allow that.
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pipe2), SCMP_SYS(prctl), SCMP_SYS(sigaltstack)})
        add(filter, allow, call);
#else
    // The reply goes to standard output. Decoders' warnings to standard error are refused
    // quietly; any other descriptor ends the process.
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)}) {
        add(filter, allow, call, 1, SCMP_A0(SCMP_CMP_EQ, STDOUT_FILENO));
        add(filter, SCMP_ACT_ERRNO(EPERM), call, 1, SCMP_A0(SCMP_CMP_EQ, STDERR_FILENO));
    }
#endif

    // Futex operations, those that the C and C++ runtime, Qt and the decoders' thread pools use
    // alone; the priority-inheritance ones (a part of the kernel with a history of exploitable
    // bugs) end the process. Either flag may ride along: timed waits name their clock, and a
    // thread join waits on the kernel's shared word, not a private one.
    constexpr std::uint64_t FutexCommand = 0x7f; // the operation without its two flags
    for (int operation : {FUTEX_WAIT, FUTEX_WAKE, FUTEX_REQUEUE, FUTEX_CMP_REQUEUE, FUTEX_WAKE_OP,
                          FUTEX_WAIT_BITSET, FUTEX_WAKE_BITSET})
        add(filter, allow, SCMP_SYS(futex), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, FutexCommand, std::uint64_t(operation)));
    // The C and C++ runtime and Qt while decoding: the clock, the hash seed, signal return,
    // yielding, closing what is held, and ending; libtiff asks how much memory the machine has
    // (sysinfo) before it sizes a strip.
    for (int call : {SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                     SCMP_SYS(gettimeofday), SCMP_SYS(getrandom), SCMP_SYS(rt_sigreturn),
                     SCMP_SYS(rt_sigprocmask), SCMP_SYS(sched_yield), SCMP_SYS(getpid),
                     SCMP_SYS(gettid), SCMP_SYS(sysinfo), SCMP_SYS(close), SCMP_SYS(exit),
                     SCMP_SYS(exit_group)})
        add(filter, allow, call);

    // Threads, but no processes: libheif starts a libde265 worker thread for every HEVC
    // picture, and dav1d sizes its thread pool from the processor mask. clone() passes only
    // with CLONE_THREAD, and RLIMIT_NPROC caps how many; clone3() hides its flags from the
    // filter, so it answers ENOSYS and the C library falls back to clone().
    add(filter, allow, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    for (int call : {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity)})
        add(filter, allow, call);
    // Qt 6.8 scales and converts large pictures on a pool of its own that starts its threads
    // when the first such picture comes, after the lock-down; each new thread makes an eventfd
    // for its event dispatcher. An eventfd is a counter with no name: it reaches nothing.
    add(filter, allow, SCMP_SYS(eventfd2));
#ifndef LUMINATA_UNDER_ASAN // which allows every prctl already
    // dav1d names its threads; no other prctl.
    add(filter, allow, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
#endif

    // A library that looks for a file (a configuration, /proc) finds none and carries on. The
    // answer is the same for every path, so it tells nothing of what exists.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(access), SCMP_SYS(faccessat),
                     SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat)})
        add(filter, nothingThere, call);
}

void addFilter()
{
    // Everything not named ends the process: exec, fork, a clone that is no thread, socket,
    // connect, ptrace, kill, ioctl, memfd, mount, unshare, ...
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        throw LockDownError("システムコールのフィルターを作れません");
    try {
        setAttribute(filter, SCMP_FLTATR_CTL_NNP, 1, "特権昇格禁止");
        setAttribute(filter, SCMP_FLTATR_CTL_TSYNC, 1, "全スレッドへの適用"); // the pool threads too
        // A call made through another architecture's entry (int 0x80, x32) ends the process too.
        setAttribute(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS, "他アーキテクチャーへの処置");
        addRules(filter);
    } catch (...) {
        seccomp_release(filter);
        throw;
    }
    const int loaded = seccomp_load(filter);
    seccomp_release(filter);
    if (loaded == -EINVAL || loaded == -ENOSYS)
        throw LockDownError("このカーネルにはシステムコールの制限（seccomp）がありません", true);
    if (loaded != 0)
        fail("システムコールのフィルターを入れられません", -loaded);
}

} // namespace

bool followParent(pid_t parent)
{
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail("親プロセスとの終了連動を設定できません", errno);
    // The parent may have died before the line above: then the helper now belongs to another.
    return parent > 1 && getppid() == parent;
}

Isolation isolate(bool tryNamespaces)
{
    // The kernel's out-of-memory killer picks this process before any of the player's.
    writeFile("/proc/self/oom_score_adj", "1000");

    // The kernel never applies RLIMIT_NPROC to root, namespace or not: a game run as root
    // decodes as nobody instead.
    const bool root = geteuid() == 0 || getuid() == 0;
    if (root) {
        const pid_t parent = getppid();
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            fail("root の権限を捨てられません", errno);
        // A new user id clears the parent-death signal.
        if (!followParent(parent))
            _exit(0);
        // ... and makes the process undumpable, which leaves its own /proc files to root; it
        // needs them for its namespace, and is made undumpable again after.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    }

    Isolation isolation;
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (tryNamespaces && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!writeFile("/proc/self/setgroups", "deny")
            || !writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
            || !writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            fail("ユーザー名前空間にユーザーを対応づけられません", errno);
        isolation.ownNamespaces = true;
        // Inside its own user namespace RLIMIT_NPROC counts this process's threads alone.
        isolation.threadLimit = MaximumThreads;
    } else {
        // User namespaces not allowed: RLIMIT_NPROC counts every thread of the user, so the
        // helper may add MaximumThreads to those running now.
        isolation.threadLimit = threadsOf(getuid()) + MaximumThreads;
    }
    if (root)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    limit(RLIMIT_NPROC, rlim_t(isolation.threadLimit), rlim_t(isolation.threadLimit), "スレッド数");
    return isolation;
}

std::uint64_t decodingRoom(std::string_view meminfo, std::uint64_t inUse, std::uint64_t ceiling)
{
    constexpr std::uint64_t Margin = 256ULL << 20;
    const std::uint64_t left = ceiling > inUse ? ceiling - inUse : 0;
    const long long available = fieldOf(meminfo, "MemAvailable:");
    const long long swapFree = fieldOf(meminfo, "SwapFree:");
    if (available < 0)
        return left;
    // In kB; more than 2^40 kB free is no machine of today, and keeps the sums from overflowing.
    const std::uint64_t free = (std::uint64_t(std::min(available, 1LL << 40))
                                + std::uint64_t(std::clamp(swapFree, 0LL, 1LL << 40))) * 1024;
    const std::uint64_t room = free > Margin ? (free - Margin) / 5 * 4 : 0;
    return std::min(left, room);
}

bool addressSpaceLimited()
{
#ifdef LUMINATA_UNDER_ASAN
    return false;
#else
    return true;
#endif
}

std::uint64_t addressSpaceInUse()
{
    const long long size = fieldOf(readFile("/proc/self/status"), "VmSize:");
    return size > 0 ? std::uint64_t(size) * 1024 : 0;
}

std::string readMemInfo()
{
    return readFile("/proc/meminfo");
}

void closeOtherDescriptors(int keep)
{
    constexpr unsigned highest = ~0U;
    if (keep <= STDERR_FILENO) {
        closeRange(STDERR_FILENO + 1, highest);
        return;
    }
    closeRange(STDERR_FILENO + 1, unsigned(keep) - 1);
    closeRange(unsigned(keep) + 1, highest);
}

void lockDown(const Limits &limits, const Isolation &isolation)
{
    if (isolation.ownNamespaces) {
        enterEmptyRoot();
        dropCapabilities();
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("特権昇格を禁止できません", errno);
    limit(RLIMIT_CORE, 0, 0, "コアダンプ");
    limit(RLIMIT_FSIZE, 0, 0, "ファイルの大きさ");
    limit(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 2, "CPU 時間");
#ifndef LUMINATA_UNDER_ASAN
    // AddressSanitizer reserves terabytes of address space for its shadow memory; its builds
    // go without this one limit.
    limit(RLIMIT_AS, limits.addressSpaceBytes, limits.addressSpaceBytes, "アドレス空間");
#endif
    answerTrappedCalls();
    addFilter();
}

} // namespace decoder::sandbox
