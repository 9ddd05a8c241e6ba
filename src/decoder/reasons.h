#pragma once

#include "decodeprotocol/protocol.h"

#include <QString>

namespace decoder {

// The words the player reads for the helper's reason; empty for Status::Picture.
QString reasonWords(decodeprotocol::Status reason);

// The words for a helper that did not end as it should, from its status as waitpid gives it
// (-1: it was never seen to end).
QString helperEndWords(int waitStatus);

// The system's own words for a failed call's errno, in the player's locale.
QString systemWords(int error);

} // namespace decoder
