// The one symbol a decoder module shows the helper (modules.h). LUMINATA_MODULE_OF names the
// namespace of the decoder the module is built around.
#include "avif.h"
#include "heif.h"
#include "jpegxl.h"

extern "C" __attribute__((visibility("default"))) const decodehelper::DecoderModule *luminata_decoder_module()
{
    static const decodehelper::DecoderModule module = decodehelper::LUMINATA_MODULE_OF::module();
    return &module;
}
