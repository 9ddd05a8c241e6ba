#pragma once

namespace decodehelper {

// The filter traps newfstatat(..., AT_EMPTY_PATH), which it cannot tell from a look-up by
// path, into a SIGSYS handler that answers it: the descriptor's own fstat for an empty path,
// nothing there for any other. Installed before the filter; throws LockDownError.
void answerTrappedCalls();

} // namespace decodehelper
