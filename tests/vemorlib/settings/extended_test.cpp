// The operations nothing in the console calls, against the emulated
// controller: the extended data walk, the event mask, the raw requests the
// local transport refuses, the synchronisation of the drives under a host
// drive, the I/O processor of a channel and the removal of the stored
// enclosure configurations.
#include "settings_fixture.h"

#include <krxlib/krxblockrequests.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/extended_data.h>

#include <algorithm>
#include <utility>

#include "driver/trace.h"
#include "presets/builders.h"

namespace {

using rqdxemu::World;
namespace ex = rqdx::extended;

constexpr std::uint32_t kExt = ex::kOpcodeBase;
constexpr krxStatus kRefusedByTransport = 0x80000003;

// The controller commands since the last call, as (opcode, object).
std::vector<std::pair<std::uint32_t, std::uint32_t>> Commands() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const std::string& line : emulated::TakeTrace()) {
        rqdxemu::TraceEntry e;
        // Lines that do not parse or carry another ioctl are dropped, so an empty result does not
        // mean an empty trace.
        if (rqdxemu::parseTraceLine(line, e) && e.ioctl == 0x4A00) out.emplace_back(e.opcode, e.object);
    }
    return out;
}

class Extended : public settings::Test {};

TEST_F(Extended, ChannelDataWalksEveryChannelEntryAndItem) {
    const World w = emulated::Preset("gate");
    CController c = Read(w);
    ASSERT_TRUE(c.ReadAllChannelData()) << std::hex << c.GetError();

    const rqdxemu::Controller& mc = w.controllers[0];
    // The walk expected is depth first: opcode 3 once, then each channel followed at once by its
    // entries, then opcode 6 and each logical drive by its number. The exact comparison would also
    // catch a command left over from Read.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{kExt + 3, 0xFFFF}};
    for (std::uint32_t ch = 0; ch < mc.channels.size(); ++ch) {
        expected.emplace_back(kExt + 4, ch);
        // The object packs the channel into the high half and the entry into the low: channel 1,
        // entry 2 is 0x10002.
        for (std::uint32_t e = 0; e < mc.channels[ch].devices.size(); ++e) expected.emplace_back(kExt + 5, ch << 16 | e);
    }
    expected.emplace_back(kExt + 6, 0xFFFF);
    for (const rqdxemu::LogicalDrive& d : mc.logicalDrives) expected.emplace_back(kExt + 7, d.number);
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(c.GetError(), 0u);
}

TEST_F(Extended, TheFirstFailureEndsTheChannelDataWalk) {
    World w = emulated::Preset("gate");
    // This opcode is sent for a channel's entries, so the walk stops inside channel 0. The status
    // 0xFFFE comes back as 0x0100FFFE.
    w.faults.push_back(emulated::CommandFault(kExt + 5, 0xFFFE, true));
    CController c = Read(w);
    EXPECT_FALSE(c.ReadAllChannelData());
    EXPECT_EQ(c.GetError(), 0x0100FFFEu);
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 3u) << "summary, the first channel, its first entry";
    EXPECT_EQ(commands.back(), std::make_pair(kExt + 5, 0u));
}

TEST_F(Extended, EventMaskIsWrittenAndReadBack) {
    CController c = Read(emulated::Preset("single"));
    ASSERT_TRUE(c.WriteEventMask(0x00F0)) << std::hex << c.GetError();
    // Checked in the emulated controller itself before reading back, so that a write and a read
    // with the same mistake cannot cover for each other.
    EXPECT_EQ(settings::Current().controllers[0].eventMask, 0x00F0u);

    // The caller's record need not ask itself: the read sets byte 11.
    std::uint8_t record[ex::eventmask::kReadSize] = {};
    ASSERT_TRUE(c.ReadEventMask(record)) << std::hex << c.GetError();
    EXPECT_EQ(le::get32(record, ex::eventmask::kMask), 0x00F0u);
    EXPECT_EQ(record[ex::eventmask::kRead], 1);
    // The write goes out first, then the read, both on object 0xFFFFFFFF. The list is taken before
    // the null call, so it says nothing about that one.
    EXPECT_EQ(Commands(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kExt + 11, 0xFFFFFFFF},
                                                                                {kExt + 10, 0xFFFFFFFF}}));
    EXPECT_FALSE(c.ReadEventMask(nullptr));
    EXPECT_EQ(c.GetError(), vemorErrInvalidParameter);
}

TEST_F(Extended, RawRequestsByServiceAndClass) {
    CController c = Read(emulated::Preset("single"));
    struct Row {
        std::uint32_t service, kind;
        krxStatus status;
    };
    // Block reads, writes and the pass-through reach the transport, which
    // refuses them; other combinations never leave the object.
    const Row rows[] = {
        {9, 1, kRefusedByTransport}, {9, 2, kRefusedByTransport}, {3, 2, kRefusedByTransport},
        {3, 7, kRefusedByTransport}, {9, 5, vemorErrNotSupported}, {9, 0, vemorErrNotSupported},
        {4, 1, vemorErrNotSupported},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.service << "/" << r.kind);
        std::uint8_t request[CController::kRawRecord + krxPassThroughRequest::kData + 16] = {};
        le::put32(request, CController::kRawService, r.service);
        le::put32(request, CController::kRawClass, r.kind);
        // A marker that differs from this controller's number, 0: a request passed on has it
        // replaced by 0, one turned down in the object keeps 0x55.
        le::put16(request, CController::kRawRecord, 0x55);
        std::uint32_t error = 0;
        EXPECT_FALSE(c.RawRequest(&error, request));
        // The status arrives twice, in the caller's variable and in the object's error word.
        EXPECT_EQ(error, r.status);
        EXPECT_EQ(c.GetError(), r.status);
        const bool sent = r.status == kRefusedByTransport;
        EXPECT_EQ(le::get16(request, CController::kRawRecord), sent ? 0 : 0x55) << "the record names this controller";
    }
    EXPECT_TRUE(Commands().empty()) << "nothing reached the driver";
    EXPECT_FALSE(c.RawRequest(nullptr, nullptr));
    EXPECT_EQ(c.GetError(), vemorErrInvalidParameter);
}

TEST_F(Extended, DrivesBelowAHostDriveAreSynchronised) {
    // The gate preset: host drive 0 on the RAID-5 array of drives 0-2,
    // host drive 3 on the mirror of drives 3 and 4; a host drive is added on disk drive 5.
    World w = emulated::Preset("gate");
    rqdxemu::preset::addDiskDrive(w.controllers[0], 5, {1, 2, 0});
    rqdxemu::preset::addHostDrive(w.controllers[0], 5);
    CController c = Read(w);
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();

    const std::pair<int, std::vector<std::uint16_t>> rows[] = {{0, {0, 1, 2}}, {3, {3, 4}}, {5, {5}}};
    for (const auto& [host, drives] : rows) {
        SCOPED_TRACE(host);
        // FindHostDrive takes a drive number and returns a place in the list, which need not be
        // the same; a negative result must not be used as an index.
        const int index = c.FindHostDrive(host);
        ASSERT_GE(index, 0);
        // The list gathers drives over several calls, so it is emptied for each row. The world is
        // already installed, hence the change goes through settings::Change and not w.
        settings::Change([](World& world) { world.controllers[0].driveRequests.synced.clear(); });
        ASSERT_TRUE(c.SyncDrivesBelow(c.GetHostDrives()[index])) << std::hex << c.GetError();
        EXPECT_EQ(settings::Current().controllers[0].driveRequests.synced, drives);
    }
}

TEST_F(Extended, ARefusedSynchronisationIsKeptAndTheOthersStillGo) {
    World w = emulated::Preset("gate");
    // The fault hits the first synchronisation only: drive 0 is refused, drives 1 and 2 still go
    // through. The call has to return false and keep that error although later commands succeed.
    w.faults.push_back(emulated::CommandFault(0x12, 0xFFFE, true));
    CController c = Read(w);
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    const int index = c.FindHostDrive(0);
    ASSERT_GE(index, 0);
    EXPECT_FALSE(c.SyncDrivesBelow(c.GetHostDrives()[index]));
    EXPECT_EQ(c.GetError(), 0x0100FFFEu);
    EXPECT_EQ(settings::Current().controllers[0].driveRequests.synced, (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(Extended, EachChannelHasItsIoProcessor) {
    CController c = Read(emulated::Preset("gate"));
    EXPECT_EQ(c.FindIoProcessor(0), -1) << "nothing before the rescan";
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    for (int ch = 0; ch < c.GetSummary().channelCount; ++ch) {
        SCOPED_TRACE(ch);
        // The result indexes GetPhysDrives, not the channels, so the entry found is asked for its
        // channel.
        const int index = c.FindIoProcessor(ch);
        ASSERT_GE(index, 0);
        EXPECT_EQ(c.GetPhysDrives()[index].GetChannelIndex(), ch);
        EXPECT_EQ(c.GetPhysDrives()[index].GetDeviceType(), 131);
    }
    // Channel numbers run from 0 to channelCount - 1, so the count itself and -1 are the nearest
    // values outside the range.
    EXPECT_EQ(c.FindIoProcessor(c.GetSummary().channelCount), -1);
    EXPECT_EQ(c.FindIoProcessor(-1), -1);
}

TEST_F(Extended, StoredEnclosureConfigurationsAreRemovedByType) {
    World w = emulated::Preset("enclosures");
    // Both kinds must hold something beforehand, or the checks for emptiness after each removal
    // would pass without proving anything.
    bool safteUsed = false, faultBusEntries = false;
    for (const rqdxemu::Enclosure& e : w.controllers[0].enclosures) {
        if (e.kind == rqdxemu::kEnclosureSafte)
            safteUsed |= std::any_of(e.slots.begin(), e.slots.end(), [](const auto& s) { return s.used; });
        if (e.kind == rqdxemu::kEnclosureFaultBus) faultBusEntries |= !e.entries.empty();
    }
    ASSERT_TRUE(safteUsed && faultBusEntries) << "the preset has both kinds configured";
    CController c = Read(w);

    // Type 2 clears the fault-bus entries and type 1 the SAF-TE slots. The fault bus goes first,
    // while SAF-TE slots are still in use, so a removal that takes too much is noticed.
    ASSERT_TRUE(c.RemoveEnclosureConfig(2)) << std::hex << c.GetError();
    World now = settings::Current();
    for (const rqdxemu::Enclosure& e : now.controllers[0].enclosures) {
        if (e.kind == rqdxemu::kEnclosureFaultBus) {
            EXPECT_TRUE(e.entries.empty());
        }
        if (e.kind == rqdxemu::kEnclosureSafte) {
            EXPECT_TRUE(std::any_of(e.slots.begin(), e.slots.end(), [](const auto& s) { return s.used; }))
                << "the SAF-TE configuration stays";
        }
    }
    ASSERT_TRUE(c.RemoveEnclosureConfig(1)) << std::hex << c.GetError();
    // now is a copy, so the state has to be fetched again after the second removal.
    now = settings::Current();
    for (const rqdxemu::Enclosure& e : now.controllers[0].enclosures) {
        if (e.kind == rqdxemu::kEnclosureSafte) {
            EXPECT_TRUE(std::none_of(e.slots.begin(), e.slots.end(), [](const auto& s) { return s.used; }));
        }
    }
    // A type other than the two above is refused with an error rather than ignored.
    EXPECT_FALSE(c.RemoveEnclosureConfig(3));
    EXPECT_EQ(c.GetError(), 0x0100FFFCu);
}

}  // namespace
