// Texts in controller records: zero-padded within their fields, and, as
// the hardware does it, without a terminator when a text fills its field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace rqdxemu {

// Writes text into the field at of size bytes, which the caller has zeroed.
inline void putTextField(std::uint8_t* record, std::size_t at, std::size_t size, const std::string& text) {
    std::memcpy(record + at, text.data(), std::min(text.size(), size));
}

}  // namespace rqdxemu
