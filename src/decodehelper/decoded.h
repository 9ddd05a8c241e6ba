#pragma once

#include "decodeprotocol/protocol.h"

#include <QImage>
#include <QSize>

#include <cstdint>

namespace decodehelper {

using decodeprotocol::Kind;
using picture::Reason;

// What a decoder hands back: the picture brought down for the screen, or the one reason
// there is none. No words: the game chooses those.
struct Decoded
{
    QImage picture;
    QSize fullSize; // the file's own size, the right way up
    Kind kind = Kind::Unknown;
    Reason reason = Reason::NotAPicture;

    bool ok() const { return reason == Reason::Picture; }

    static Decoded shown(QImage picture, QSize fullSize)
    {
        if (picture.isNull())
            return refused(Reason::NoRoom); // a picture fails to come only when memory does
        return {std::move(picture), fullSize, Kind::Unknown, Reason::Picture};
    }
    static Decoded refused(Reason reason) { return {QImage(), QSize(), Kind::Unknown, reason}; }
};

// The bytes a picture of this size may take while it decodes: the picture and one working
// copy, at up to 4 bytes a pixel.
inline std::uint64_t bytesToDecode(qint64 width, qint64 height)
{
    return std::uint64_t(width) * std::uint64_t(height) * 8;
}

// The game's size rule, and NoRoom for a picture that would take more than 'room' bytes to
// decode: what every format checks from its header. Reason::Picture when the size will do.
Reason sizeCheck(qint64 width, qint64 height, std::uint64_t room);

// Whether two sizes have the same proportions, within ThumbnailAspectPercent.
bool sameAspect(qint64 width, qint64 height, qint64 otherWidth, qint64 otherHeight);

} // namespace decodehelper
