#pragma once

#include <sys/resource.h>

namespace decodehelper {

// Sets the soft and hard limit of 'resource' at once; LockDownError, naming 'name', when the
// kernel refuses.
void limit(int resource, rlim_t soft, rlim_t hard, const char *name);

} // namespace decodehelper
