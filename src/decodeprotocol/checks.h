#pragma once

#include "protocol.h"

#include <QByteArray>
#include <QSize>

// What the game holds a well-formed reply against before it believes it: the file's own first
// bytes, and the size it asked for.
namespace decodeprotocol {

// The format a file's first bytes announce, by their magic numbers alone (nothing is parsed).
// HEIF files are AVIF by their major brand "avif" or "avis", HEIC otherwise. SignatureSize
// bytes are enough.
inline constexpr int SignatureSize = 16;
Kind kindBySignature(const QByteArray &head);

// A photo's own thumbnail may stand in for the picture when their proportions differ by no
// more than this: its encoder rounds its sides to even numbers.
inline constexpr int ThumbnailAspectPercent = 1;

// Whether a picture 'shown' can be 'full' brought down for a request that allows pictures up
// to 'largest': no larger, and the same proportions within a pixel's rounding each way and the
// ThumbnailAspectPercent by which a thumbnail may differ, but for a strip's long side, which
// stops at 'largest'.
bool proportionsAgree(QSize shown, QSize full, QSize largest);

} // namespace decodeprotocol
