#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

namespace decodehelper {

// A lock-down step that could not be completed: nothing may be decoded.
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

[[noreturn]] inline void fail(const std::string &step, int error)
{
    throw LockDownError(step + "（エラー番号 " + std::to_string(error) + "）");
}

// Soft and hard limit at once, or LockDownError.
inline void limit(int resource, rlim_t soft, rlim_t hard, const char *name)
{
    const rlimit value{soft, hard};
    if (setrlimit(resource, &value) != 0)
        fail(std::string(name) + "を制限できません", errno);
}

} // namespace decodehelper
