#pragma once

#include <sys/types.h>

// The helper's first steps, while it has one thread: it dies with the game, decodes as nobody
// when the game runs as root, and takes its own user and mount namespace where the system
// allows one, with the thread limit in force.
namespace decodehelper {

// Threads the helper may have in all, its main thread included.
inline constexpr int MaximumThreads = 64;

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

// Dies with 'parent' (SIGKILL), and returns false at once when 'parent' is already gone.
// Throws LockDownError.
bool followParent(pid_t parent);
// Its own namespaces where the system allows them, with the thread limit in force, and the
// kernel's out-of-memory killer told to pick the helper first ('tryNamespaces' false takes the
// way of a system without user namespaces). Throws LockDownError.
Isolation isolate(bool tryNamespaces = true);

} // namespace decodehelper
