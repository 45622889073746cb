// The settings record to and from configuration block 1, the write that
// stores and confirms (also through the flash), cluster and fault-bus
// settings, cache mode and the advanced cache parameter sets, the fault-bus
// slot states and LED test.
#include "settings_fixture.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/controller_settings.h>

#include <cstring>

namespace {

using rqdxemu::World;
namespace blk = rqdx::settings::block;
namespace rec = rqdx::settings::record;
namespace fb = rqdx::settings::faultbus;
namespace ct = rqdx::cachetuning;

// The commands of both ways to store the block. The direct way shows 2B, 2C and 2D; the way
// through the flash adds 44, 2E, 47 and 48. Filtering on the whole set also proves that the direct
// way sent none of the flash commands.
const std::vector<std::string> kStoreSteps = {"op:2B", "op:2C", "op:2D", "op:2E", "op:44", "op:47", "op:48"};

class Settings : public settings::Test {
protected:
    // The copy is static so that the returned pointer outlives the call. The next call overwrites
    // that copy, so a test must fetch the pointer again after every write it wants to look at, and
    // must not compare two results of this function with each other.
    static const std::uint8_t* StoredBlock() {
        static World w;
        w = settings::Current();
        return w.controllers[0].config1.bytes.data();
    }
};

TEST_F(Settings, TheRecordGoesIntoTheBlockAndComesBack) {
    CController c = Read(emulated::Preset("default"));
    std::uint8_t record[rec::kSize];
    ASSERT_TRUE(c.GetConfigRecord(record));
    record[rec::kValueA] = 9;
    record[rec::kValueB] = 5;  // a flag: stored as 1
    record[rec::kValueC] = 3;
    record[rec::kValueD] = 7;  // out of range: stored as 1
    // Channel 0 loses its channel option (a settable termination by default).
    le::put32(record, rec::kOptionPresent, 0);
    // Channel fields are offsets from the start of a channel's own part, and these parts lie
    // kChannelSize bytes apart. Channel 1 therefore uses the same field names as channel 0 from a
    // moved base.
    std::uint8_t* ch1 = record + rec::kChannelSize;
    le::put8(ch1, rec::kOwnId, 6);
    le::put32(ch1, rec::kOptionPresent, 1);
    le::put32(ch1, rec::kSwitch7, 1);
    le::put32(ch1, rec::kSwitch6, 0);
    le::put32(ch1, rec::kSwitch5, 1);
    record[rec::kSecondOptionCount] = 2;
    record[rec::kSecondOptions] = 0x11;
    record[rec::kSecondOptions + 1] = 0x22;
    ASSERT_TRUE(c.SetConfigRecord(record)) << std::hex << c.GetError();
    EXPECT_EQ(settings::StepsAmong(kStoreSteps), (std::vector<std::string>{"op:2B", "op:2C", "op:2D"}));

    const std::uint8_t* stored = StoredBlock();
    EXPECT_EQ(stored[blk::kValueA], 9);
    EXPECT_EQ(stored[blk::kFlagB], 1);
    EXPECT_EQ(stored[blk::kValueD], 1);
    // The block packs the id and the switches of a channel into one byte. Switch 6 was given as 0,
    // so comparing the whole byte also proves that its bit stayed clear.
    EXPECT_EQ(stored[blk::kChannelByte + 1], 6 | blk::kSwitch7 | blk::kSwitch5);
    EXPECT_EQ(stored[blk::kOptionPresent + 1], 1);
    EXPECT_EQ(stored[blk::kSecondOptionCount], 2);
    EXPECT_EQ(stored[blk::kSecondOptions + 1], 0x22);
    EXPECT_EQ(le::get32(stored, blk::kLength), 380u);

    std::uint8_t back[rec::kSize];
    ASSERT_TRUE(c.GetConfigRecord(back)) << "the object read the block again";
    EXPECT_EQ(back[rec::kValueD], 1);
    EXPECT_EQ(le::get8(back + rec::kChannelSize, rec::kOwnId), 6);
    EXPECT_EQ(le::get32(back + rec::kChannelSize, rec::kSwitch7), 1u);
    EXPECT_EQ(le::get32(back + rec::kChannelSize, rec::kSwitch5), 1u);
    // An absent option reads back as its own value and not as 0, which would look like a switch
    // that is merely off.
    EXPECT_EQ(le::get32(back, rec::kSwitch7), rec::kSwitchAbsent) << "channel 0 has no channel option";
    EXPECT_EQ(back[rec::kSecondOptionCount], 2);
}

TEST_F(Settings, AControllerThatStoresThroughTheFlashGetsTheBlockStagedThere) {
    World w = emulated::Preset("default");
    w.controllers[0].settingsStore.throughFlash = true;
    CController c = Read(w);
    std::uint8_t record[rec::kSize];
    ASSERT_TRUE(c.GetConfigRecord(record));
    record[rec::kValueA] = 4;
    ASSERT_TRUE(c.SetConfigRecord(record)) << std::hex << c.GetError();
    // 2C appears twice, once before the flash commands and once after 48, just ahead of the
    // closing 2D. The lists are compared in order, so a flash command moved out of this place
    // fails the test.
    EXPECT_EQ(settings::StepsAmong(kStoreSteps),
              (std::vector<std::string>{"op:2B", "op:2C", "op:44", "op:2E", "op:47", "op:48", "op:2C", "op:2D"}));
    const World after = settings::Current();
    EXPECT_EQ(after.controllers[0].settingsStore.stores, 1u);
    EXPECT_FALSE(after.controllers[0].flash.open) << "the handle was closed";
    EXPECT_EQ(after.controllers[0].config1.bytes[blk::kValueA], 4);
}

TEST_F(Settings, AFailingStepStopsTheWriteAndTheObjectKeepsItsBlock) {
    // Each pass makes another command of the direct way fail, in a fresh world, so the write is
    // broken off at its first, second and third step in turn.
    for (std::uint32_t opcode : {0x2Bu, 0x2Cu, 0x2Du}) {
        SCOPED_TRACE(opcode);
        World w = emulated::Preset("default");
        w.faults.push_back(emulated::CommandFault(opcode, 0xFFFC));
        CController c = Read(w);
        std::uint8_t before[ControllerConfigArea::kBlockSize];
        // The bytes are copied because GetConfigBlock points into the object, and a comparison
        // through the pointer alone would compare the block with itself.
        std::memcpy(before, c.GetConfigBlock(), sizeof before);
        std::uint8_t record[rec::kSize];
        ASSERT_TRUE(c.GetConfigRecord(record));
        record[rec::kValueA] = 99;
        EXPECT_FALSE(c.SetConfigRecord(record));
        // The status 0xFFFC of the fault sits in the low 16 bits of the error, below 0x01000000.
        EXPECT_EQ(c.GetError(), 0x0100FFFCu);
        EXPECT_EQ(std::memcmp(before, c.GetConfigBlock(), sizeof before), 0);
        const std::vector<std::string> steps = settings::StepsAmong(kStoreSteps);
        // back() on an empty vector is undefined, so an empty list has to end the test here.
        ASSERT_FALSE(steps.empty());
        char last[16];
        // The word is built with the same %X format that Steps uses, so 0x2D gives "op:2D".
        std::snprintf(last, sizeof last, "op:%X", opcode);
        EXPECT_EQ(steps.back(), last) << "nothing after the failing step";
    }
}

TEST_F(Settings, OptionListsAreBoundedAndTheSecondOneNeedsItsFirmware) {
    World w = emulated::Preset("legacy");
    CController c = Read(w);
    std::uint8_t record[rec::kSize];
    ASSERT_TRUE(c.GetConfigRecord(record));
    record[rec::kFirstOptionCount] = 200;
    record[rec::kSecondOptionCount] = 3;
    // Both ways to hand over a record get the oversized count of 200 and must accept it. The count
    // is cut and the call still succeeds.
    ASSERT_TRUE(c.WriteConfigBlock(record)) << std::hex << c.GetError();
    ASSERT_TRUE(c.SetConfigRecord(record)) << std::hex << c.GetError();
    const std::uint8_t* stored = StoredBlock();
    EXPECT_EQ(stored[blk::kFirstOptionCount], 15) << "a count beyond the list's room is cut";
    EXPECT_EQ(stored[blk::kSecondOptionCount], 0) << "firmware 1.18 has no second list";

    // A count the controller reports beyond the room is cut as well.
    World big = emulated::Preset("default");
    // These counts are put straight into the emulated block, past the cut made on writing, so this
    // checks the cut on the reading side: 250 and 99 both come back as 15.
    big.controllers[0].config1.bytes[blk::kFirstOptionCount] = 250;
    big.controllers[0].config1.bytes[blk::kSecondOptionCount] = 99;
    CController d = Read(big);
    ASSERT_TRUE(d.GetConfigRecord(record));
    EXPECT_EQ(record[rec::kFirstOptionCount], 15);
    EXPECT_EQ(record[rec::kSecondOptionCount], 15);
}

TEST_F(Settings, ClusterChannelsAndFaultBusSettingsFillTheirFields) {
    CController c = Read(emulated::Preset("modern"));
    // Entry i of the flags becomes bit i of the mask: channels 0 and 2 give 1 + 4, which is 0b101.
    const std::uint32_t flags[CController::kChannels] = {1, 0, 1, 0, 0, 0};
    ASSERT_TRUE(c.SetClusterChannels(flags)) << std::hex << c.GetError();
    const std::uint8_t* stored = StoredBlock();
    EXPECT_EQ(stored[blk::kClusterMask], 0b101);
    EXPECT_EQ(stored[blk::kClusterMark], 10);
    // The cluster records follow one another by channel, so channel 2 starts two record sizes in.
    // Its head is compared as a whole, while for channel 1 below a zero first byte is enough.
    EXPECT_EQ(std::memcmp(stored + blk::kCluster + 2 * blk::kClusterSize, blk::kClusterRecordHead,
                          sizeof blk::kClusterRecordHead),
              0);
    EXPECT_EQ(stored[blk::kCluster + blk::kClusterSize], 0) << "channel 1 is no cluster channel";

    std::uint8_t faultBus[fb::kConfigSize] = {};
    faultBus[fb::kConfigSwitch2] = 1;
    faultBus[fb::kConfigSwitch0] = 2;
    faultBus[fb::kConfigSwitch1] = 3;
    // The record holds a 32-bit enable word per channel, hence the factor 4 for channel 2; the
    // block holds one byte per channel, so the same switch is found at kFaultBusEnable + 2.
    le::put32(faultBus, fb::kConfigEnable + 4 * 2, 1);
    ASSERT_TRUE(c.SetFaultBusConfig(faultBus)) << std::hex << c.GetError();
    // The pointer is fetched again because the copy behind it dates from before this write.
    stored = StoredBlock();
    EXPECT_EQ(stored[blk::kFaultBusSwitch2], 1);
    EXPECT_EQ(stored[blk::kFaultBusSwitch0], 2);
    EXPECT_EQ(stored[blk::kFaultBusSwitch1], 3);
    // The record left all but the switches and one enable word at zero. The written mark, the
    // period of 250 and the first LED default are therefore filled in by the object.
    EXPECT_EQ(stored[blk::kFaultBusWritten], 1);
    EXPECT_EQ(le::get16(stored, blk::kFaultBusPeriod), 250);
    EXPECT_EQ(le::get16(stored, blk::kFaultBusLeds), c.GetLedDefaults()[0]);
    EXPECT_EQ(stored[blk::kFaultBusEnable + 2], 1);
    EXPECT_EQ(stored[blk::kClusterMask], 0b101) << "the cluster settings stay";
}

TEST_F(Settings, FaultBusStatesMapTheLedCodesAndTheTestLightsOneChannel) {
    World w = emulated::Preset("modern");
    rqdxemu::Controller& mc = w.controllers[0];
    rqdxemu::Enclosure* shelf = nullptr;
    // The shelf pointer and mc point into w, so the edits below reach the controller under test
    // only because they are made before Read installs w.
    for (auto& e : mc.enclosures)
        if (e.kind == rqdxemu::kEnclosureFaultBus) shelf = &e;
    ASSERT_NE(shelf, nullptr);
    const std::uint8_t channel = shelf->channel;
    ASSERT_FALSE(mc.channels[channel].devices.empty());
    const rqdxemu::DeviceRef disk{channel, mc.channels[channel].devices[0].target, 0};
    // The last number is the slot. Slot 0 gets a disk that exists, slot 2 names target 15, where
    // no disk is, and slot 1 gets no entry; the three states checked below, 0, 1 and -2, follow
    // from this.
    shelf->entries.push_back({0, channel, disk.target, 0});
    shelf->entries.push_back({0, channel, 15, 2});
    mc.channels[channel].swapCounter = 123456;
    mc.channels[channel].shelfFault = true;
    CController c = Read(w);

    std::uint8_t states[fb::kStatesSize] = {};
    states[0] = 0;
    EXPECT_FALSE(c.GetFaultBusStates(states)) << "the states are asked by channel: channel 0 has no fault bus";
    std::memset(states, 0, sizeof states);
    // The buffer carries the question as well as the answer: its first byte names the channel to
    // ask. It is set again before each call because the answer goes into the same bytes.
    states[0] = channel;
    ASSERT_TRUE(c.GetFaultBusStates(states)) << std::hex << c.GetError();
    EXPECT_EQ(states[fb::kHeadActive], 0) << "the fault bus is not switched on";
    EXPECT_EQ(le::get32(states, fb::kHeadSwapCounter), 123456u);
    EXPECT_EQ(states[fb::kHeadShelf], 1) << "the SHELF fault";
    EXPECT_EQ(le::get32(states, fb::kStates), 0u) << "a working configured disk: LED off, disk OK";
    // get32 returns an unsigned value, so -2 would show as 4294967294 without the cast. States are
    // 4 bytes each, which puts slot 1 at offset 4 and slot 2 at offset 8.
    EXPECT_EQ(static_cast<std::int32_t>(le::get32(states, fb::kStates + 4)), -2) << "a slot without a disk";
    EXPECT_EQ(le::get32(states, fb::kStates + 8), 1u) << "a configured disk that is not there: remove/insert";

    EXPECT_FALSE(c.FaultBusLedTest(1)) << "no channel has its fault bus switched on";
    std::uint8_t faultBus[fb::kConfigSize] = {};
    // The same call that failed above succeeds once this channel is enabled: the LED test looks
    // for a channel whose fault bus is switched on and takes no channel from the caller.
    le::put32(faultBus, fb::kConfigEnable + 4 * channel, 1);
    ASSERT_TRUE(c.SetFaultBusConfig(faultBus));
    ASSERT_TRUE(c.FaultBusLedTest(3)) << std::hex << c.GetError();
    EXPECT_EQ(settings::Current().controllers[0].faultBusTest.channel, channel);
    states[0] = channel;
    ASSERT_TRUE(c.GetFaultBusStates(states));
    EXPECT_EQ(states[fb::kHeadActive], 1) << "switched on in the running block";
    // The same slot read 0 before the LED test. While the test runs, its raw code comes through in
    // place of a state.
    EXPECT_EQ(le::get32(states, fb::kStates), 1365u) << "a code without a state is kept";
    ASSERT_TRUE(c.FaultBusLedTest(0));
    EXPECT_FALSE(settings::Current().controllers[0].faultBusTest.on);
}

TEST_F(Settings, CacheModeAndParameterSets) {
    CController c = Read(emulated::Preset("default"));
    // The two arguments differ on purpose: 0 must land in cacheOn and 1 in delayedWrite, so
    // swapped arguments would show.
    ASSERT_TRUE(c.SetCacheMode(0, 1)) << std::hex << c.GetError();
    EXPECT_EQ(settings::Current().controllers[0].cache.cacheOn, 0);
    EXPECT_EQ(settings::Current().controllers[0].cache.delayedWrite, 1);

    std::uint8_t set[ct::kSize] = {};
    // The set is read first so that the write changes two fields and hands the others back as the
    // controller reported them.
    ASSERT_TRUE(c.ReadCacheConfig(1, set)) << std::hex << c.GetError();
    le::put32(set, ct::kParityFraction, 90);
    le::put32(set, ct::kBlockSize, 32);
    ASSERT_TRUE(c.WriteCacheConfig(1, set)) << std::hex << c.GetError();
    // The cut reaches the caller's buffer as well as the controller: 90 becomes 50 in set, and the
    // stored set below holds the same 50. A caller that needs its own numbers afterwards must keep
    // a copy.
    EXPECT_EQ(le::get32(set, ct::kParityFraction), 50u) << "lowered to the controller's maximum";
    World w = settings::Current();
    EXPECT_EQ(w.controllers[0].advancedCache.sets[1].blockSize, 32u);
    EXPECT_EQ(w.controllers[0].advancedCache.sets[1].parityFraction, 50u);

    ASSERT_TRUE(c.ActivateCacheConfig(1)) << std::hex << c.GetError();
    EXPECT_EQ(settings::Current().controllers[0].advancedCache.active, 1);
    // Loading the defaults has to replace the block size of 32 written above, so the result is
    // compared with a freshly built CacheTuning.
    ASSERT_TRUE(c.LoadDefaultCacheConfig(1)) << std::hex << c.GetError();
    EXPECT_EQ(settings::Current().controllers[0].advancedCache.sets[1].blockSize, rqdxemu::CacheTuning{}.blockSize);
}

TEST_F(Settings, AParameterSetBeyondTheControllersLimitsIsLoweredToThem) {
    CController c = Read(emulated::Preset("default"));
    std::uint8_t set[ct::kSize] = {};
    ASSERT_TRUE(c.ReadCacheConfig(1, set)) << std::hex << c.GetError();
    le::put32(set, ct::kNumSets, 999);
    // The largest 32-bit value must be compared as unsigned. Taken as signed it would be -1, lie
    // below the limit of 128 and slip through.
    le::put32(set, ct::kBlockSize, 0xFFFFFFFF);
    le::put32(set, ct::kMaxAgeDirty, 7000000);
    ASSERT_TRUE(c.WriteCacheConfig(1, set)) << std::hex << c.GetError();
    const rqdxemu::CacheTuning written = settings::Current().controllers[0].advancedCache.sets[1];
    EXPECT_EQ(written.numSets, 16u);
    EXPECT_EQ(written.blockSize, 128u);
    EXPECT_EQ(written.maxAgeDirty, 7000000u) << "a value within the limits stays";
}

TEST_F(Settings, ClearingTheLogEmptiesTheServiceMessages) {
    World w = emulated::Preset("default");
    w.controllers[0].serviceMessages.resize(3);
    // The second controller gets messages too, and a different number of them, so that a clear
    // reaching beyond controller 0 would be noticed.
    w.controllers[1].serviceMessages.resize(2);
    CController c = Read(w);
    ASSERT_TRUE(c.ClearLogBuffer()) << std::hex << c.GetError();
    EXPECT_TRUE(settings::Current().controllers[0].serviceMessages.empty());
    EXPECT_EQ(settings::Current().controllers[1].serviceMessages.size(), 2u) << "the other controller keeps its log";
}

TEST_F(Settings, TheLogBufferIsClearedAndItsNewPositionAcknowledged) {
    CController c = Read(emulated::Preset("default"));
    // The log word is taken before the clear because its value afterwards is not fixed here; the
    // test asks only that it has changed.
    const std::uint32_t before = settings::Current().controllers[0].logWord;
    ASSERT_TRUE(c.ClearLogBuffer()) << std::hex << c.GetError();
    // The order matters: 7E, the acknowledgement, must come after both log commands, and each of
    // the three is sent exactly once.
    EXPECT_EQ(settings::StepsAmong({"op:2000002E", "op:2000002F", "op:7E"}),
              (std::vector<std::string>{"op:2000002E", "op:2000002F", "op:7E"}));
    EXPECT_NE(settings::Current().controllers[0].logWord, before);
}

}  // namespace
