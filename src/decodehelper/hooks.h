#pragma once

#include "decoded.h"
#include "isolation.h"

#include <cstdint>

// Points in the helper's run where a test build makes it misbehave on purpose. The shipped
// helper links nohooks.cpp, where every one does nothing; the test helper links another
// implementation, chosen by the arguments after the game's process id.
namespace decodehelper::hooks {

void choose(int argc, char **argv);
// False to take the way of a system that refuses user namespaces.
bool namespacesAllowed();
// The memory the helper believes it has: the lock-down's ceiling is set from it.
std::uint64_t room(std::uint64_t measured);
// The memory the decoders are told they have, within that ceiling.
std::uint64_t decodersRoom(std::uint64_t room);
void beforeLockDown(int picture);
// What the helper really got: a system may refuse it namespaces that it tried for.
void afterLockDown(const Isolation &isolation);
void alterReply(Decoded &decoded);
void afterReply();

} // namespace decodehelper::hooks
