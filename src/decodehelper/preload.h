#pragma once

#include "decoded.h"

#include <string>

namespace decodehelper {

// Everything the decoders load, look up or start once, done before the lock-down: Qt's image
// plugin and the decoder module for a picture said to be of 'kind' (from 'folder'), or all of
// them for Kind::Unknown. False, with why in 'complaint', when a module could not be loaded:
// pictures of its format are then refused.
bool preload(Kind kind, const std::string &folder, std::string *complaint);

} // namespace decodehelper
