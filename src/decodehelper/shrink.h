#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

// Bringing a decoded photo down to the few hundred pixels the board shows, in one pass over the
// decoder's own pixels: every source pixel is read once and added to the box of the output
// pixel it falls in. Cheaper than a full-size copy and a general scaler, and sharp enough for
// a picture that shrinks by ten or more.
namespace decodehelper::shrink {

// Interleaved 8-bit RGB (3 bytes a pixel) or RGBA (4, not premultiplied) into 'target'.
QImage fromInterleaved(const std::uint8_t *pixels, int width, int height, qsizetype stride, int channels,
                       QSize target);

// How the three planes of a YCbCr picture make colours.
struct YCbCrFormat
{
    double kr = 0.299; // the matrix's red and blue weights (BT.601 by default)
    double kb = 0.114;
    bool fullRange = true;
    int bits = 8; // 8, or up to 16 with two bytes a sample (little-endian, as decoders keep them)
};

// One plane of samples; chroma planes may be smaller than luma (4:2:0, 4:2:2).
struct Plane
{
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;
};

// Y, Cb and Cr planes into RGB at 'target', converting only the shrunk samples. 'cb' and 'cr'
// with no data make a grey picture from 'y' alone.
QImage fromYCbCr(const Plane &y, const Plane &cb, const Plane &cr, const YCbCrFormat &format, QSize target);

// Red, green and blue planes of the same size (8 bits, or up to 16 in two bytes a sample,
// little-endian) into 'target'.
QImage fromRgbPlanes(const Plane &red, const Plane &green, const Plane &blue, int bits, QSize target);

// The red and blue weights of an ITU-T H.273 matrix; false for a matrix this does not convert.
bool matrixWeights(int matrixCoefficients, double *kr, double *kb);

} // namespace decodehelper::shrink
