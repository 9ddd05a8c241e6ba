#pragma once
// Test builds only: ways to make the helper misbehave on purpose, chosen by the environment
// variable LUMINATA_DECODE_TEST. Exit code 42 means the sandbox refused the attempt,
// 99 that the attempt got through.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testhooks {

constexpr int Refused = 42;
constexpr int GotThrough = 99;
constexpr int StrayDescriptor = 98;

inline bool is(const char *name)
{
    const char *chosen = std::getenv("LUMINATA_DECODE_TEST");
    return chosen && std::strcmp(chosen, name) == 0;
}

// Exactly 0, 1, 2 and the picture may be open when the lock-down starts.
inline void beforeLockDown(int picture)
{
    if (!is("descriptors"))
        return;
    for (int fd = 0; fd < 4096; ++fd) {
        const bool open = fcntl(fd, F_GETFD) != -1;
        const bool expected = fd <= 2 || fd == picture;
        if (open != expected)
            _exit(StrayDescriptor);
    }
}

inline void afterLockDown()
{
    if (is("descriptors"))
        _exit(Refused + 1); // checked before the lock-down; 43 says all was well
    if (is("open"))
        _exit(open("/etc/hostname", O_RDONLY) >= 0 ? GotThrough : Refused);
    if (is("socket"))
        _exit(socket(AF_INET, SOCK_STREAM, 0) >= 0 ? GotThrough : Refused);
    if (is("exec")) {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        execv("/bin/true", argv);
        _exit(Refused);
    }
    if (is("fork"))
        _exit(syscall(SYS_fork) >= 0 ? GotThrough : Refused);
    if (is("clone-process")) // a clone without CLONE_THREAD is a new process
        _exit(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0) >= 0 ? GotThrough : Refused);
    if (is("crash"))
        *static_cast<volatile int *>(nullptr) = 1;
    if (is("garbage")) {
        const char junk[] = "LMDR\x01\0\0\0\0\0\0\0 lots of nonsense";
        (void)!write(STDOUT_FILENO, junk, sizeof junk);
        _exit(0);
    }
}

} // namespace testhooks
