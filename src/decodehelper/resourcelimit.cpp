#include "resourcelimit.h"

#include "lockdownerror.h"

#include <cerrno>
#include <string>

namespace decodehelper {

void limit(int resource, rlim_t soft, rlim_t hard, const char *name)
{
    const rlimit value{soft, hard};
    if (setrlimit(resource, &value) != 0)
        fail(std::string(name) + "を制限できません", errno);
}

} // namespace decodehelper
