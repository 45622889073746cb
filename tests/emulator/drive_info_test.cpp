// The drive information (opcode 0x07), answered from the logical drive's
// state in the layout of the controller's parameter version.
#include <rqdx/records/drive_info.h>

#include <cstring>

#include "ops/ops.h"
#include "presets/builders.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

namespace di = rqdx::driveinfo;

// Sends the drive information command and returns the whole buffer, guard bytes included, so a
// test can check what was written as well as what was left alone. A test must store its world
// before asking, because the answer is built from the state file.
class DriveInfo : public EmulatorTest {
protected:
    // The answer for one drive of controller 0, in a buffer with a guard tail.
    std::vector<std::uint8_t> ask(std::uint32_t drive, CommandResult* result = nullptr,
                                  std::uint16_t length = di::kAnswerSize) {
        // A new Device for each question, opened on the state as it is at that moment.
        Device d(state_);
        // The buffer is 8 bytes longer than a full answer and filled with 0xAA. Bytes that still
        // read 0xAA were not touched by the command.
        std::vector<std::uint8_t> buffer(di::kAnswerSize + 8, 0xAA);
        const CommandResult r = command(d, 0, 0x07, drive, buffer.data(), length);
        if (result) *result = r;
        return buffer;
    }
};

// The length search is limited to 8 bytes, so a name that fills its field without a terminator,
// such as DATA0003, is read whole and does not run into the next field.
std::string nameAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(b.data()) + offset, le::textLength(b.data(), offset, 8));
}

// Drive 3 is the first component of a mirror and drive 4 its copy. The two answers show which
// component reports the mirror's name and its building state.
TEST_F(DriveInfo, CurrentLayoutCarriesTheDrivesState) {
    World w = buildPreset("gate");
    Controller& c = w.controllers[0];
    findLogicalDrive(c, 3)->name = "DATA0003";  // 8 long: no terminator
    findLogicalDrive(c, 3)->removable = true;
    // The mirror's name differs from the drive's own, so an answer that put either in the wrong
    // field would fail.
    findMirrorDrive(c, 3)->name = "MIRR";
    findMirrorDrive(c, 3)->state = MirrorState::build;
    LogicalDrive& copy = *findLogicalDrive(c, 4);
    copy.readOnly = true;
    copy.hotFix = true;
    copy.state = LogicalState::fault;
    setWorld(w);

    CommandResult r;
    const auto head = ask(3, &r);
    ASSERT_EQ(r.status, kStatusSuccess);
    namespace l = di::current;
    EXPECT_EQ(nameAt(head, l::kHeadName), "MIRR");
    EXPECT_EQ(nameAt(head, l::kName), "DATA0003");
    EXPECT_EQ(head[l::kRemovable], 1);
    EXPECT_EQ(head[l::kReadOnly], 0);
    EXPECT_EQ(head[l::kPool], 0);
    EXPECT_EQ(head[l::kState], 0) << "the mirror's first component is the source, not a copy";
    EXPECT_EQ(le::get32(head.data(), l::kCapacity), preset::k73GB);
    EXPECT_EQ(le::get32(head.data(), l::kSectorSize), 512u);
    EXPECT_EQ(le::get32(head.data(), l::kDeviceCount), 1u);
    EXPECT_EQ(le::get32(head.data(), l::kKind), 0u);
    EXPECT_EQ(head[di::kAnswerSize], 0xAA) << "nothing past the answer";

    const auto second = ask(4);
    EXPECT_EQ(nameAt(second, l::kHeadName), "") << "only the first component carries the mirror's name";
    EXPECT_EQ(second[l::kReadOnly], 1);
    EXPECT_EQ(second[l::kPool], di::kPoolHotFix);
    // The state is a set of bits: fault comes from the drive itself and building from the mirror,
    // and both appear at once in the copy's answer.
    EXPECT_EQ(second[l::kState], di::kStateFault | di::kStateBuilding);
}

// The kind sits above bit 12 of the word, so 16 is sent as 0x10000 and 32 as 0x20000. A chain that
// is missing is reported as 48, which is 32 with the 16 bit added, while a chain in fault keeps
// the plain 32.
TEST_F(DriveInfo, KindTravelsShifted) {
    const struct {
        LogicalKind kind;
        LogicalState state;
        std::uint32_t word;
    } cases[] = {
        {LogicalKind::disk, LogicalState::ready, 0},
        {LogicalKind::raid0, LogicalState::ready, 16u << 12},
        {LogicalKind::chain, LogicalState::fault, 32u << 12},
        {LogicalKind::chain, LogicalState::missing, 48u << 12},
    };
    for (const auto& k : cases) {
        World w = buildPreset("gate");
        findLogicalDrive(w.controllers[0], 0)->kind = k.kind;
        findLogicalDrive(w.controllers[0], 0)->state = k.state;
        setWorld(w);
        EXPECT_EQ(le::get32(ask(0).data(), di::current::kKind), k.word) << name(k.kind) << " " << name(k.state);
    }
}

// Sets the same kinds of flags as the test of the current layout, but on a controller whose
// parameter version is 262, so the answer must use the other offsets.
TEST_F(DriveInfo, Version262UsesTheOldLayout) {
    World w = buildPreset("old");
    Controller& c = w.controllers[0];
    ASSERT_EQ(parameterVersion(c), 262u);
    preset::addDiskDrive(c, 1, {0, 1, 0});
    LogicalDrive& ld = *findLogicalDrive(c, 1);
    ld.name = "OLD1";
    ld.removable = true;
    ld.readOnly = true;
    ld.hotFix = true;  // the old layout has no place for it
    ld.state = LogicalState::fault;
    setWorld(w);

    const auto b = ask(1);
    namespace l = di::v262;
    EXPECT_EQ(nameAt(b, l::kName), "OLD1");
    EXPECT_EQ(b[l::kRemovable], 1);
    EXPECT_EQ(b[l::kReadOnly], 1);
    EXPECT_EQ(b[l::kState], di::kStateFault);
    EXPECT_EQ(le::get32(b.data(), l::kCapacity), preset::k18GB / 2);
    EXPECT_EQ(le::get32(b.data(), l::kDeviceCount), 1u);
    EXPECT_EQ(le::get32(b.data(), l::kKind), 0u);
    // The buffer came in filled with 0xAA, so zeros here mean that the answer covers its full size
    // and clears what it does not use. It also shows that hotFix leaves no trace in this layout.
    for (std::size_t i = l::kState + 1; i < di::kAnswerSize; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
}

TEST_F(DriveInfo, AnUnknownDriveIsRefusedAndTheBufferLeftAlone) {
    setPreset("gate");
    // 0x10003 has 3 in its lower 16 bits, and drive 3 exists. It would be answered if the number
    // were cut to 16 bits, so the refusal proves that the whole number is looked at.
    for (std::uint32_t drive : {9u, 0xFFFFu, 0x10003u}) {
        CommandResult r;
        const auto b = ask(drive, &r);
        EXPECT_EQ(r.status, 0xFFFE) << drive;
        EXPECT_EQ(b, std::vector<std::uint8_t>(b.size(), 0xAA)) << drive;
    }
}

// The caller offers 20 bytes. That is no error: the command succeeds and the answer is cut off,
// with byte 20 the first that must still hold the fill.
TEST_F(DriveInfo, AShortBufferGetsOnlyWhatItHolds) {
    setPreset("gate");
    CommandResult r;
    const auto b = ask(0, &r, 20);
    EXPECT_EQ(r.status, kStatusSuccess);
    for (std::size_t i = 20; i < b.size(); ++i) EXPECT_EQ(b[i], 0xAA) << "byte " << i;
}

}  // namespace
}  // namespace rqdxemu::test
