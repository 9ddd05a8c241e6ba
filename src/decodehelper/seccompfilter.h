#pragma once

#include <seccomp.h>

namespace decodehelper {

// The system calls a locked-down helper may make, and how each one not allowed is answered;
// everything not named ends the process. Throws LockDownError when a rule cannot be added.
void addRules(scmp_filter_ctx filter);

} // namespace decodehelper
