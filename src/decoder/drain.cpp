/*
 * Reads a non-blocking descriptor in 64 KiB pieces until it would block, reaches its end, fails,
 * or the consumer declines more.
 */
#include "drain.h"

#include <cerrno>

#include <unistd.h>

namespace decoder {

Drained drain(int fd, const std::function<bool(const char *data, qsizetype size)> &take)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            if (!take(chunk, got))
                return Drained::Stopped;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a real error is final; only EAGAIN or EWOULDBLOCK means more may come
        // later.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return Drained::Closed;
        return Drained::ForNow;
    }
}

} // namespace decoder
