#include "modules.h"

#include <array>
#include <atomic>

#include <dlfcn.h>

namespace decodehelper {

namespace {

// Kinds that have a module, and its name.
struct Named
{
    Kind kind;
    const char *name;
};
constexpr Named moduleNames[] = {{Kind::Heic, "heic"}, {Kind::Avif, "avif"}, {Kind::JpegXl, "jxl"}};

std::array<std::atomic<WholeFileDecoder>, std::size_t(Kind::Count)> decoders{};

using Entry = const DecoderModule *(*)();

bool load(Kind kind, const std::string &folder, std::string *complaint)
{
    const std::string path = folder + "/" + moduleFile(kind);
    // Bound in full now: nothing may be looked up under the lock-down. Never closed.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        *complaint = error ? error : path + ": cannot be loaded";
        return false;
    }
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, ModuleEntry));
    const DecoderModule *module = entry ? entry() : nullptr;
    if (!module || module->version != ModuleVersion || module->kind != kind || !module->decode) {
        *complaint = path + ": not this helper's module for its format";
        return false;
    }
    if (module->prepare)
        module->prepare();
    useDecoder(*module);
    return true;
}

} // namespace

std::string moduleFile(Kind kind)
{
    for (const Named &named : moduleNames) {
        if (named.kind == kind)
            return std::string("decoders/") + named.name + ".so";
    }
    return {};
}

void useDecoder(const DecoderModule &module)
{
    if (module.kind > Kind::Unknown && module.kind < Kind::Count)
        decoders[std::size_t(module.kind)] = module.decode;
}

WholeFileDecoder decoderFor(Kind kind)
{
    return kind > Kind::Unknown && kind < Kind::Count ? decoders[std::size_t(kind)].load() : nullptr;
}

bool loadDecoders(Kind kind, const std::string &folder, std::string *complaint)
{
    bool all = true;
    for (const Named &named : moduleNames) {
        if (kind != Kind::Unknown && kind != named.kind)
            continue;
        std::string why;
        if (!load(named.kind, folder, &why)) {
            if (all)
                *complaint = why;
            all = false;
        }
    }
    return all;
}

} // namespace decodehelper
