#include "hooks.h"

namespace decodehelper::hooks {

void choose(int, char **) {}
bool namespacesAllowed()
{
    return true;
}
std::uint64_t room(std::uint64_t measured)
{
    return measured;
}
std::uint64_t decodersRoom(std::uint64_t room)
{
    return room;
}
void beforeLockDown(int) {}
void afterLockDown(const Isolation &) {}
void alterReply(Decoded &) {}
void afterReply() {}

} // namespace decodehelper::hooks
