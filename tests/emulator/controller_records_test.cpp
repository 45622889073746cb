// What a controller reports of itself beyond its information record, from
// its state: the records agree with each other in every preset, and the
// settings requests change the state they report.
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/channel_records.h>
#include <rqdx/records/cluster_info.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/edition_source.h>
#include <rqdx/records/fault_bus.h>
#include <rqdx/records/mode_record.h>

#include <cstring>

#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// The statuses used here, with 1 for success. A request for an object that is absent gets
// kNoSuchObject, one that is wrong in itself or not offered by the board gets kInvalid.
constexpr std::uint16_t kSuccess = 1;
constexpr std::uint16_t kNoSuchObject = 0xFFFE;
constexpr std::uint16_t kInvalid = 0xFFFC;

class ControllerRecords : public EmulatorTest {};

// Asks a controller for its edition source record. One buffer serves as request and answer: the
// caller's wanted size goes in, and the controller fills the record around it, up to that size or
// to what it has.
std::array<std::uint8_t, rqdx::editionsource::kSize> editionSource(const Device& d, std::uint16_t controller,
                                                                    std::uint32_t wanted) {
    namespace es = rqdx::editionsource;
    std::array<std::uint8_t, es::kSize> r{};
    le::put32(r.data(), es::kRequest, es::kRequestValue);
    le::put32(r.data(), es::kWanted, wanted);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. After
    // a failure the record is still returned and the caller's own checks go on.
    EXPECT_EQ(command(d, controller, 0x84, 0xFFFF, r.data(), es::kSize).status, kSuccess);
    return r;
}

// One firmware version behind the cache information, the controller
// information and the controller record; one channel count behind the
// information, the channel description and the channels' device counts;
// the same bus words from the driver and from the edition source record.
TEST_F(ControllerRecords, EveryPresetTellsOneStory) {
    for (const PresetInfo& preset : presetCatalog()) {
        SCOPED_TRACE(preset.name);
        const World w = buildPreset(preset.name);
        setWorld(w);
        Device d(state_);
        for (std::uint16_t n = 0; n < w.controllers.size(); ++n) {
            SCOPED_TRACE(n);
            const Controller& c = w.controllers[n];
            // The level packs the version as major * 256 + minor, so 2.32 is 2 * 256 + 32 = 544.
            EXPECT_EQ(c.firmware.level, firmwareMajor(c) * 256 + firmwareMinor(c));

            std::uint8_t cache[36] = {};
            ASSERT_EQ(command(d, n, 0x04, 0xFFFF, cache, sizeof cache).status, kSuccess);
            std::uint8_t info[rqdx::controllerinfo::kSize] = {};
            ASSERT_EQ(command(d, n, 0x28, 0xFFFF, info, sizeof info).status, kSuccess);
            const std::uint32_t version = le::get32(info, rqdx::controllerinfo::kFirmwareVersion);
            // The information record has the major number in the top byte of the version and the
            // minor in the next; the cache information holds both in one 16-bit word. A version of
            // 0x021D0000, which is 2.29, must appear there as 0x021D.
            EXPECT_EQ(le::get16(cache, 0), ((version >> 24) << 8) | ((version >> 16) & 0xFF));

            namespace d5 = rqdx::channels::description;
            // The count form is the short description without entries, enough to learn the number
            // of channels.
            std::uint8_t count[d5::kCountFormSize] = {};
            le::put32(count, d5::kSelector, d5::kSelectorValue);
            ASSERT_EQ(command(d, n, 0x5D, 0xFFFF, count, sizeof count).status, kSuccess);
            EXPECT_EQ(count[d5::kChannelCount], info[rqdx::controllerinfo::kChannelCount]);
            std::uint32_t described = 0;
            // Counts the channels by asking for the devices of number 0, 1, 2 and so on until a
            // request is refused. A board with two channels answers 0 and 1 and refuses 2, which
            // leaves described at 2. The buffer is set up anew on each pass with the number to ask
            // for.
            for (;; ++described) {
                std::uint8_t devices[rqdx::channels::devices::kSize] = {};
                le::put32(devices, 0, described);
                if (command(d, n, 0x20000005, rqdx::channels::kAnyChannel, devices, sizeof devices).status != kSuccess)
                    break;
            }
            EXPECT_EQ(described, info[rqdx::controllerinfo::kChannelCount]);

            // This record comes from the driver through an ioctl, not from a controller command,
            // so it must carry its own size and the controller's number before the call.
            std::uint8_t bus[rqdx::businfo::kSize] = {};
            le::put16(bus, rqdx::businfo::kRecordSize, rqdx::businfo::kSize);
            le::put16(bus, rqdx::businfo::kController, n);
            ASSERT_EQ(d.call(rqdx::kIoctlBusInfo, bus), 0);
            const auto source = editionSource(d, n, rqdx::editionsource::kBusInfoWanted);
            // The edition source holds bus word A with its two bytes in the opposite order to the
            // driver's record: 0x1234 here is 0x3412 there. Bus word D needs no swap; it is the
            // low 16 bits of the edition id.
            const std::uint16_t swapped = le::get16(source.data(), rqdx::editionsource::kBusWordA);
            EXPECT_EQ(le::get16(bus, 8), static_cast<std::uint16_t>(le::get32(source.data(), rqdx::editionsource::kEditionId)))
                << "bus word D";
            EXPECT_EQ(le::get16(bus, 10), static_cast<std::uint16_t>((swapped >> 8) | (swapped << 8))) << "bus word A";
        }
    }
}

TEST_F(ControllerRecords, TheEditionSourceFillsWhatTheControllerHasAndIsAskedFor) {
    namespace es = rqdx::editionsource;
    World w = buildPreset("modern");
    // A vendor text as long as its field leaves no room for a closing zero. Its length must
    // therefore be read with the field size as the limit, and the byte after the field shows
    // whether the text ran over.
    w.controllers[0].branding.vendor = std::string(32, 'V');  // fills its field
    w.controllers.push_back(buildPreset("legacy").controllers[0]);
    setWorld(w);
    Device d(state_);
    auto full = editionSource(d, 0, es::kSize);
    EXPECT_EQ(le::get32(full.data(), es::kFilled), es::kSize);
    EXPECT_EQ(le::get32(full.data(), es::kEditionId), es::kMakerEditionId);
    EXPECT_EQ(le::textLength(full.data(), es::kVendor, es::kVendorSize), 32u);
    EXPECT_EQ(full[es::kVendor + es::kVendorSize], 0) << "nothing spills behind the field";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(full.data()) + es::kProduct), "RAID Storage Manager");
    // Asked for less than the whole record, the controller fills only that much and reports the
    // smaller size.
    EXPECT_EQ(le::get32(editionSource(d, 0, es::kBusInfoWanted).data(), es::kFilled), es::kBusInfoWanted);
    // Controller 1 is the legacy board. It is asked for the full record but has only 400 bytes to
    // give, so the filled size is 400 and the product field stays zero as it was sent.
    const auto part = editionSource(d, 1, es::kSize);
    EXPECT_EQ(le::get32(part.data(), es::kFilled), 400u);
    EXPECT_EQ(part[es::kProduct], 0) << "a short record stops where it is filled";
}

TEST_F(ControllerRecords, TheControllerRecordFollowsTheFirmware) {
    namespace cr = rqdx::controllerrecord;
    World w = buildPreset("modern");
    w.controllers.push_back(buildPreset("default").controllers[0]);  // 2.32, battery present
    setWorld(w);
    Device d(state_);
    // What each firmware must report. Controller 1 has a battery in its state and still expects 0
    // in bbu, because its firmware 2.32 is too old to report one.
    struct Row {
        std::uint16_t controller;
        std::uint8_t safte, faultBusOnC, bbu;
        std::uint32_t features;
    } rows[] = {{0, 1, 1, 1, cr::kClusterFeatures}, {1, 1, 0, 0, 0}};
    for (const Row& r : rows) {
        std::uint8_t rec[cr::kSize] = {};
        // The caller states the size of the record in its length word; the last request of this
        // test leaves it at zero and is refused.
        le::put16(rec, cr::kLength, cr::kSize);
        ASSERT_EQ(command(d, r.controller, 0x5F, 0xFFFF, rec, sizeof rec).status, kSuccess);
        EXPECT_EQ(rec[cr::kFeatureByte] & cr::kSafteBit, r.safte) << r.controller;
        // The presence bytes run by channel from A, so + 2 is channel C.
        EXPECT_EQ(rec[cr::kFaultBusPresent + 2], r.faultBusOnC) << r.controller;
        EXPECT_EQ(rec[cr::kBbuPresent], r.bbu) << "battery bytes from 0x270000 on only";
        EXPECT_EQ(le::get32(rec, cr::kFeatureBits), r.features) << r.controller;
    }
    std::uint8_t unsized[cr::kSize] = {};
    EXPECT_EQ(command(d, 0, 0x5F, 0xFFFF, unsized, sizeof unsized).status, kInvalid) << "the length word is checked";
}

// The cluster features stand in the controller record of every board that
// has them; the cluster information reports a cluster only where the board
// runs in one, and only from firmware x.30 on.
TEST_F(ControllerRecords, TheClusterInformationTellsWhetherTheBoardRunsInACluster) {
    namespace cr = rqdx::controllerrecord;
    namespace cl = rqdx::clusterinfo;
    World w = buildPreset("cluster");
    w.controllers.push_back(buildPreset("standalone").controllers[0]);
    w.controllers.push_back(buildPreset("cluster").controllers[0]);
    // Controller 2 is the same board as controller 0 but for its firmware, 0x02 and 0x1D for 2.29.
    // A different answer can only come from the version.
    w.controllers.back().firmware.version = 0x021D0000;  // 2.29
    setWorld(w);
    Device d(state_);
    // The rows expect different flags although the loop finds the same feature bits on each board:
    // what a board is able to do and whether it runs in a cluster are reported apart.
    const struct {
        std::uint16_t controller;
        std::uint8_t flags;
        const char* what;
    } rows[] = {{0, cl::kClusterCapable, "in a cluster"}, {1, 0, "in no cluster"}, {2, 0, "before x.30"}};
    for (const auto& r : rows) {
        std::uint8_t rec[cr::kSize] = {};
        le::put16(rec, cr::kLength, cr::kSize);
        ASSERT_EQ(command(d, r.controller, 0x5F, 0xFFFF, rec, sizeof rec).status, kSuccess) << r.what;
        EXPECT_EQ(le::get32(rec, cr::kFeatureBits), cr::kClusterFeatures) << r.what;
        std::uint8_t cluster[cl::kSize] = {0xFF};
        ASSERT_EQ(command(d, r.controller, 0x10010006, cl::kWholeController, cluster, sizeof cluster).status,
                  kSuccess) << r.what;
        EXPECT_EQ(cluster[cl::kFlags], r.flags) << r.what;
    }
}

TEST_F(ControllerRecords, SettingsRequestsChangeWhatTheyReport) {
    setPreset("modern");
    Device d(state_);
    // Request 0x17 writes the alarm setting from this byte and 0x16 reads it back into the same
    // byte.
    std::uint8_t alarm = 0;
    ASSERT_EQ(command(d, 0, 0x17, 0xFFFF, &alarm, 1).status, kSuccess);
    EXPECT_FALSE(world().controllers[0].audibleAlarm);
    // A value that the setting cannot have, so that a read which left the byte untouched would be
    // noticed.
    alarm = 9;
    ASSERT_EQ(command(d, 0, 0x16, 0xFFFF, &alarm, 1).status, kSuccess);
    EXPECT_EQ(alarm, 0);

    namespace mr = rqdx::moderecord;
    std::uint8_t mode[mr::kSize] = {};
    le::put32(mode, mr::kSelector, mr::kSelectorValue);
    // One request both reads and writes the mode, and this byte decides which: 1 stores the flags,
    // 0 only reports them.
    mode[mr::kWrite] = 1;
    mode[mr::kFlags] = mr::kNonBuild;
    ASSERT_EQ(command(d, 0, 0x6E, 0xFFFF, mode, sizeof mode).status, kSuccess);
    EXPECT_TRUE(world().controllers[0].nonBuild);
    // Cleared after the write, so that the flag found below comes from the controller and not from
    // the bytes sent before. It also sets the write byte back to 0, which makes the next request a
    // read.
    std::memset(mode, 0, sizeof mode);
    le::put32(mode, mr::kSelector, mr::kSelectorValue);
    ASSERT_EQ(command(d, 0, 0x6E, 0xFFFF, mode, sizeof mode).status, kSuccess);
    EXPECT_EQ(le::get32(mode, mr::kModeWord), 1u);
    EXPECT_EQ(mode[mr::kFlags], mr::kNonBuild);

    setPreset("single");  // offers no Non-Build mode
    // The preset replaces the whole state, and a new device is opened on it. The refused write
    // must leave nonBuild false, so the refusal has to come before any change.
    Device other(state_);
    std::memset(mode, 0, sizeof mode);
    le::put32(mode, mr::kSelector, mr::kSelectorValue);
    mode[mr::kWrite] = 1;
    mode[mr::kFlags] = mr::kNonBuild;
    EXPECT_EQ(command(other, 0, 0x6E, 0xFFFF, mode, sizeof mode).status, kInvalid);
    EXPECT_FALSE(world().controllers[0].nonBuild);
}

TEST_F(ControllerRecords, RequestsForWhatTheControllerLacksAreRefused) {
    World w = buildPreset("modern");
    // Prepares the state for the checks below: drive 1 belongs to the cluster, which its access
    // flags must show, and cache set 1 gets a block size by which it can be recognised.
    w.controllers[0].hostDrives[1].clusterOwned = true;
    w.controllers[0].advancedCache.sets[1].blockSize = 32;
    setWorld(w);
    Device d(state_);
    namespace fb = rqdx::faultbus;
    // Writes the address anew before each call, since the buffer is also where the answer goes.
    // Returns only the status; the answer stays in the caller's buffer.
    auto faultBus = [&](std::uint32_t address, std::uint8_t* out) {
        le::put32(out, fb::kAddress, address);
        return command(d, 0, 0x20023, 0xFFFF, out, fb::kSize).status;
    };
    std::uint8_t bus[fb::kSize] = {};
    ASSERT_EQ(faultBus(fb::kAllNonIntelligent, bus), kSuccess);
    EXPECT_EQ(le::get32(bus, fb::kEnclosureCount), 1u);
    EXPECT_EQ(le::get32(bus, fb::kChannelCount), 1u);
    // The low part of the address picks the enclosure, counted from 0. With one enclosure, index 1
    // is well formed but absent, so the status differs from that of the malformed address after
    // it.
    EXPECT_EQ(faultBus(fb::kAllNonIntelligent | 1, bus), kNoSuchObject) << "one enclosure only";
    EXPECT_EQ(faultBus(0x10000, bus), kInvalid) << "not a non-intelligent enclosure";

    namespace ct = rqdx::cachetuning;
    std::uint8_t set[ct::kSize] = {};
    // Sets are named by their number plus kSetOffset, so this asks for set 1. The block size of 32
    // proves that set 1 was read, while the set number in the answer tells which set is in force,
    // here still 0.
    set[ct::kSelector] = ct::kSetOffset + 1;
    ASSERT_EQ(command(d, 0, 0x31, 0xFFFF, set, sizeof set).status, kSuccess);
    EXPECT_EQ(le::get32(set, ct::kBlockSize), 32u);
    EXPECT_EQ(set[ct::kSetNumber], ct::kSetOffset) << "set 0 is in force";
    // Set 2 does not exist and gives kNoSuchObject; a bare 1 without the offset is no valid name
    // at all and gives kInvalid.
    set[ct::kSelector] = ct::kSetOffset + 2;
    EXPECT_EQ(command(d, 0, 0x31, 0xFFFF, set, sizeof set).status, kNoSuchObject);
    set[ct::kSelector] = 1;
    EXPECT_EQ(command(d, 0, 0x31, 0xFFFF, set, sizeof set).status, kInvalid) << "RAID firmware names sets with the offset";

    namespace cl = rqdx::clusterinfo;
    std::uint8_t cluster[cl::kSize] = {};
    ASSERT_EQ(command(d, 0, 0x10010006, cl::kWholeController, cluster, sizeof cluster).status, kSuccess);
    EXPECT_EQ(cluster[cl::kFlags], cl::kClusterCapable);
    // With a host drive's number as the object, the same request reports which nodes may reach
    // that drive instead of what the controller can do. Number 77 names no drive.
    ASSERT_EQ(command(d, 0, 0x10010006, w.controllers[0].hostDrives[1].number, cluster, sizeof cluster).status,
              kSuccess);
    EXPECT_EQ(cluster[cl::kFlags], cl::kThisNodeAccess | cl::kOtherNodesAccess);
    EXPECT_EQ(command(d, 0, 0x10010006, 77, cluster, sizeof cluster).status, kNoSuchObject);

    // The first byte names the area, and 3 is one past the last.
    std::uint8_t area[16] = {3};
    EXPECT_EQ(command(d, 0, 0x4E, 0xFFFF, area, sizeof area).status, kInvalid) << "areas 1 and 2 only";
    std::uint8_t log[4] = {};
    // The request is refused because of the object 0xFFFF it is addressed to, which stands for the
    // controller in the requests above.
    EXPECT_EQ(command(d, 0, 0x2000002F, 0xFFFF, log, sizeof log).status, kInvalid) << "the log has its own object";
}

}  // namespace
}  // namespace rqdxemu::test
