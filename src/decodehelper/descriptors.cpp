#include "descriptors.h"

#include <algorithm>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace decodehelper {

namespace {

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

} // namespace decodehelper
