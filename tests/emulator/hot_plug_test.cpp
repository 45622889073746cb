// The emulated controller's hot-plug commands: the targets offered for a
// new disk (0x75), the announcement of the disk to come (0x10000002) with
// the slot of a failed member and a Fibre Channel loop's "any ID", and the
// phase the control program shows.
#include <rqdx/records/controller_settings.h>

#include <algorithm>
#include <cstring>

#include "model/changes.h"
#include "presets/builders.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

namespace hp = rqdx::settings::hotplug;
using namespace preset;

constexpr std::uint16_t kBegin = 0x20, kEnd = 0x21, kTargets = 0x75;
constexpr std::uint32_t kAnnounce = 0x10000002;
constexpr std::uint32_t kAnyDriveObject = 0xFFFFFFFF;
constexpr std::uint16_t kOk = 1, kIllegal = 0xFFFA, kInvalid = 0xFFFC, kNoObject = 0xFFFE;

// Channel 0 (SCSI, own ID 7): a disk of drive 0 at 0, a failed disk of
// drive 2 at 2, an enclosure's processor at 5, a device answering only at
// LUN 1 of target 9. Channel 1, a Fibre Channel loop of 126 IDs: a disk at
// 1. Channel 2, SATA with 4 ports: a disk at 3 (no own ID on SATA).
World HotPlugWorld() {
    Controller c = makeController("RX-HP", 0x00E00001, {2, 40, 0, 0x100}, 128);
    addChannel(c, kChannelScsi, 10, 16);
    addChannel(c, kChannelFibre, 0, 126);
    addChannel(c, kChannelSata, 0, 4);
    addDevice(c, 0, makeDisk(0, "MERIDIAN", "MS3600", k36GB, "HP0"));
    addDiskDrive(c, 0, {0, 0, 0});
    addDevice(c, 0, makeDisk(2, "MERIDIAN", "MS3600", k36GB, "HP2"));
    addDiskDrive(c, 2, {0, 2, 0});
    PhysicalDevice processor = makeDisk(5, "TALLIS", "SAFTE", 0, "HP5");
    processor.type = kDeviceTypeProcessor;
    addDevice(c, 0, processor);
    PhysicalDevice lun1 = makeDisk(9, "MERIDIAN", "MS3600", k36GB, "HP9");
    lun1.lun = 1;
    addDevice(c, 0, lun1);
    addDevice(c, 1, makeDisk(1, "TALLIS", "TF14600FC", k146GB, "HPF1"));
    addDevice(c, 2, makeDisk(3, "MERIDIAN", "MS2500AS", k250GB, "HPS3"));
    World w = worldOf({c});
    EXPECT_EQ(failDisk(w, 0, {0, 2, 0}, 0), "");
    return w;
}

std::vector<unsigned> Offered(const std::uint8_t* record) {
    std::vector<unsigned> targets;
    for (unsigned t = 0; t < hp::kMaxTargets; ++t)
        if (record[hp::kTargetsBitmap + t / 8] & (1u << (t % 8))) targets.push_back(t);
    return targets;
}

std::vector<unsigned> Range(unsigned from, unsigned to, std::initializer_list<unsigned> without) {
    std::vector<unsigned> r;
    for (unsigned t = from; t < to; ++t)
        if (std::find(without.begin(), without.end(), t) == without.end()) r.push_back(t);
    return r;
}

class HotPlugCommands : public EmulatorTest {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        setWorld(HotPlugWorld());
    }
    CommandResult announce(const Device& d, std::uint8_t channel, std::uint8_t target) {
        std::uint8_t record[hp::kAddDrives] = {channel, target, 0, 0};
        return command(d, 0, kAnnounce, kAnyDriveObject, record, sizeof record);
    }
    CommandResult plain(const Device& d, std::uint32_t opcode) { return command(d, 0, opcode, 0xFFFF, nullptr, 0); }
};

TEST_F(HotPlugCommands, OnlyTargetsWhereNoDeviceSitsAreOffered) {
    const struct {
        std::uint8_t channel;
        std::uint8_t usable;
        std::vector<unsigned> offered;
    } rows[] = {
        // own ID 7, the disks at 0 and 2 (failed or not), the processor at 5, a device at LUN 1 only
        {0, 16, Range(0, 16, {0, 2, 5, 7, 9})},
        {1, 126, Range(0, 126, {1, 7})},  // a loop's own ID is left out too
        {2, 4, Range(0, 4, {3})},         // SATA has no own ID
    };
    Device d(state_);
    for (const auto& r : rows) {
        SCOPED_TRACE("channel " + std::to_string(r.channel));
        std::uint8_t record[hp::kTargetsSize];
        std::memset(record, 0xFF, sizeof record);
        record[hp::kTargetsChannel] = r.channel;
        ASSERT_EQ(command(d, 0, kTargets, 0xFFFF, record, sizeof record).status, kOk);
        EXPECT_EQ(record[hp::kTargetsUsable], r.usable);
        EXPECT_EQ(Offered(record), r.offered);
    }
    std::uint8_t record[hp::kTargetsSize] = {9};
    EXPECT_EQ(command(d, 0, kTargets, 0xFFFF, record, sizeof record).status, kNoObject) << "no channel 9";
}

TEST_F(HotPlugCommands, TheAnnouncementTakesAFreeSlotOrAFailedMembersButNoWorkingDevice) {
    const struct {
        const char* name;
        std::uint8_t channel;
        std::uint8_t target;
        std::uint16_t status;
        const char* phase;
    } rows[] = {
        {"a free target", 0, 4, kOk, "armed at channel 0, ID 4"},
        {"the failed member's slot", 0, 2, kOk, "armed at channel 0, ID 2"},
        {"a working disk", 0, 0, kIllegal, "begun"},
        {"an enclosure's processor", 0, 5, kIllegal, "begun"},
        {"the controller's own ID", 0, 7, kInvalid, "begun"},
        {"beyond the channel", 0, 16, kInvalid, "begun"},
        {"any ID off a loop", 0, 0xFF, kInvalid, "begun"},
        {"any ID of the loop", 1, 0xFF, kOk, "armed at channel 1, any ID"},
        {"a disk of the loop", 1, 1, kIllegal, "begun"},
        {"a free port", 2, 1, kOk, "armed at channel 2, ID 1"},
        {"no such channel", 7, 1, kNoObject, "begun"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        setWorld(HotPlugWorld());
        Device d(state_);
        ASSERT_EQ(plain(d, kBegin).status, kOk);
        EXPECT_EQ(announce(d, r.channel, r.target).status, r.status);
        const World w = world();
        EXPECT_EQ(hotPlugPhaseText(w.controllers[0]), r.phase);
        if (r.status == kOk) {
            EXPECT_EQ(w.controllers[0].hotPlug.target, r.target);
        }
        ASSERT_EQ(plain(d, kEnd).status, kOk);
        EXPECT_EQ(hotPlugPhaseText(world().controllers[0]), "idle");
    }
}

TEST_F(HotPlugCommands, AnAnnouncementOutsideHotPlugIsRefused) {
    Device d(state_);
    EXPECT_EQ(announce(d, 0, 4).status, kIllegal);
    EXPECT_EQ(hotPlugPhaseText(world().controllers[0]), "idle");
}

}  // namespace
}  // namespace rqdxemu::test
