#pragma once

#include "decodefailure.h"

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

// The words for a decode that gave no picture, with the helper's own report on the same line
// where it said anything; empty for one that did.
QString failureWords(const DecodeFailure &failure);
// The same with the file's name in front, as the terminal line has it.
QString failureWordsWithFile(const DecodeFailure &failure);

// The system's own words for a failed call's errno, in the player's locale.
QString systemWords(int error);

} // namespace decoder
