/*
 * Runs one table row against a fresh probe and compares the commands it caused with the row's
 * list, in order and number. The caller's buffer is filled with a pattern and copied before the
 * call, so a check can tell where the data pointer led and whether the bytes sent were the
 * caller's own.
 */
#include "conformance_table.h"

#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <array>
#include <cctype>

namespace conformance {

namespace {

void checkCommand(const SeenCommand& s, const Expect& e, const std::uint8_t* buffer, const Bytes& before) {
    namespace c = rqdx::cmd;
    SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << e.opcode);
    EXPECT_EQ(s.header.kind, krxKindCommand);
    EXPECT_EQ(s.header.service, krxServiceCommand);
    EXPECT_EQ(s.header.dataBack, e.back ? 1 : 0);
    EXPECT_EQ(s.header.length, krxBlockWireSize);
    EXPECT_EQ(s.header.value, 0u);
    EXPECT_EQ(s.block.reserved0, e.reserved);
    EXPECT_EQ(s.block.commandClass, krxClassCommand);
    EXPECT_EQ(s.block.opcode, e.opcode);
    EXPECT_EQ(s.block.object, e.object);
    EXPECT_EQ(s.block.dataLength, e.length);

    ASSERT_TRUE(s.reachedDriver);
    const std::uint8_t* r = s.record.data();
    EXPECT_EQ(le::get16(r, c::kController), kCtl);
    EXPECT_EQ(le::get16(r, c::kService), krxServiceCommand);
    EXPECT_EQ(le::get16(r, c::kClass), krxClassCommand);
    EXPECT_EQ(le::get16(r, c::kDataLength), e.length);
    EXPECT_EQ(le::get32(r, c::kOpcode), e.opcode);
    EXPECT_EQ(le::get32(r, c::kObject), e.object);

    if (e.length == 0) {
        EXPECT_EQ(s.dataPointer, nullptr);
        return;
    }
    // The address serves for comparison and is not read through, since a builder's own buffer may
    // be gone by now; the bytes were copied while the driver had them.
    const auto* p = static_cast<const std::uint8_t*>(s.dataPointer);
    const bool inCaller = p >= buffer && p < buffer + kBufferSize;
    if (e.at == kOwn) {
        EXPECT_NE(p, nullptr);
        EXPECT_FALSE(inCaller) << "the builder should send its own record";
    } else {
        EXPECT_EQ(p, buffer + e.at) << "the builder should send the caller's buffer";
    }
    if (!e.bytes.empty()) {
        EXPECT_EQ(s.data, e.bytes);
    } else if (e.at != kOwn) {
        EXPECT_EQ(s.data, Bytes(before.begin() + e.at, before.begin() + e.at + e.length));
    }
}

}  // namespace

void runRow(const Row& row) {
    std::array<std::uint8_t, kBufferSize> buffer;
    // Gives 3, 10, 17 and so on. As 7 is odd, 256 neighbouring bytes all differ, so data sent from
    // a shifted offset shows up.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
    if (row.prepare) row.prepare(buffer.data());
    const Bytes before(buffer.begin(), buffer.end());

    CommandProbe probe;
    probe.answers = row.answers;
    if (row.setUp) {
        row.setUp(probe);
        // Drops what the setup sent, so that index 0 is the first command of the call under test.
        probe.seen.clear();
    }
    EXPECT_EQ(row.invoke(buffer.data()), krxSuccess);
    // Stops the row on a different count, since the loop below indexes both lists alike.
    ASSERT_EQ(probe.seen.size(), row.commands.size());
    for (std::size_t i = 0; i < row.commands.size(); ++i)
        checkCommand(probe.seen[i], row.commands[i], buffer.data(), before);
    if (row.after) row.after(buffer.data());
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    // Test names may hold letters, digits and underscores, so a space becomes an underscore. The
    // cast keeps isalnum within its valid range.
    for (char ch : info.param.call) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

}  // namespace conformance
