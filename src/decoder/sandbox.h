#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

// The decoding helper's lock-down, in two steps: isolate() first thing in main, while the
// process has one thread; lockDown() after every library it needs is loaded and before the
// first byte of the picture is read.
namespace decoder::sandbox {

// Threads the helper may have in all, its main thread included.
inline constexpr int MaximumThreads = 64;

// A lock-down that could not be completed: nothing may be decoded.
class LockDownError : public std::runtime_error
{
public:
    LockDownError(const std::string &what, bool noSeccomp = false)
        : std::runtime_error(what), noSeccomp_(noSeccomp) {}
    // The kernel has no system-call filter at all.
    bool noSeccomp() const { return noSeccomp_; }

private:
    bool noSeccomp_;
};

// What isolate() could set up; the rest depends on what the system allows.
struct Isolation
{
    // A user and mount namespace of its own: the thread limit counts the helper alone, and
    // lockDown() can give it an empty root.
    bool ownNamespaces = false;
    // Where there are no namespaces, the thread limit is the user's running threads plus
    // MaximumThreads (RLIMIT_NPROC counts per user there).
    int threadLimit = MaximumThreads;
};

// Dies with 'parent' (SIGKILL), and returns false at once when 'parent' is already gone;
// then its own namespaces where the system allows them, with the thread limit in force, and
// the kernel's out-of-memory killer told to pick the helper first ('tryNamespaces' false
// takes the way of a system without user namespaces). Throws LockDownError.
bool followParent(pid_t parent);
Isolation isolate(bool tryNamespaces = true);

// The bytes the helper may take for decoding: about 80 % of what the machine has free
// ('meminfo' as /proc/meminfo puts it: MemAvailable plus SwapFree, less a margin), and no more
// than fits between what the process already maps ('inUse') and 'ceiling', its whole address
// space. 'ceiling' less 'inUse' when 'meminfo' says nothing usable.
std::uint64_t decodingRoom(std::string_view meminfo, std::uint64_t inUse, std::uint64_t ceiling);
// Whether lockDown() limits the address space; AddressSanitizer's builds cannot, as its
// shadow memory reserves terabytes of it.
bool addressSpaceLimited();
// Bytes of address space this process has mapped now (VmSize), 0 when unknown.
std::uint64_t addressSpaceInUse();
// /proc/meminfo as text; empty when it cannot be read.
std::string readMemInfo();

struct Limits
{
    std::uint64_t addressSpaceBytes;
    int cpuSeconds;
};

// Closes every descriptor but standard input, output, error and 'keep' (-1 for none).
void closeOtherDescriptors(int keep);

// From here on the process reads what it already holds, allocates memory, writes to its
// standard output and exits; everything else is refused or ends it, and (with its own
// namespaces) no path leads anywhere. Applies to every thread. Throws LockDownError when any
// step fails, the system-call filter included: the caller must then decode nothing.
void lockDown(const Limits &limits, const Isolation &isolation);

} // namespace decoder::sandbox
