// Wire layouts of the request records, and the uname version parser.
#include <krxlib/krxrequest.h>
#include <krxlib/krxuname.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Every multi-byte field gets distinct bytes, so a swapped order or a shifted offset shows. The
// value starts at offset 4, the length at 12 and the data field at 16, low byte first.
TEST(RequestCodec, HeaderBytesSitWhereTheWireExpectsThem) {
    krxRequestHeader h;
    h.kind = 32;
    h.dataBack = 1;
    h.service = 9;
    h.value = 0x01020304;
    h.length = 64;
    std::uint8_t wire[krxHeaderWireSize];
    krxEncodeHeader(h, 0xA0B0C0D0, wire);
    const std::uint8_t expected[krxHeaderWireSize] = {32, 0, 1, 9, 4, 3, 2, 1, 0, 0, 0, 0,
                                                      64, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(wire, expected, sizeof wire), 0);

    krxRequestHeader back;
    std::uint32_t dataField = 0;
    krxDecodeHeader(wire, back, dataField);
    EXPECT_EQ(back.kind, 32);
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(back.length, 64);
    // The 32-bit data field is handed back separately, and the pointer in the header stays null.
    EXPECT_EQ(back.data, nullptr);
    EXPECT_EQ(dataField, 0xA0B0C0D0u);
}

// The opcode and object need more than 16 bits, so a truncated field would fail. The extra bytes
// count up from 1, which makes the 40 at offset 63 the one with index 39.
TEST(RequestCodec, BlockRoundTripKeepsThePassThroughBytes) {
    krxCommandBlock b;
    b.reserved0 = 5;
    b.commandClass = 5;
    b.dataLength = 380;
    b.opcode = 0x10000034;
    b.object = 0x2FFFF;
    for (std::size_t i = 0; i < sizeof b.extra; ++i) b.extra[i] = static_cast<std::uint8_t>(i + 1);
    std::uint8_t wire[krxBlockWireSize];
    krxEncodeBlock(b, 0x1234, wire);
    EXPECT_EQ(le::get16(wire, 8), 5);
    EXPECT_EQ(le::get16(wire, 10), 380);
    EXPECT_EQ(le::get32(wire, 12), 0x10000034u);
    EXPECT_EQ(le::get32(wire, 16), 0x2FFFFu);
    EXPECT_EQ(le::get32(wire, krxBlockWireData), 0x1234u);
    EXPECT_EQ(wire[63], 40);

    krxCommandBlock back;
    std::uint32_t dataField = 0;
    krxDecodeBlock(wire, back, dataField);
    EXPECT_EQ(back.opcode, b.opcode);
    EXPECT_EQ(back.object, b.object);
    EXPECT_EQ(back.dataLength, b.dataLength);
    EXPECT_EQ(std::memcmp(back.extra, b.extra, sizeof b.extra), 0);
    EXPECT_EQ(dataField, 0x1234u);
}

// Any non-digit ends a number, and a missing number is 0. In "#1 SMP" the '#' ends an empty first
// number, so the 1 becomes the minor. Numbers keep their low 16 bits: 70000 becomes 4464.
TEST(UnameVersion, ParsesThreeNumbersWithinTheText) {
    struct Row {
        const char* text;
        int major, minor, third;
    };
    const Row rows[] = {
        {"5.0.6", 5, 0, 6},   {"5.0.6a", 5, 0, 6}, {"7", 7, 0, 0},         {"", 0, 0, 0},
        {"5.", 5, 0, 0},      {"2.1", 2, 1, 0},    {"10-20-300", 10, 20, 300}, {"#1 SMP", 0, 1, 0},
        {"1.2.70000", 1, 2, 70000 & 0xFFFF},
    };
    for (const Row& row : rows) {
        // The size passed includes the terminator, as for a whole text field.
        const krxUnameVersion v = krxParseUnameVersion(row.text, std::strlen(row.text) + 1);
        EXPECT_EQ(v.major, row.major) << row.text;
        EXPECT_EQ(v.minor, row.minor) << row.text;
        EXPECT_EQ(v.third, row.third) << row.text;
    }
}

// Without a terminator the size is the only thing that stops the parser.
TEST(UnameVersion, StopsAtTheEndOfAnUnterminatedField) {
    const char field[5] = {'3', '.', '4', '.', '5'};  // no terminator
    const krxUnameVersion v = krxParseUnameVersion(field, sizeof field);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 4);
    EXPECT_EQ(v.third, 5);
    const char cut[3] = {'3', '.', '4'};
    // With a size of 2 the '4' lies outside the field, so the minor stays 0 although the digit is
    // there in memory.
    EXPECT_EQ(krxParseUnameVersion(cut, 2).minor, 0);
}

}  // namespace
