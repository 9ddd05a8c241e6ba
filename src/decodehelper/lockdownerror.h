#pragma once

#include <stdexcept>
#include <string>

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

} // namespace decodehelper
