#pragma once

#include "isolation.h"

#include <cstdint>

// The last step before the first byte of the picture is read, once every library the helper
// needs is loaded and every thread it keeps has started.
namespace decodehelper {

struct Limits
{
    std::uint64_t addressSpaceBytes;
    int cpuSeconds;
};

// From here on the process reads what it already holds, allocates memory, writes to its
// standard output and exits; everything else is refused or ends it, and (with its own
// namespaces) no path leads anywhere. Applies to every thread. Throws LockDownError when any
// step fails, the system-call filter included: the caller must then decode nothing.
void lockDown(const Limits &limits, const Isolation &isolation);

} // namespace decodehelper
