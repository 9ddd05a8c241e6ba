#include "seccompfilter.h"

#include "lockdownerror.h"
#include "platform/sanitizer.h"

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace decodehelper {

namespace {

// One rule; a rule that cannot be added is a filter that cannot be trusted.
void add(scmp_filter_ctx filter, std::uint32_t action, int call, unsigned count = 0,
         scmp_arg_cmp condition = {})
{
    // libseccomp names a call this processor lacks (aarch64's open) with a negative number and
    // accepts a rule for it without a word: such a rule would filter nothing.
    if (call < 0)
        throw LockDownError("システムコール " + std::to_string(call) + " はこのプロセッサーにありません");
    const int result = count ? seccomp_rule_add(filter, action, call, 1, condition)
                             : seccomp_rule_add(filter, action, call, 0);
    if (result != 0)
        fail("システムコール " + std::to_string(call) + " をフィルターに加えられません", -result);
}

} // namespace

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
    // AddressSanitizer's runtime probes memory through a pipe it writes to (GCC 16's sets the
    // pipe's flags with fcntl) and names its mappings; only its test builds allow that.
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(pipe2), SCMP_SYS(fcntl), SCMP_SYS(prctl),
                     SCMP_SYS(sigaltstack)})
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
    for (int call : {SCMP_SYS(openat), SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlinkat),
#if defined(__x86_64__) // the older calls by path; aarch64 has the *at forms alone
                     SCMP_SYS(open), SCMP_SYS(access), SCMP_SYS(readlink),
#endif
                    })
        add(filter, nothingThere, call);
}

} // namespace decodehelper
