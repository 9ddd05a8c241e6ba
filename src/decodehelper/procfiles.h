#pragma once

#include <string>
#include <string_view>

// Small reads and writes of the kernel's files under /proc, before the lock-down.
namespace decodehelper {

bool writeFile(const char *path, const std::string &text);
// The whole file as text; empty when it cannot be read.
std::string readFile(const char *path);
// The number after 'key' in a "Key:   1234 kB" listing; -1 when absent or no number.
long long fieldOf(std::string_view text, std::string_view key);

} // namespace decodehelper
