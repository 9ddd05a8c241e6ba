#include "transport.h"

#include "protocol.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decodeprotocol {

namespace {

// Room for more descriptors than a request may carry, so that a message with too many is seen
// whole and refused, rather than cut short with some of them left open in nobody's hands.
constexpr int DescriptorRoom = 4;

} // namespace

bool sendRequest(int socket, QSize needed, int picture)
{
    const QByteArray request = encodeRequest(needed);
    iovec part{const_cast<char *>(request.constData()), size_t(request.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &picture, sizeof picture);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL: a helper that already died must not take the game with it.
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == request.size();
}

Received receiveRequest(int socket, Request *request)
{
    *request = Request();
    // One byte more than a request: a longer message shows as too long, not as a request.
    QByteArray bytes(RequestSize + 1, '\0');
    iovec part{bytes.data(), size_t(bytes.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * DescriptorRoom)]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return Received::Broken;

    int picture = -1;
    int descriptors = 0;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (++descriptors == 1)
                picture = fd;
            else
                close(fd);
        }
    }
    if (got == 0 && descriptors == 0 && !(message.msg_flags & MSG_CTRUNC))
        return Received::Closed;
    bytes.resize(got);
    const QSize needed = parseRequest(bytes);
    struct stat info{};
    const bool regular = picture >= 0 && fstat(picture, &info) == 0 && S_ISREG(info.st_mode);
    if (!needed.isValid() || descriptors != 1 || (message.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) || !regular) {
        if (picture >= 0)
            close(picture);
        return Received::Broken;
    }
    *request = {needed, picture};
    return Received::Request;
}

} // namespace decodeprotocol
