// Arbitrary bytes through the decoding helper's own routine, in this process and without the
// lock-down: telling the format, choosing the decoder, the size checks, turning and shrinking.
// Thousands of inputs a second, where the whole load manages a few dozen.
#include "quietqt.h"
#include "decodehelper/decode.h"
#include "decodehelper/linkeddecoders.h"
#include "decodehelper/threads.h"
#include "picture/sizes.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const QSize Needed(284, 190);
// Room for any picture of a few thousand pixels a side: the fuzzer's inputs claim far larger
// ones, which are refused from their headers (as the helper refuses them on a small machine)
// rather than decoded for seconds each.
constexpr std::uint64_t Room = 256ULL << 20;

int pictureFile = -1;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQt();
    // Threads change no outcome here and would cost more than most inputs' decoding.
    decodehelper::setDecodingThreads(1);
    decodehelper::useLinkedDecoders();
    // The helper reads its picture from a descriptor; so does this, from memory.
    pictureFile = memfd_create("picture", MFD_CLOEXEC);
    check(pictureFile >= 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    check(ftruncate(pictureFile, 0) == 0);
    check(pwrite(pictureFile, data, size, 0) == ssize_t(size));
    const decodehelper::Decoded decoded = decodehelper::decodePicture(pictureFile, Needed, Room);
    if (!decoded.ok()) {
        check(decoded.reason != decodehelper::Reason::Picture);
        check(decoded.picture.isNull());
        return 0;
    }
    // A picture handed on is whole, at least 3 x 3, and no larger than the screen allows.
    const QSize largest = picture::largestResult(Needed);
    check(!decoded.picture.isNull());
    check(decoded.kind != decodehelper::Kind::Unknown);
    check(decoded.picture.width() >= 3 && decoded.picture.height() >= 3);
    check(decoded.picture.width() <= largest.width() && decoded.picture.height() <= largest.height());
    return 0;
}
