#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

// The formats the helper decodes, each once: how it is known, and what decodes it.
namespace decodehelper {

// How many leading bytes formatOf() wants.
inline constexpr int HeadSize = 64;

struct Format
{
    Kind kind;
    // Known from the file's first bytes alone; a name proves nothing.
    bool (*matches)(const QByteArray &head);
    // Qt's reader for it ("jpeg"), which reads from the descriptor; nullptr for none.
    const char *qtFormat;
    // A library that decodes the whole file from memory, tried first; nullopt from it leaves
    // the file to Qt's reader. nullptr for none.
    std::optional<Decoded> (*decode)(const QByteArray &whole, QSize needed, std::uint64_t room);
};

// The format 'head' announces; nullptr for every format the game does not offer.
const Format *formatOf(const QByteArray &head);

} // namespace decodehelper
