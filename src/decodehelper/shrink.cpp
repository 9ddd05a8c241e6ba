#include "shrink.h"

#include "threads.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace decodehelper::shrink {

namespace {

// For each output column (or row), the source columns its box covers: at least one, so that a
// plane smaller than the output (chroma at 4:2:0) is stretched rather than left empty.
struct Boxes
{
    std::vector<int> first;
    std::vector<int> end;

    Boxes(int from, int to) : first(std::size_t(to)), end(std::size_t(to))
    {
        for (int o = 0; o < to; ++o) {
            const int start = std::min(int(std::int64_t(o) * from / to), from - 1);
            first[std::size_t(o)] = start;
            end[std::size_t(o)] = std::clamp(int(std::int64_t(o + 1) * from / to), start + 1, from);
        }
    }
    std::uint64_t size(int o) const { return std::uint64_t(end[std::size_t(o)] - first[std::size_t(o)]); }
};

// Runs 'work(firstRow, endRow)' over the output rows, split among the machine's cores (at most
// four): each output row reads its own source rows, so the parts never meet.
template <typename Work>
void inParallel(int rows, Work work)
{
    const int parts = decodingThreads();
    if (parts == 1 || rows < 2 * parts) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> helpers;
    for (int part = 1; part < parts; ++part)
        helpers.emplace_back(work, rows * part / parts, rows * (part + 1) / parts);
    work(0, rows / parts);
    for (std::thread &helper : helpers)
        helper.join();
}

std::uint32_t sample(const std::uint8_t *line, int x, int bytesPerSample)
{
    return bytesPerSample == 1 ? line[x] : std::uint32_t(line[2 * x]) | std::uint32_t(line[2 * x + 1]) << 8;
}

// The mean of one plane's samples over every output box, with 8 bits of fraction.
std::vector<std::uint64_t> boxMeans(const Plane &plane, int bytesPerSample, QSize target)
{
    std::vector<std::uint64_t> means(std::size_t(target.width()) * std::size_t(target.height()), 0);
    const Boxes columns(plane.width, target.width());
    const Boxes rows(plane.height, target.height());
    inParallel(target.height(), [&](int firstRow, int endRow) {
        std::vector<std::uint64_t> sums(std::size_t(target.width()));
        for (int oy = firstRow; oy < endRow; ++oy) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = rows.first[std::size_t(oy)]; y < rows.end[std::size_t(oy)]; ++y) {
                const std::uint8_t *line = plane.data + plane.stride * y;
                for (int ox = 0; ox < target.width(); ++ox)
                    for (int x = columns.first[std::size_t(ox)]; x < columns.end[std::size_t(ox)]; ++x)
                        sums[std::size_t(ox)] += sample(line, x, bytesPerSample);
            }
            for (int ox = 0; ox < target.width(); ++ox) {
                const std::uint64_t area = rows.size(oy) * columns.size(ox);
                means[std::size_t(oy) * std::size_t(target.width()) + std::size_t(ox)] = (sums[std::size_t(ox)] * 256 + area / 2) / area;
            }
        }
    });
    return means;
}

int toByte(double value)
{
    return std::clamp(int(std::lround(value * 255.0)), 0, 255);
}

} // namespace

QImage fromInterleaved(const std::uint8_t *pixels, int width, int height, qsizetype stride, int channels,
                       QSize target)
{
    if (!pixels || width < 1 || height < 1 || target.isEmpty() || (channels != 3 && channels != 4))
        return QImage();
    const bool alpha = channels == 4;
    QImage out(target, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const Boxes columns(width, target.width());
    const Boxes rows(height, target.height());
    // Red, green, blue (weighted by alpha, so that see-through pixels lend no colour) and alpha.
    // The rows are written through one pointer taken here: no thread detaches the picture.
    std::uint8_t *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    inParallel(target.height(), [&](int firstRow, int endRow) {
        std::vector<std::uint64_t> sums(std::size_t(target.width()) * 4);
        for (int oy = firstRow; oy < endRow; ++oy) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = rows.first[std::size_t(oy)]; y < rows.end[std::size_t(oy)]; ++y) {
                const std::uint8_t *line = pixels + stride * y;
                for (int ox = 0; ox < target.width(); ++ox) {
                    std::uint64_t *sum = sums.data() + std::size_t(ox) * 4;
                    for (int x = columns.first[std::size_t(ox)]; x < columns.end[std::size_t(ox)]; ++x) {
                        const std::uint8_t *pixel = line + qsizetype(x) * channels;
                        const std::uint32_t a = alpha ? pixel[3] : 255;
                        sum[0] += std::uint64_t(pixel[0]) * a;
                        sum[1] += std::uint64_t(pixel[1]) * a;
                        sum[2] += std::uint64_t(pixel[2]) * a;
                        sum[3] += a;
                    }
                }
            }
            auto *outLine = reinterpret_cast<QRgb *>(outBits + outStride * oy);
            for (int ox = 0; ox < target.width(); ++ox) {
                const std::uint64_t *sum = sums.data() + std::size_t(ox) * 4;
                const std::uint64_t area = rows.size(oy) * columns.size(ox);
                if (sum[3] == 0) {
                    outLine[ox] = qRgba(0, 0, 0, 0);
                    continue;
                }
                const auto channel = [&](int i) { return int((sum[i] + sum[3] / 2) / sum[3]); };
                outLine[ox] = qRgba(channel(0), channel(1), channel(2), int((sum[3] + area / 2) / area));
            }
        }
    });
    return out;
}

QImage fromRgbPlanes(const Plane &red, const Plane &green, const Plane &blue, int bits, QSize target)
{
    const auto usable = [&](const Plane &plane) {
        return plane.data && plane.width == red.width && plane.height == red.height && plane.width > 0 && plane.height > 0;
    };
    if (!usable(red) || !usable(green) || !usable(blue) || target.isEmpty() || bits < 8 || bits > 16)
        return QImage();
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const int bytes = bits > 8 ? 2 : 1;
    const std::vector<std::uint64_t> rs = boxMeans(red, bytes, target);
    const std::vector<std::uint64_t> gs = boxMeans(green, bytes, target);
    const std::vector<std::uint64_t> bs = boxMeans(blue, bytes, target);
    const double maximum = double((1 << bits) - 1);
    for (int oy = 0; oy < target.height(); ++oy) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(oy));
        for (int ox = 0; ox < target.width(); ++ox) {
            const std::size_t at = std::size_t(oy) * std::size_t(target.width()) + std::size_t(ox);
            const auto level = [&](const std::vector<std::uint64_t> &means) { return toByte(double(means[at]) / 256.0 / maximum); };
            line[ox] = qRgb(level(rs), level(gs), level(bs));
        }
    }
    return out;
}

bool matrixWeights(int matrixCoefficients, double *kr, double *kb)
{
    switch (matrixCoefficients) {
    case 1: // BT.709
        *kr = 0.2126, *kb = 0.0722;
        return true;
    case 2: // unspecified: as BT.601, which is what such files mostly hold
    case 5: // BT.470BG
    case 6: // BT.601
        *kr = 0.299, *kb = 0.114;
        return true;
    case 9: // BT.2020, non-constant luminance
        *kr = 0.2627, *kb = 0.0593;
        return true;
    default:
        return false;
    }
}

QImage fromYCbCr(const Plane &y, const Plane &cb, const Plane &cr, const YCbCrFormat &format, QSize target)
{
    if (!y.data || y.width < 1 || y.height < 1 || target.isEmpty() || format.bits < 8 || format.bits > 16)
        return QImage();
    const bool colour = cb.data && cr.data && cb.width > 0 && cb.height > 0 && cr.width > 0 && cr.height > 0;
    const int bytes = format.bits > 8 ? 2 : 1;
    QImage out(target, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const std::vector<std::uint64_t> ys = boxMeans(y, bytes, target);
    const std::vector<std::uint64_t> cbs = colour ? boxMeans(cb, bytes, target) : std::vector<std::uint64_t>();
    const std::vector<std::uint64_t> crs = colour ? boxMeans(cr, bytes, target) : std::vector<std::uint64_t>();

    // Samples to 0..1 (luma) and -0.5..0.5 (chroma), as the range says; the box means carry
    // 8 bits of fraction.
    const double maximum = double((1 << format.bits) - 1);
    const double lumaOffset = format.fullRange ? 0.0 : 16.0 * double(1 << (format.bits - 8));
    const double lumaRange = format.fullRange ? maximum : 219.0 * double(1 << (format.bits - 8));
    const double chromaOffset = double(1 << (format.bits - 1));
    const double chromaRange = format.fullRange ? maximum : 224.0 * double(1 << (format.bits - 8));
    const double kr = format.kr;
    const double kb = format.kb;
    const double kg = 1.0 - kr - kb;
    for (int oy = 0; oy < target.height(); ++oy) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(oy));
        for (int ox = 0; ox < target.width(); ++ox) {
            const std::size_t at = std::size_t(oy) * std::size_t(target.width()) + std::size_t(ox);
            const double luma = (double(ys[at]) / 256.0 - lumaOffset) / lumaRange;
            if (!colour) {
                const int grey = toByte(luma);
                line[ox] = qRgb(grey, grey, grey);
                continue;
            }
            const double blue = (double(cbs[at]) / 256.0 - chromaOffset) / chromaRange;
            const double red = (double(crs[at]) / 256.0 - chromaOffset) / chromaRange;
            const double r = luma + 2.0 * (1.0 - kr) * red;
            const double b = luma + 2.0 * (1.0 - kb) * blue;
            const double g = (luma - kr * r - kb * b) / kg;
            line[ox] = qRgb(toByte(r), toByte(g), toByte(b));
        }
    }
    return out;
}

} // namespace decodehelper::shrink
