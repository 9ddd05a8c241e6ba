#include "lockdown.h"

#include "lockdownerror.h"
#include "resourcelimit.h"
#include "memoryroom.h"
#include "seccompfilter.h"
#include "stattrap.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace decodehelper {

namespace {

// A new root that holds nothing, read-only; the old one is detached, so no path leads out.
void enterEmptyRoot()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("マウントを私有にできません", errno);
    // An empty file system over any folder that exists; only this namespace sees it.
    const char *place = nullptr;
    for (const char *candidate : {"/tmp", "/mnt", "/var", "/usr"}) {
        if (mount("luminata-empty", candidate, "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                  "size=4k,nr_inodes=1,mode=0555") == 0) {
            place = candidate;
            break;
        }
    }
    if (!place)
        fail("空のルートをマウントできません", errno);
    if (chdir(place) != 0)
        fail("空のルートに移れません", errno);
    if (syscall(SYS_pivot_root, ".", ".") == 0) {
        // The old root now lies under the new one; detach it.
        if (umount2(".", MNT_DETACH) != 0)
            fail("元のルートを外せません", errno);
    } else if (chroot(".") != 0) { // a root that is no mount point (a chroot) cannot pivot
        fail("空のルートに切り替えられません", errno);
    }
    if (chdir("/") != 0)
        fail("空のルートに移れません", errno);
}

// Whatever capabilities the namespace gave, none are left.
void dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capset, &header, none) != 0)
        fail("特権（ケーパビリティ）を捨てられません", errno);
}

void setAttribute(scmp_filter_ctx filter, scmp_filter_attr attribute, std::uint32_t value, const char *name)
{
    const int result = seccomp_attr_set(filter, attribute, value);
    if (result != 0)
        fail(std::string("フィルターの") + name + "を設定できません", -result);
}

void addFilter()
{
    // Everything not named ends the process: exec, fork, a clone that is no thread, socket,
    // connect, ptrace, kill, ioctl, memfd, mount, unshare, ...
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        throw LockDownError("システムコールのフィルターを作れません");
    try {
        setAttribute(filter, SCMP_FLTATR_CTL_NNP, 1, "特権昇格禁止");
        setAttribute(filter, SCMP_FLTATR_CTL_TSYNC, 1, "全スレッドへの適用"); // the pool threads too
        // A call made through another architecture's entry (int 0x80, x32) ends the process too.
        setAttribute(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS, "他アーキテクチャーへの処置");
        addRules(filter);
    } catch (...) {
        seccomp_release(filter);
        throw;
    }
    const int loaded = seccomp_load(filter);
    seccomp_release(filter);
    if (loaded == -EINVAL || loaded == -ENOSYS)
        throw LockDownError("このカーネルにはシステムコールの制限（seccomp）がありません", true);
    if (loaded != 0)
        fail("システムコールのフィルターを入れられません", -loaded);
}

// Whether the system takes a filter at all: one that allows everything, asked for only on the
// way to a refusal, where it changes nothing. qemu-user, which runs arm64 programs on another
// processor, takes none, and libseccomp fails there before it gets to say why.
bool systemFilters()
{
    sock_filter allowAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog program{1, &allowAll};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

void lockDown(const Limits &limits, const Isolation &isolation)
{
    if (isolation.ownNamespaces) {
        enterEmptyRoot();
        dropCapabilities();
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail("特権昇格を禁止できません", errno);
    limit(RLIMIT_CORE, 0, 0, "コアダンプ");
    limit(RLIMIT_FSIZE, 0, 0, "ファイルの大きさ");
    limit(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 2, "CPU 時間");
    if (addressSpaceLimited())
        limit(RLIMIT_AS, limits.addressSpaceBytes, limits.addressSpaceBytes, "アドレス空間");
    answerTrappedCalls();
    try {
        addFilter();
    } catch (const LockDownError &error) {
        if (!error.noSeccomp() && !systemFilters())
            throw LockDownError(error.what(), true);
        throw;
    }
}

} // namespace decodehelper
