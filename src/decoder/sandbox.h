#pragma once

#include <cstdint>

// The decoding helper's lock-down: applied once, after every library it needs is loaded and
// before the first byte of the picture is read.
namespace decoder::sandbox {

struct Limits
{
    std::uint64_t addressSpaceBytes;
    int cpuSeconds;
};

enum class Outcome {
    Filtered,  // the system-call filter is in force
    NoSeccomp, // the kernel has none: limits only
};

// Closes every descriptor but standard input, output, error and 'keep' (-1 for none).
void closeOtherDescriptors(int keep);

// From here on the process reads what it already holds, allocates memory, writes to its
// standard output and exits; everything else is refused or ends it. Applies to every thread.
// Throws std::runtime_error when a step fails for another reason than a kernel without seccomp.
Outcome lockDown(const Limits &limits);

} // namespace decoder::sandbox
