#include "isolation.h"

#include "lockdownerror.h"
#include "resourcelimit.h"
#include "procfiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decodehelper {

namespace {

// The user a game run as root decodes as.
constexpr uid_t Nobody = 65534;

// Threads of processes that belong to 'user', as RLIMIT_NPROC counts them outside a namespace.
int threadsOf(uid_t user)
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        struct stat info{};
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        const long long threads = fieldOf(readFile((folder + "/status").c_str()), "Threads:");
        count += threads > 0 ? int(std::min(threads, 1LL << 20)) : 1;
    }
    closedir(proc);
    return count;
}

} // namespace

bool followParent(pid_t parent)
{
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail("親プロセスとの終了連動を設定できません", errno);
    // The parent may have died before the line above: then the helper now belongs to another.
    return parent > 1 && getppid() == parent;
}

Isolation isolate(bool tryNamespaces)
{
    // The kernel's out-of-memory killer picks this process before any of the player's.
    writeFile("/proc/self/oom_score_adj", "1000");

    // The kernel never applies RLIMIT_NPROC to root, namespace or not: a game run as root
    // decodes as nobody instead.
    const bool root = geteuid() == 0 || getuid() == 0;
    if (root) {
        const pid_t parent = getppid();
        if (setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
            || setresuid(Nobody, Nobody, Nobody) != 0)
            fail("root の権限を捨てられません", errno);
        // A new user id clears the parent-death signal.
        if (!followParent(parent))
            _exit(0);
        // ... and makes the process undumpable, which leaves its own /proc files to root; it
        // needs them for its namespace, and is made undumpable again after.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    }

    Isolation isolation;
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (tryNamespaces && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!writeFile("/proc/self/setgroups", "deny")
            || !writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")
            || !writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1"))
            fail("ユーザー名前空間にユーザーを対応づけられません", errno);
        isolation.ownNamespaces = true;
        // Inside its own user namespace RLIMIT_NPROC counts this process's threads alone.
        isolation.threadLimit = MaximumThreads;
    } else {
        // User namespaces not allowed: RLIMIT_NPROC counts every thread of the user, so the
        // helper may add MaximumThreads to those running now.
        isolation.threadLimit = threadsOf(getuid()) + MaximumThreads;
    }
    if (root)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    limit(RLIMIT_NPROC, rlim_t(isolation.threadLimit), rlim_t(isolation.threadLimit), "スレッド数");
    return isolation;
}

} // namespace decodehelper
