// Built by the includes_stop_at_the_helper test, never by the program: a game file that
// reaches for the helper's decoders.
#include "decoder/decodeprocess.h"
#include "decodehelper/decode.h"

int probe()
{
    return decodehelper::decodePicture(-1, QSize(3, 3), 0).ok() ? 1 : 0;
}
