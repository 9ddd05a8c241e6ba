#include "preload.h"

#include "modules.h"
#include "qtreaders.h"

namespace decodehelper {

bool preload(Kind kind, const std::string &folder, std::string *complaint)
{
    qtreaders::prepare(kind);
    return loadDecoders(kind, folder, complaint);
}

} // namespace decodehelper
