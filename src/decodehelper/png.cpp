#include "png.h"

#include "shrink.h"

#include "picture/sizes.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace decodehelper::png {

namespace {

constexpr unsigned char Signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr std::uint32_t LongestChunk = 0x7fffffff;

std::uint32_t bigEndian(const unsigned char *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

bool isType(const unsigned char *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

// A chunk's CRC covers its type and its data.
bool crcHolds(const unsigned char *type, std::uint32_t length)
{
    return libdeflate_crc32(0, type, std::size_t(length) + 4) == bigEndian(type + 4 + length);
}

// The image data of a PNG this takes: 8-bit RGB or RGBA, not interlaced, no colour key, no
// orientation, every critical chunk known and whole. Empty for any other.
struct Parsed
{
    qint64 width = 0;
    qint64 height = 0;
    int channels = 0;
    std::vector<std::pair<qsizetype, std::uint32_t>> data; // the IDAT chunks' contents: where, how long
    std::uint64_t dataSize = 0;
};

std::optional<Parsed> parse(const QByteArray &bytes)
{
    const auto *file = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < qsizetype(sizeof Signature) || std::memcmp(file, Signature, sizeof Signature) != 0)
        return std::nullopt;
    Parsed parsed;
    bool header = false;
    bool dataSeen = false;
    bool dataEnded = false;
    for (qsizetype at = sizeof Signature;;) {
        if (size - at < 12)
            return std::nullopt; // ends before IEND
        const std::uint32_t length = bigEndian(file + at);
        if (length > LongestChunk || qsizetype(length) > size - at - 12)
            return std::nullopt;
        const unsigned char *type = file + at + 4;
        const unsigned char *data = type + 4;
        if (!header) {
            // IHDR first: width, height, bit depth, colour type, compression, filter, interlace.
            if (!isType(type, "IHDR") || length != 13 || !crcHolds(type, length))
                return std::nullopt;
            parsed.width = bigEndian(data);
            parsed.height = bigEndian(data + 4);
            if (parsed.width < 1 || parsed.width > LongestChunk || parsed.height < 1 || parsed.height > LongestChunk)
                return std::nullopt;
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return std::nullopt;
            parsed.channels = data[9] == 6 ? 4 : 3;
            header = true;
        } else if (isType(type, "IDAT")) {
            if (dataEnded || !crcHolds(type, length))
                return std::nullopt; // image data in two runs, or damaged
            dataSeen = true;
            parsed.data.emplace_back(data - file, length);
            parsed.dataSize += length;
        } else if (isType(type, "IEND")) {
            if (!dataSeen)
                return std::nullopt;
            return parsed;
        } else {
            dataEnded = dataSeen;
            // A colour key or an orientation changes what shows; a critical chunk other than a
            // suggested palette is one libpng refuses. Qt's reader knows what to do with each.
            if (isType(type, "tRNS") || isType(type, "eXIf") || isType(type, "IHDR")
                || ((type[0] & 0x20) == 0 && !isType(type, "PLTE")))
                return std::nullopt;
        }
        at += 12 + qsizetype(length);
    }
}

// Without branches: on a photo's noise they are taken at random, and mispredicted they made
// this three times as slow.
int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int otherwise = pb <= pc ? b : c;
    const bool left = (pa <= pb) & (pa <= pc);
    return left ? a : otherwise;
}

// One row; 'prior' is the row above, unfiltered, or null for the first. PixelBytes is a
// constant so that each channel's chain runs on its own.
template <int PixelBytes>
bool unfilterRow(int filter, std::uint8_t *row, const std::uint8_t *prior, qsizetype length)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (qsizetype i = PixelBytes; i < length; ++i)
            row[i] = std::uint8_t(row[i] + row[i - PixelBytes]);
        return true;
    case 2:
        if (prior) {
            for (qsizetype i = 0; i < length; ++i)
                row[i] = std::uint8_t(row[i] + prior[i]);
        }
        return true;
    case 3:
        for (qsizetype i = 0; i < length; ++i) {
            const int left = i >= PixelBytes ? row[i - PixelBytes] : 0;
            const int up = prior ? prior[i] : 0;
            row[i] = std::uint8_t(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        if (!prior)
            return unfilterRow<PixelBytes>(1, row, prior, length); // Paeth of nothing above is Sub
        for (qsizetype i = 0; i < PixelBytes && i < length; ++i)
            row[i] = std::uint8_t(row[i] + prior[i]);
        for (qsizetype i = PixelBytes; i < length; ++i)
            row[i] = std::uint8_t(row[i] + paeth(row[i - PixelBytes], prior[i], prior[i - PixelBytes]));
        return true;
    default:
        return false;
    }
}

template <int PixelBytes>
bool unfilterRows(std::uint8_t *rows, int height, qsizetype rowBytes)
{
    const std::uint8_t *prior = nullptr;
    for (int y = 0; y < height; ++y) {
        std::uint8_t *line = rows + (rowBytes + 1) * y;
        if (!unfilterRow<PixelBytes>(line[0], line + 1, prior, rowBytes))
            return false;
        prior = line + 1;
    }
    return true;
}

} // namespace

bool unfilter(std::uint8_t *rows, int height, qsizetype rowBytes, int pixelBytes)
{
    switch (pixelBytes) {
    case 3:
        return unfilterRows<3>(rows, height, rowBytes);
    case 4:
        return unfilterRows<4>(rows, height, rowBytes);
    default:
        return false;
    }
}

std::optional<Decoded> decode(const QByteArray &bytes, QSize needed, std::uint64_t room)
{
    const std::optional<Parsed> parsed = parse(bytes);
    if (!parsed)
        return std::nullopt;
    if (const Reason size = sizeCheck(parsed->width, parsed->height, room); size != Reason::Picture)
        return Decoded::refused(size);
    const qsizetype rowBytes = qsizetype(parsed->width) * parsed->channels;
    const std::size_t inflatedSize = std::size_t(rowBytes + 1) * std::size_t(parsed->height);
    // The image data joined and the whole picture inflated, beside the file: where that is more
    // than the room, Qt's reader, which reads as it goes, takes less.
    if (std::uint64_t(bytes.size()) + parsed->dataSize + inflatedSize > room)
        return std::nullopt;
    std::vector<unsigned char> joined;
    std::unique_ptr<std::uint8_t[]> rows;
    try {
        joined.reserve(std::size_t(parsed->dataSize));
        for (const auto &[at, length] : parsed->data)
            joined.insert(joined.end(), bytes.constData() + at, bytes.constData() + at + length);
        rows.reset(new std::uint8_t[inflatedSize]);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return std::nullopt;
    // Exactly the rows' size, or it is not the picture the header describes.
    if (libdeflate_zlib_decompress(inflater.get(), joined.data(), joined.size(), rows.get(), inflatedSize, nullptr)
            != LIBDEFLATE_SUCCESS
        || !unfilter(rows.get(), int(parsed->height), rowBytes, parsed->channels))
        return std::nullopt;
    joined = {};
    // The size Qt's reader, scaling as it reads, gives: the smallest that covers 'needed'.
    const QSize full(int(parsed->width), int(parsed->height));
    QSize target = full;
    if (needed.isValid() && !needed.isEmpty() && full.width() > needed.width() && full.height() > needed.height())
        target = picture::coveringSize(full, needed);
    const QImage shown = shrink::fromInterleaved(rows.get() + 1, full.width(), full.height(), rowBytes + 1,
                                                 parsed->channels, picture::broughtDownSize(target, needed));
    return Decoded::shown(shown, full);
}

} // namespace decodehelper::png
