#include "sandbox.h"

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

[[noreturn]] void fail(const std::string &step, int error)
{
    throw std::runtime_error(step + ": " + std::strerror(error));
}

void limit(int resource, rlim_t soft, rlim_t hard, const char *name)
{
    const rlimit value{soft, hard};
    if (setrlimit(resource, &value) != 0)
        fail(std::string("cannot limit ") + name, errno);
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
    const unsigned top = std::min<rlim_t>(last, open.rlim_cur > 65536 ? 65536 : open.rlim_cur);
    for (unsigned fd = first; fd <= top; ++fd)
        close(int(fd));
}

// One rule; a rule that cannot be added is a filter that cannot be trusted.
void add(scmp_filter_ctx filter, std::uint32_t action, int call, unsigned count = 0,
         scmp_arg_cmp condition = {})
{
    const int result = count ? seccomp_rule_add(filter, action, call, 1, condition)
                             : seccomp_rule_add(filter, action, call, 0);
    if (result != 0)
        fail("cannot add system call " + std::to_string(call) + " to the filter", -result);
}

void addFilter()
{
    // Everything not named below ends the process: exec, fork, a clone that is no thread,
    // socket, connect, ptrace, kill, ioctl, memfd, mount, ...
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        fail("cannot make a system-call filter", ENOMEM);
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 1);
    seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1); // the pool threads too
    // A call made through another architecture's entry (int 0x80, x32) ends the process too.
    seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    const std::uint32_t allow = SCMP_ACT_ALLOW;
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EACCES);

    // Reading the picture from the descriptor it came on.
    for (int call : {SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(lseek), SCMP_SYS(fstat)})
        add(filter, allow, call);
    // Size queries on an open descriptor only (AT_EMPTY_PATH); a path is refused.
    add(filter, allow, SCMP_SYS(newfstatat), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    add(filter, refuse, SCMP_SYS(newfstatat), 1, SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0));
    add(filter, allow, SCMP_SYS(statx), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH));
    add(filter, refuse, SCMP_SYS(statx), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0));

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

    // The C and C++ runtime and Qt while decoding: locks between the threads, the clock,
    // the hash seed, signal return, yielding, closing what is held, and ending; libtiff asks
    // how much memory the machine has (sysinfo) before it sizes a strip.
    for (int call : {SCMP_SYS(futex), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
                     SCMP_SYS(gettimeofday), SCMP_SYS(getrandom), SCMP_SYS(rt_sigreturn),
                     SCMP_SYS(rt_sigprocmask), SCMP_SYS(sched_yield), SCMP_SYS(getpid),
                     SCMP_SYS(gettid), SCMP_SYS(sysinfo), SCMP_SYS(close), SCMP_SYS(exit),
                     SCMP_SYS(exit_group)})
        add(filter, allow, call);

    // Threads, but no processes: Debian 12's libheif starts a libde265 worker thread for every
    // HEVC picture, and dav1d sizes its thread pool from the processor mask; libheif 1.15
    // lets neither be set. clone() passes only with CLONE_THREAD; clone3() hides its flags
    // from the filter, so it answers ENOSYS and the C library falls back to clone().
    add(filter, allow, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    for (int call : {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity)})
        add(filter, allow, call);
#ifndef LUMINATA_UNDER_ASAN // which allows every prctl already
    // dav1d names its threads; no other prctl.
    add(filter, allow, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
#endif

    // A library that looks for a file (a configuration, /proc) is told no and carries on.
    for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(access), SCMP_SYS(faccessat),
                     SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat)})
        add(filter, refuse, call);

    const int loaded = seccomp_load(filter);
    seccomp_release(filter);
    if (loaded == -EINVAL || loaded == -ENOSYS)
        throw std::invalid_argument("no seccomp");
    if (loaded != 0)
        fail("cannot load the system-call filter", -loaded);
}

} // namespace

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

Outcome lockDown(const Limits &limits)
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("cannot set no-new-privileges", errno);
    limit(RLIMIT_CORE, 0, 0, "core dumps");
    limit(RLIMIT_FSIZE, 0, 0, "file size");
    limit(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 2, "processor time");
#ifndef LUMINATA_UNDER_ASAN
    // AddressSanitizer reserves terabytes of address space for its shadow memory; its builds
    // go without this one limit.
    limit(RLIMIT_AS, limits.addressSpaceBytes, limits.addressSpaceBytes, "address space");
#endif
    try {
        addFilter();
    } catch (const std::invalid_argument &) {
        return Outcome::NoSeccomp;
    }
    return Outcome::Filtered;
}

} // namespace decoder::sandbox
