#include "linkeddecoders.h"

#include "avif.h"
#include "heif.h"
#include "jpegxl.h"

namespace decodehelper {

void useLinkedDecoders()
{
    for (const DecoderModule &module : {heif::module(), avif::module(), jpegxl::module()}) {
        if (module.prepare)
            module.prepare();
        useDecoder(module);
    }
}

} // namespace decodehelper
