#pragma once

#include "decodeprotocol/protocol.h"

#include <QSize>
#include <QString>

namespace decoder {

// Why a decode gave no picture: what went wrong, and what explains it. It stays a value on its
// way to whoever shows it; words.h makes the player's words of it there.
struct DecodeFailure
{
    enum class Cause {
        None,             // a picture came
        NoFile,           // nothing by the file's name
        NotAFile,         // a folder, a device, a pipe
        CannotOpen,       // number: the errno of opening it
        NoSocket,         // number: the errno of making the helper's socket
        HelperNotStarted, // number: the errno of starting 'program'
        RequestNotSent,   // the helper took no request
        Cancelled,
        OutOfTime,        // number: the budget, in milliseconds
        ReplyTooLong,
        HelperLost,       // its end was never seen
        HelperSignalled,  // number: the signal that ended it
        HelperFailed,     // number: its exit code
        MalformedReply,   // fault
        Refused,          // reason: the helper's
        KindDisagrees,    // kind: the format the reply named
        SizeDisagrees,    // size: the file's own size the reply named
    };

    Cause cause = Cause::None;
    qint64 number = 0;
    picture::Reason reason = picture::Reason::Picture;
    decodeprotocol::ReplyFault fault;
    decodeprotocol::Kind kind = decodeprotocol::Kind::Unknown;
    QSize size;
    QString file;    // the picture as it was named
    QString program; // the helper, for HelperNotStarted
    // What the helper said on its standard error, where its end or its reply is the cause.
    QString report;
};

} // namespace decoder
