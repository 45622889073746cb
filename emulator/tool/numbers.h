// Numbers on the control program's command line.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace rqdxemu {

// A whole number in decimal or 0x-hexadecimal, at most max.
inline bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

}  // namespace rqdxemu
