#include "heifbrands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace decodehelper::heif {

namespace {

bool isStillPictureBrand(const char *brand)
{
    for (const char *known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "mif2", "msf1", "avif", "avis"}) {
        if (std::memcmp(brand, known, 4) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isStillPicture(const QByteArray &head)
{
    const auto *data = reinterpret_cast<const uint8_t *>(head.constData());
    // An 'ftyp' box first: its size, the major brand, a minor version, then compatible brands.
    if (head.size() < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const quint32 boxSize = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    if (boxSize < 16 || boxSize % 4 != 0)
        return false;
    if (isStillPictureBrand(head.constData() + 8))
        return true;
    const qsizetype end = std::min<qsizetype>(boxSize, head.size());
    for (qsizetype at = 16; at + 4 <= end; at += 4) {
        if (isStillPictureBrand(head.constData() + at))
            return true;
    }
    return false;
}

} // namespace decodehelper::heif
