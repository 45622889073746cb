// One row per request of the controller refresh: a request whose failure
// ends the refresh leaves its status in the object (and no number), one
// whose failure is tolerated leaves success and its documented default.
#include "alloc_hook.h"
#include "emulated_driver.h"

#include <krxlib/krxstatus.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/fibre_channel.h>
#include <rqdx/records/flash_area.h>
#include <rqdx/records/mode_record.h>

#include <cerrno>
#include <cstring>

namespace {

using rqdxemu::World;

constexpr std::uint16_t kFailed = 0xFFF0;
// The object does not store the raw controller status but this wrapped form, so the fatal rows
// compare with the word and not with kFailed.
const std::uint32_t kFailedWord = krxControllerStatus(kFailed);

// One row is one faulty world and what the refresh makes of it. An error of 0 marks a tolerated
// failure, whose row then uses check to look at the default. The members are plain function
// pointers, so the lambdas in the table cannot capture anything.
struct Row {
    const char* request;
    const char* preset;
    void (*prepare)(World&);
    std::uint32_t error;                // what the object is left with
    void (*check)(const CController&);  // the default a tolerated failure leaves
};

// Without once, each request with this opcode is refused; with it, only the first. The difference
// matters for opcodes that the refresh sends more than once: 0x5D refused throughout loses the
// channel descriptions, but refused once loses only the channel count.
void Fails(World& w, std::uint32_t opcode, bool once = false) {
    w.faults.push_back(emulated::CommandFault(opcode, kFailed, once));
}

// For the fatal rows, where the error and the number are all that is tested.
void NoCheck(const CController&) {}

std::uint32_t ModeWord(const CController& c) { return le::get32(c.GetModeRecord(), rqdx::moderecord::kModeWord); }

// A failed ioctl leaves the system status, a refused command the controller status, and an answer
// that arrives but is not acceptable one of the library's own errors. Driver version 0x8001 is of
// the last kind: as a signed 16-bit number it is -32767. Where a fatal row sets once, the first
// refusal is already enough to end the refresh.
const Row kRows[] = {
    // Fatal: the identity up to the level check.
    {"driver version ioctl", "modern", [](World& w) { w.faults.push_back(emulated::IoctlFault(0x4A01, EIO)); },
     krxSystemStatus(EIO), NoCheck},
    {"driver version 0", "modern", [](World& w) { w.driver.version = 0; }, vemorErrDriverVersion, NoCheck},
    {"driver version negative", "modern", [](World& w) { w.driver.version = 0x8001; }, vemorErrDriverVersion,
     NoCheck},
    {"cache information 0x04", "modern", [](World& w) { Fails(w, 0x04); }, kFailedWord, NoCheck},
    {"bus information ioctl", "modern", [](World& w) { w.faults.push_back(emulated::IoctlFault(0x4A0B, EIO)); },
     krxSystemStatus(EIO), NoCheck},
    {"summary 0x15", "modern", [](World& w) { Fails(w, 0x15); }, kFailedWord, NoCheck},
    {"unknown bus code", "modern", [](World& w) { w.controllers[0].bus.code = 0x10; }, vemorErrUnknownController,
     NoCheck},
    {"controller information 0x28", "modern", [](World& w) { Fails(w, 0x28); }, kFailedWord, NoCheck},
    {"unsupported level", "modern", [](World& w) { w.controllers[0].firmware.level = 0x022B; },
     vemorErrFirmwareVersion, NoCheck},
    // Fatal: the records of a supported controller.
    {"controller record 0x5F", "modern", [](World& w) { Fails(w, 0x5F); }, kFailedWord, NoCheck},
    {"configuration block 1 0x29", "modern", [](World& w) { Fails(w, 0x29); }, kFailedWord, NoCheck},
    {"configuration block 2 0x2A", "modern", [](World& w) { Fails(w, 0x2A); }, kFailedWord, NoCheck},
    {"flash area 1 0x4E", "modern", [](World& w) { Fails(w, 0x4E, true); }, kFailedWord, NoCheck},
    {"channel information 0x2000003E", "modern", [](World& w) { Fails(w, 0x2000003E, true); }, kFailedWord,
     NoCheck},
    {"advanced cache parameters 0x31", "modern", [](World& w) { Fails(w, 0x31); }, kFailedWord, NoCheck},

    // Tolerated.
    {"driver flag and version record (refused by the local transport)", "modern", [](World&) {}, 0,
     [](const CController& c) {
         // The row prepares no fault, because this transport refuses the request anyway. The flag
         // stays clear and the number 0, yet the version text is there, so it does not depend on
         // this request.
         EXPECT_EQ(c.GetFlags() & CController::kFlagDriver4, 0u);
         EXPECT_STREQ(c.GetSummary().driverText, "3.05");
         EXPECT_EQ(c.GetSummary().driverVersionNumber, 0u);
     }},
    {"channel description 0x5D, both forms", "modern", [](World& w) { Fails(w, 0x5D); }, 0,
     [](const CController& c) {
         // The loop below reads channels 0 to 2, so the count has to be right first.
         ASSERT_EQ(c.GetSummary().channelCount, 3);  // byte 18 of the controller information
         for (int n = 0; n < 3; ++n) {
             const ControllerChannel& ch = c.GetChannel(n);
             // The default address is the same for all three channels; only the number still tells
             // them apart.
             EXPECT_EQ(ch.address, 0x20000u) << n;
             EXPECT_EQ(ch.type, 2) << n;
             EXPECT_EQ(ch.number, n) << n;
             EXPECT_EQ(ch.word, 0x806F) << n;
             EXPECT_EQ(ch.GetBusKind(), 12) << "the channel information still comes, undescribed";
         }
         EXPECT_STREQ(c.GetChannel(2).name, "SCSI-C");
     }},
    {"channel count 0x5D", "modern", [](World& w) { Fails(w, 0x5D, true); }, 0,
     [](const CController& c) {
         EXPECT_EQ(c.GetSummary().channelCount, 3);
         // Only the first 0x5D request is refused here. The count falls back to 3, and the later
         // list request succeeds, so channel 1 has its real address and not the default 0x20000.
         EXPECT_EQ(c.GetChannel(1).address, 0x00110000u) << "the list still describes the channels";
     }},
    {"flash area 2 (no extension flash)", "modern", [](World& w) { w.controllers[0].flash.extensionKb = 0; }, 0,
     [](const CController& c) {
         // The second area must be zero over its full size, while the first keeps its 1024 * 1024
         // = 1048576 bytes: the failure of one area does not clear the other.
         const std::uint8_t zero[rqdx::flasharea::kSize] = {};
         EXPECT_EQ(std::memcmp(c.GetFlashArea(2), zero, sizeof zero), 0);
         EXPECT_EQ(le::get32(c.GetFlashArea(1), rqdx::flasharea::kBytes), 1024u * 1024);
     }},
    {"log position 0x2000002F", "modern",
     [](World& w) {
         // A position other than 0 is set, so the 0 found afterwards is clearly the default and
         // not the controller's answer.
         w.controllers[0].logWord = 0x1234;
         Fails(w, 0x2000002F);
     },
     0, [](const CController& c) { EXPECT_EQ(c.GetLogWord(), 0u); }},
    {"fibre channel capabilities 0x20000080", "wide", [](World& w) { Fails(w, 0x20000080); }, 0,
     [](const CController& c) {
         const ControllerChannel& ch = c.GetChannel(2);
         EXPECT_STREQ(ch.name, "FCAL-C");
         // Only the record whose request failed is marked kUnread; the state record of the same
         // channel still holds its value. The next row is the mirror image, with the state refused
         // and the capabilities read.
         EXPECT_EQ(le::get32(ch.fibre.data(), 0), rqdx::fibrechannel::kUnread);
         EXPECT_EQ(le::get32(ch.fibreState.data(), 0), 2u);
     }},
    {"fibre channel state 0x20000081", "wide", [](World& w) { Fails(w, 0x20000081); }, 0,
     [](const CController& c) {
         const ControllerChannel& ch = c.GetChannel(2);
         EXPECT_EQ(le::get32(ch.fibre.data(), 0), 2u);
         EXPECT_EQ(le::get32(ch.fibreState.data(), 0), rqdx::fibrechannel::kUnread);
     }},
    {"fault-bus summary 0x20023", "modern", [](World& w) { Fails(w, 0x20023); }, 0,
     [](const CController& c) {
         EXPECT_EQ(c.GetFaultBusArea().enclosures, 0u);
         EXPECT_EQ(c.GetFaultBusArea().channels, 0u);
     }},
    {"mode record 0x6E", "modern", [](World& w) { Fails(w, 0x6E); }, 0,
     [](const CController& c) { EXPECT_EQ(ModeWord(c), 0u); }},
    {"edition source 0x84, both requests", "modern",
     [](World& w) {
         // Gives the controller a title that the built-in record does not have, so equality with
         // that record shows that nothing of the controller's text was used.
         w.controllers[0].branding.title = "Array Manager";
         Fails(w, 0x84);
     },
     0, [](const CController& c) { EXPECT_EQ(c.GetEdition(), EditionMakerRecord()) << "by the vendor \"Zor\""; }},
    {"edition source 0x84 of the bus information", "modern",
     [](World& w) {
         w.controllers[0].branding.title = "Array Manager";
         Fails(w, 0x84, true);
     },
     0,
     [](const CController& c) {
         // Only the first of the two 0x84 requests is refused. The second still brings the
         // edition, whose title is the vendor \"Zor\" followed by the controller's \"Array
         // Manager\".
         EXPECT_STREQ(c.GetEdition().GetTitle(), "Zor Array Manager");
         EXPECT_EQ(c.GetSummary().busWordD, 0x941C) << "the driver's word is the same";
         EXPECT_EQ(c.GetSummary().busWordA, 0x6100);
     }},
};

class RefreshFaults : public emulated::Test {};

TEST_F(RefreshFaults, EachRequestFailsFatallyOrLeavesItsDefault) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.request);
        // Each row changes its own copy of the preset, so no fault reaches the next row.
        World world = emulated::Preset(row.preset);
        row.prepare(world);
        emulated::Install(world);
        const CController c(0, 0, HostInfoBlock());
        EXPECT_EQ(c.GetError(), row.error) << std::hex << c.GetError();
        // The object keeps its number after a success and also when the firmware level is
        // unsupported, since the controller was identified by then. After any other error the
        // number is -1, even if the request that failed came late in the refresh.
        const bool kept = row.error == 0 || row.error == vemorErrFirmwareVersion;
        EXPECT_EQ(c.GetNumber(), kept ? 0 : -1);
        row.check(c);
    }
}

TEST_F(RefreshFaults, NoMemoryForTheChannelListFailsTheRefresh) {
    emulated::Install(emulated::Preset("modern"));
    // The worker-process records are the object's first allocation, the
    // channel list request its second.
    FailingAllocations fail(1);
    const CController c(0, 0, HostInfoBlock());
    // One allocation is granted and the next refused. A count of exactly 2 shows that the refresh
    // stopped there and did not try another allocation.
    EXPECT_EQ(FailingAllocations::Attempts(), 2);
    EXPECT_EQ(c.GetError(), vemorErrNoMemory);
    EXPECT_EQ(c.GetNumber(), -1);
}

// The counterpart of the tolerated rows. If the emulator's normal answers equalled the defaults,
// those rows would pass even if the fault had no effect.
TEST_F(RefreshFaults, WithoutFaultsTheDefaultsAboveAreNotWhatTheControllerSays) {
    World world = emulated::Preset("modern");
    // The same value as in the log position row: there the refused request leaves 0, here it has
    // to arrive as 0x1234.
    world.controllers[0].logWord = 0x1234;
    emulated::Install(world);
    const CController c(0, 0, HostInfoBlock());
    ASSERT_EQ(c.GetError(), 0u);
    EXPECT_EQ(c.GetLogWord(), 0x1234u);
    EXPECT_EQ(c.GetChannel(1).address, 0x00110000u);
    EXPECT_EQ(c.GetFaultBusArea().enclosures, 1u);
    EXPECT_EQ(c.GetFaultBusArea().channels, 1u);
    EXPECT_EQ(ModeWord(c), 1u);
    // In the fault row without extension flash this area is all zero, so a size other than 0 is
    // what tells the two cases apart.
    EXPECT_NE(le::get32(c.GetFlashArea(2), rqdx::flasharea::kBytes), 0u);
}

}  // namespace
