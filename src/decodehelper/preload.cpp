#include "preload.h"

#include "heif.h"
#include "qtreaders.h"

namespace decodehelper {

void preload()
{
    qtreaders::prepare();
    heif::prepare();
}

} // namespace decodehelper
