#include "stattrap.h"

#include "lockdownerror.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

namespace decodehelper {

namespace {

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

} // namespace

void answerTrappedCalls()
{
    struct sigaction action{};
    action.sa_sigaction = answerStat;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        fail("システムコールの代わりの応答を用意できません", errno);
}

} // namespace decodehelper
