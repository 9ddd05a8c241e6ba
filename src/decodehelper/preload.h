#pragma once

namespace decodehelper {

// Everything the decoders load, look up or start once, done before the lock-down: Qt's image
// plugins and libheif's decoder plugins.
void preload();

} // namespace decodehelper
