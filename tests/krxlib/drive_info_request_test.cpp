// krxGetDriveInfoReq: the two answer layouts, converted into one record.
#include "command_probe.h"

#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

namespace rec = rqdx::driveinfo::record;

// Byte i of the controller's answer is 0x40 + i, so every record byte tells
// which answer byte it came from.
std::vector<std::uint8_t> numberedAnswer() {
    std::vector<std::uint8_t> b(rqdx::driveinfo::kAnswerSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x40 + i);
    return b;
}

// Offset 0 is a real answer byte, as in span(0, 0, 8), so the marker for "must be zero" has to be
// negative.
constexpr int kZero = -1;

// For each record byte: the answer byte it holds, or kZero.
struct Layout {
    const char* name;
    std::uint32_t version;
    std::array<int, rec::kSize> source;
};

// Each pair is {record byte, answer byte}, record side first: span(12, 8, 4) gives {12, 8} up to
// {15, 11}.
std::vector<std::pair<int, int>> span(int to, int from, int width) {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < width; ++i) v.push_back({to + i, from + i});
    return v;
}

std::array<int, rec::kSize> mapOf(std::initializer_list<std::vector<std::pair<int, int>>> spans) {
    std::array<int, rec::kSize> m;
    // Filling first makes every record byte that no span names an expected zero, so the table also
    // states the gaps. For 262, record bytes 8 to 11 are such a gap.
    m.fill(kZero);
    for (const auto& s : spans)
        for (auto [to, from] : s) m[static_cast<std::size_t>(to)] = from;
    return m;
}

// The conversion table, byte by byte. The kind (record 32) and, for 262,
// the sector size (record 28) are checked apart.
const Layout kLayouts[] = {
    {"other versions", 263,
     mapOf({span(0, 0, 8), span(8, 8, 4), span(12, 12, 4), span(16, 16, 4), span(20, 20, 1), span(21, 21, 2),
            span(23, 56, 1), span(24, 24, 4), span(28, 28, 4), span(34, 36, 2), span(36, 32, 2), span(38, 48, 8),
            span(46, 44, 4), span(50, 23, 1)})},
    {"version 262", 262,
     mapOf({span(0, 0, 8), span(12, 8, 4), span(21, 12, 2), span(23, 40, 1), span(24, 16, 4), span(34, 24, 2),
            span(36, 20, 2), span(38, 32, 8)})},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Layout. Failure messages then show the layout's name.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class DriveInfoRequest : public ::testing::TestWithParam<Layout> {};

TEST_P(DriveInfoRequest, FillsEveryByteOfTheRecord) {
    const Layout& layout = GetParam();
    CommandProbe probe;
    // The version answered to 0x04 decides how the answer to 0x07 is laid out, so both must be
    // scripted before the call.
    probe.answers[0x04] = {le32Bytes(layout.version)};
    probe.answers[0x07] = {numberedAnswer()};
    std::uint8_t record[rec::kSize + 4];
    // The 0xAA fill shows up record bytes the call leaves unwritten, including those that must
    // become zero. The four extra bytes catch a write past the end.
    std::memset(record, 0xAA, sizeof record);
    // The record is request and result at once. These inputs go in after the fill, and on success
    // answer bytes replace them, so record byte 0 ends as 0x40.
    le::put16(record, rec::kController, 2);
    le::put16(record, rec::kDrive, 9);

    ASSERT_EQ(krxGetDriveInfoReq(record), krxSuccess);
    ASSERT_EQ(probe.seen.size(), 2u);
    EXPECT_EQ(probe.seen[1].block.object, 9u);

    const bool v262 = layout.version == 262;
    // The kind is computed rather than copied, so its expected value is derived from the same
    // numbered bytes. At offset 40 the word is 0x6B6A6968; shifted right by 12 it is 0x6B6A6, and
    // the 16-bit field keeps 0xB6A6.
    const std::uint32_t kindWord = le::get32(numberedAnswer().data(), v262 ? 28 : 40);
    EXPECT_EQ(le::get16(record, rec::kKind), static_cast<std::uint16_t>(kindWord >> 12));
    if (v262) {
        // The 262 table has no source for the sector size, so a fixed 512 is expected.
        EXPECT_EQ(le::get32(record, rec::kSectorSize), 512u);
    }
    for (std::size_t i = 0; i < rec::kSize; ++i) {
        if (i == rec::kKind || i == rec::kKind + 1) continue;
        if (v262 && i >= rec::kSectorSize && i < rec::kSectorSize + 4) continue;
        const int from = layout.source[i];
        // For 262, record byte 12 comes from answer byte 8 and must read 0x48.
        EXPECT_EQ(record[i], from == kZero ? 0 : 0x40 + from) << "record byte " << i;
    }
    for (std::size_t i = rec::kSize; i < sizeof record; ++i) EXPECT_EQ(record[i], 0xAA) << "past the record";
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the layout's own
// name, which has a space, can't serve here.
std::string layoutName(const ::testing::TestParamInfo<Layout>& info) {
    return info.param.version == 262 ? "Version262" : "OtherVersions";
}

INSTANTIATE_TEST_SUITE_P(Layouts, DriveInfoRequest, ::testing::ValuesIn(kLayouts), layoutName);

TEST(DriveInfoRequestKinds, KindComesFromTheShiftedWord) {
    struct Case {
        std::uint32_t version;
        std::size_t kindAt;
        std::uint32_t word;
        std::uint16_t kind;
    };
    // The low 12 bits drop out: 0x00020FFF gives 32, just as 0x00020000 does. What exceeds 16 bits
    // is cut: 0xFFFFF000 shifts to 0xFFFFF and is stored as 0xFFFF. The 512 row shows that a
    // version other than 263 also has its kind at offset 40.
    const Case cases[] = {
        {263, 40, 0x00000000, 0}, {263, 40, 0x00010000, 16}, {263, 40, 0x00020FFF, 32},
        {262, 28, 0x00030000, 48}, {262, 28, 0x00020000, 32}, {512, 40, 0xFFFFF000, 0xFFFF},
    };
    CommandProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " word 0x" << std::hex << c.word);
        // The highest answer byte in the conversion table is 56, so 57 bytes cover both layouts.
        std::vector<std::uint8_t> answer(57, 0);
        le::put32(answer.data(), c.kindAt, c.word);
        probe.answers[0x04] = {le32Bytes(c.version)};
        probe.answers[0x07] = {answer};
        std::uint8_t record[rec::kSize] = {};
        ASSERT_EQ(krxGetDriveInfoReq(record), krxSuccess);
        EXPECT_EQ(le::get16(record, rec::kKind), c.kind);
    }
}

TEST(DriveInfoRequestFailures, StopAtTheFailingCommandAndLeaveTheRecord) {
    struct Case {
        const char* what;
        std::uint32_t failing;
        ScriptedAnswer failure;
        krxStatus status;
        std::size_t commands;
    };
    // A refusal comes back as 0x01000000 plus the 16-bit command status, a driver error as
    // 0x10000000 plus errno. In the second row errno decides the result, although a command status
    // of 1 is scripted too. When 0x04 fails, 0x07 is not sent, hence one command and not two.
    const Case cases[] = {
        {"cache information refused", 0x04, {{}, 0xFFF7}, 0x0100FFF7, 1},
        {"cache information driver error", 0x04, {{}, 1, ENXIO}, 0x10000000 + ENXIO, 1},
        {"drive information refused", 0x07, {{}, 0xFFFA}, 0x0100FFFA, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new probe for each case keeps the count of seen commands and the failing script from
        // carrying over.
        CommandProbe probe;
        probe.answers[0x04] = {le32Bytes(263)};
        probe.answers[0x07] = {numberedAnswer()};
        // This must follow the two good scripts, since it replaces one of them.
        probe.answers[c.failing] = c.failure;
        std::uint8_t record[rec::kSize];
        std::memset(record, 0xAA, sizeof record);
        le::put16(record, 0, 1);
        le::put16(record, 2, 4);
        EXPECT_EQ(krxGetDriveInfoReq(record), c.status);
        EXPECT_EQ(probe.seen.size(), c.commands);
        EXPECT_EQ(le::get16(record, 0), 1);
        EXPECT_EQ(le::get16(record, 2), 4);
        // Bytes 0 to 3 hold the inputs checked above; from byte 4 on the fill must be intact, so
        // no partial result is written on failure.
        for (std::size_t i = 4; i < sizeof record; ++i) EXPECT_EQ(record[i], 0xAA) << "byte " << i;
    }
}

}  // namespace
