#pragma once

namespace decodehelper {

// Closes every descriptor but standard input, output, error and 'keep' (-1 for none).
void closeOtherDescriptors(int keep);

} // namespace decodehelper
