#pragma once

#include <QSize>

// The request travels as one message on a SOCK_SEQPACKET socket, with the picture's open
// descriptor beside it (SCM_RIGHTS), so that the helper never sees a path.
namespace decodeprotocol {

// Sends the request for 'needed' with 'picture' riding along. False when it could not go out
// whole (the helper has gone, say); never raises SIGPIPE.
bool sendRequest(int socket, QSize needed, int picture);

struct Request
{
    QSize needed;
    int picture = -1; // a regular file, open for reading, close-on-exec; the receiver's to close
};

enum class Received {
    Request, // well-formed, with exactly one descriptor of a regular file
    Closed,  // the other end closed without a word: nobody needs this helper
    Broken,  // anything else; every descriptor that came with it is closed
};

// Reads one message from 'socket'.
Received receiveRequest(int socket, Request *request);

} // namespace decodeprotocol
