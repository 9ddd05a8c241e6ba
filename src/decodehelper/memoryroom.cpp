#include "memoryroom.h"

#include "procfiles.h"
#include "platform/sanitizer.h"

#include <algorithm>

namespace decodehelper {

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

} // namespace decodehelper
