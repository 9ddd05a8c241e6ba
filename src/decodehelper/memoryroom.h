#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How much memory a decode may take: measured before the lock-down, enforced by it.
namespace decodehelper {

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

} // namespace decodehelper
