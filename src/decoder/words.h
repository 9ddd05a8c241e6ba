#pragma once

#include "decodeprotocol/protocol.h"
#include "picture/pictureloader.h"
#include "picture/reason.h"

#include <QString>

// The player's words for why there is no picture, made here and nowhere else: everything else
// carries the reason as a value.
namespace decoder {

// The words for a reason; empty for Reason::Picture.
QString reasonWords(picture::Reason reason);

// The words for a reply that cannot be believed; empty for a well-formed one.
QString replyFaultWords(const decodeprotocol::ReplyFault &fault);

// The words for a picture the game read itself, the file's name in front; empty for one that
// loaded.
QString loadWords(const QString &path, const picture::LoadedPicture &loaded);

// The words for a helper that did not end as it should, from its status as waitpid gives it
// (-1: it was never seen to end).
QString helperEndWords(int waitStatus);

// The system's own words for a failed call's errno, in the player's locale.
QString systemWords(int error);

} // namespace decoder
