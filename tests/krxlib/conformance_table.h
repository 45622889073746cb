// The conformance table: one row per builder call, naming every request it
// sends (opcode, object, length, where its data lies and what it holds) and
// checked on both sides of the local transport through the command probe.
#pragma once

#include "command_probe.h"

#include <krxlib/krxrequest.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace conformance {

inline constexpr std::uint16_t kCtl = 5;
inline constexpr std::uint32_t kObj = 7;
inline constexpr std::uint32_t W = 0xFFFF;
inline constexpr std::ptrdiff_t kOwn = -1;  // the builder's own buffer, not the caller's
inline constexpr std::size_t kBufferSize = 4096;

using Buffer = std::uint8_t*;
using Bytes = std::vector<std::uint8_t>;

struct Expect {
    bool back;
    std::uint32_t opcode;
    std::uint32_t object;
    std::uint16_t length;
    std::ptrdiff_t at;  // where in the caller's buffer the data pointer points, or kOwn
    Bytes bytes;        // what the driver saw; empty with a caller's buffer: that buffer unchanged
    std::uint32_t reserved = 0;  // the block's first word
};

inline Expect back(std::uint32_t op, std::uint32_t obj, std::uint16_t len, std::ptrdiff_t at = 0, Bytes bytes = {}) {
    return {true, op, obj, len, at, std::move(bytes)};
}
inline Expect sent(std::uint32_t op, std::uint32_t obj, std::uint16_t len, std::ptrdiff_t at = 0, Bytes bytes = {}) {
    return {false, op, obj, len, at, std::move(bytes)};
}
inline Expect none(std::uint32_t op, std::uint32_t obj) { return {false, op, obj, 0, 0, {}}; }
inline Expect withReserved(Expect e, std::uint32_t reserved) {
    e.reserved = reserved;
    return e;
}

struct Row {
    std::string call;
    std::function<krxStatus(Buffer)> invoke;
    std::vector<Expect> commands;
    std::function<void(Buffer)> prepare = {};
    std::map<std::uint32_t, ScriptedAnswer> answers = {};
    std::function<void(const std::uint8_t*)> after = {};
    // Runs with the probe in place before the call; what it sends is not checked.
    std::function<void(CommandProbe&)> setUp = {};
};

inline void PrintTo(const Row& row, std::ostream* os) { *os << row.call; }

// Fills the buffer with a pattern, runs the row and checks every request.
void runRow(const Row& row);

// A test name from the row's call text.
std::string rowName(const ::testing::TestParamInfo<Row>& info);

}  // namespace conformance
