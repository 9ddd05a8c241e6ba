#pragma once

#include "decodeprotocol/protocol.h"

#include <QString>

namespace decoder {

// The words the player reads for the helper's reason; empty for Status::Picture.
QString reasonWords(decodeprotocol::Status reason);

} // namespace decoder
