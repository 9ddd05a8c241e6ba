#pragma once

#include "decoded.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

// HEIC, AVIF and JPEG XL decode through libraries that take longer to load than a small photo
// takes to decode (x265, aom, dav1d, rav1e, Highway, whose start-up times its clock ...). Each
// of those formats has a module of its own in the folder "decoders" beside the helper, loaded
// before the lock-down only when the picture may be of its format. Tests, the fuzzer
// and the benchmarks link the same decoders in (linkeddecoders.h).
namespace decodehelper {

using WholeFileDecoder = std::optional<Decoded> (*)(const QByteArray &whole, QSize needed, std::uint64_t room);

// What a module hands the helper.
struct DecoderModule
{
    std::uint32_t version; // ModuleVersion of the build that made it
    Kind kind;
    void (*prepare)(); // what it loads or looks up once, before the lock-down; may be nullptr
    WholeFileDecoder decode;
};

// Modules are built with their helper; one of another build is not taken in.
inline constexpr std::uint32_t ModuleVersion = 1;
// The one symbol a module shows: extern "C" const DecoderModule *luminata_decoder_module().
inline constexpr char ModuleEntry[] = "luminata_decoder_module";

// The file of the module that decodes 'kind', from the helper's folder ("decoders/heic.so");
// empty for the kinds the helper decodes itself.
std::string moduleFile(Kind kind);

// 'module' decodes its kind from now on; its prepare() has been run.
void useDecoder(const DecoderModule &module);
// The decoder taken in for 'kind'; nullptr for none.
WholeFileDecoder decoderFor(Kind kind);

// Loads the module for 'kind' from 'folder', or every module for Kind::Unknown, runs each
// one's prepare() and takes it in. False, with the first thing that went wrong in
// 'complaint', when a module could not be taken in; the others still are.
bool loadDecoders(Kind kind, const std::string &folder, std::string *complaint);

} // namespace decodehelper
