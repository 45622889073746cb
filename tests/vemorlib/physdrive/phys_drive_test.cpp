// The physical device object against the emulated controller: its refresh
// in each record layout, its label, parameters, deinitialising, the removal
// lock, the surface check on the emulator's clock, error counters, the
// enclosure slot, information pages and sector reads.
#include "emulated_driver.h"

#include <vemorlib/controller.h>
#include <vemorlib/phys_drive.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "model/clock.h"
#include "store/state_store.h"

namespace {

namespace dv = rqdx::deviceinfo;
namespace sb = rqdx::slotblock;
using rqdxemu::World;

// Manual clock time, in seconds, at which Use starts a world. Expected times in the tests are
// offsets from it, as in the identify test, which expects kStart + 10.
constexpr std::int64_t kStart = 1700000000;

// The number of controller commands with this opcode among trace lines.
int CountOpcode(const std::vector<std::string>& trace, std::uint32_t opcode) {
    // The opcode is printed as eight hex digits and a closing space, so the key takes 18
    // characters and its zero byte, well inside 32.
    char key[32];
    std::snprintf(key, sizeof key, "opcode=0x%08X ", opcode);
    int n = 0;
    // The ioctl prefix must be on the same line as the opcode, so traced requests of other kinds
    // do not enter the count.
    for (const std::string& line : trace)
        if (line.find("ioctl=0x4A00") != std::string::npos && line.find(key) != std::string::npos) ++n;
    return n;
}

class PhysDrive : public emulated::Test {
protected:
    // Installs the world with a manual clock and reads controller 0 of it.
    void Use(World world) {
        // The clock is set before the world is installed, so from the first command on time moves
        // when a test calls Advance and not by itself.
        world.clock.mode = rqdxemu::ClockMode::manual;
        world.clock.manualNow = kStart;
        emulated::Install(world);
        // The controller is read after the install because it has to describe the new world. The
        // trace of that read is then dropped, so a test's counts begin with its own commands.
        controller_ = CController(0, 0, HostInfoBlock());
        emulated::TakeTrace();
    }
    // Changes the installed world in place.
    template <class Fn>
    void Change(Fn fn) {
        // RQDX_DRIVER names the store that holds the installed world. A failed assertion here
        // returns from Change alone; the test that called it runs on with its world unchanged.
        auto store = rqdxemu::storeFor(std::getenv("RQDX_DRIVER"));
        ASSERT_TRUE(store);
        ASSERT_EQ(store->transact([&](World& w) {
            fn(w);
            return true;
        }),
                  0);
    }
    // Returns a snapshot: later commands and clock steps do not reach it. Disk returns a reference
    // into the world it is given, so keep the snapshot in a named variable for as long as the
    // reference is used.
    World Current() {
        World copy;
        Change([&](World& w) { copy = w; });
        return copy;
    }
    void Advance(std::int64_t seconds) {
        Change([&](World& w) { rqdxemu::advanceClock(w, seconds); });
    }
    // The second number is an index into the channel's device list, not an id, and neither index
    // is checked. A wrong one is undefined behaviour, not a failed test.
    rqdxemu::PhysicalDevice& Disk(World& w, int channel, int position) {
        return w.controllers[0].channels[static_cast<std::size_t>(channel)].devices[static_cast<std::size_t>(position)];
    }
    // The number handed on picks a place on the channel and need not equal the id the device
    // reports: in the gate world Device(0, 4) reports id 6. The fourth argument is 0 here; tests
    // that want the pseudo I/O processor pass 1 themselves.
    CPhysDrive Device(int channel, int target) { return CPhysDrive(0, channel, target, 0, &controller_, 1); }

    // Devices are given its address, and Use assigns it anew. A test that calls Use twice should
    // not go on asking devices it built for the earlier world.
    CController controller_;
};

// ---- refresh per record layout ----------------------------------------------

TEST_F(PhysDrive, RefreshTakesWhatEachLayoutCarries) {
    struct Row {
        const char* name;
        std::uint16_t level;
        std::uint16_t high;
        bool tail;      // the last status and surface check (263, 512 and newer)
        bool newest;    // ids, transfer settings and the format byte
    };
    // The first three names are the firmware level in decimal: 0x0106 is 262, 0x0107 is 263 and
    // 0x0200 is 512. The first two lie on either side of the step at which the last status and
    // surface check appear.
    const Row rows[] = {
        {"262", 0x0106, 0, false, false},
        {"263", 0x0107, 0, true, false},
        {"512", 0x0200, 0, true, false},
        {"current", 0x0220, 0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Use(emulated::Preset("single"));
        // The level changes after Use has read the controller but before the device is built, so
        // the device's first read already meets the layout under test.
        Change([&](World& w) {
            w.controllers[0].firmware.level = r.level;
            w.controllers[0].firmware.parameterHigh = r.high;
            Disk(w, 0, 2).surfaceCheck = rqdxemu::SurfaceCheck{false, 100, 7, 3};
        });
        CPhysDrive d = Device(0, 2);
        // Stops the test here if the read failed, since the checks below would otherwise decode a
        // record that was never filled.
        ASSERT_EQ(d.GetError(), 0u) << std::hex << d.GetError();
        const std::uint8_t* info = d.GetInfo();
        // Vendor and product are compared by a given length, so the check does not depend on a
        // zero byte or on the padding after the name.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + dv::kVendor), 6), "TALLIS");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + dv::kProduct), 8), "TL7300UW");
        EXPECT_EQ(d.GetDeviceType(), dv::kTypeDisk);
        EXPECT_TRUE(d.IsReady());
        EXPECT_EQ(le::get32(info, dv::kLogicalDrive), 0xFFFFu) << "only the low 16 bits are kept";
        // The check planted above as {false, 100, 7, 3} comes back as percent 100, result 7 and
        // second value 3. The 263 and 512 layouts carry the first two, the current one the third
        // as well, and a field that a layout lacks must read 0.
        EXPECT_EQ(le::get32(info, dv::kCheckResult), r.tail ? 7u : 0u);
        EXPECT_EQ(info[dv::kCheckPercent], r.tail ? 100 : 0);
        // The disk sits at place 2, yet the older layouts carry no id, so 0 here means not
        // reported and not that the id is 0.
        EXPECT_EQ(d.GetTargetId(), r.newest ? 2 : 0);
        // The channel's speed class 10 runs at 160 MB/s.
        EXPECT_EQ(le::get32(info, dv::kTransferRate), 160000u) << "the transfer rate stands at 32 in every layout";
        EXPECT_EQ(info[dv::kTransferFlags], r.newest ? 0x10 : 0);
        EXPECT_EQ(info[dv::kFormat], r.newest ? dv::kFormatCurrent : 0);
        EXPECT_EQ(le::get32(info, dv::kCheckSecond), r.newest ? 3u : 0u);
    }
}

// A controller status comes back in the low 16 bits of the error with 0x0100 above it, so the
// injected 0xFFFE reads 0x0100FFFE. The object is still built, and its ids of -1 tell that nothing
// was read.
TEST_F(PhysDrive, AFailedReadKeepsItsStatus) {
    World w = emulated::Preset("single");
    w.faults.push_back(emulated::CommandFault(0x20000000, 0xFFFE));
    Use(w);
    CPhysDrive d = Device(0, 1);
    EXPECT_EQ(d.GetError(), 0x0100FFFEu);
    EXPECT_EQ(d.GetTargetId(), -1);
    EXPECT_EQ(d.GetLun(), -1);
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressNever);
}

// ---- labels ---------------------------------------------------------------------

TEST_F(PhysDrive, LabelsNameChannelAndIdOnSata) {
    struct Row {
        std::uint32_t channel;
        int target;
        bool withChannel;
        const char* label;
    };
    // The channel becomes a letter counted from A, so 1 gives B and 2 gives C. With a channel an
    // id of -1 is left out together with the colon; without one it is printed as it stands, for
    // the label would otherwise be empty.
    const Row rows[] = {
        {1, 3, true, "B:3"}, {1, -1, true, "B"}, {0, 3, false, "3"}, {2, 15, true, "C:15"},
        // An id the controller reports beyond 99 still fits whole.
        {1, 255, true, "B:255"}, {0, -1, false, "-1"},
    };
    for (const Row& r : rows) {
        char out[CPhysDrive::kLabelSize];
        // The fill leaves no zero byte in the buffer, so the string can end in the right place
        // only if the formatter writes its own terminator.
        std::memset(out, 'x', sizeof out);
        FormatDeviceLabel(out, r.channel, r.target, r.withChannel);
        EXPECT_STREQ(out, r.label);
    }
}

TEST_F(PhysDrive, DevicesAndProcessorsAreLabelledByTheirChannel) {
    Use(emulated::Preset("sata"));
    EXPECT_STREQ(Device(1, 0).GetLabel(), "B:0");
    // The 1 in fourth place asks for the pseudo I/O processor. On SATA its label is the channel
    // letter without the id 7, while on SCSI, further down, it is the id.
    const CPhysDrive sataProcessor(0, 1, 7, 1, &controller_, 1);
    EXPECT_STREQ(sataProcessor.GetLabel(), "B");
    // The pseudo device's name is read from the start of the record up to a zero byte, so it has
    // to be terminated there, unlike the names of real disks.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sataProcessor.GetInfo())), "SATA I/O Processor");
    EXPECT_EQ(sataProcessor.GetDeviceType(), dv::kTypeIoProcessor);
    EXPECT_TRUE(emulated::TakeTrace().size() > 0);

    Use(emulated::Preset("single"));
    EXPECT_STREQ(Device(0, 2).GetLabel(), "2");
    // Building the disk above left commands in the trace; they are dropped so that the empty trace
    // below speaks for the pseudo device alone.
    emulated::TakeTrace();
    const CPhysDrive scsiProcessor(0, 0, 7, 1, &controller_, 1);
    EXPECT_TRUE(emulated::TakeTrace().empty()) << "a pseudo device is never read";
    EXPECT_STREQ(scsiProcessor.GetLabel(), "7");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(scsiProcessor.GetInfo())), "SCSI I/O Processor");
    EXPECT_EQ(scsiProcessor.GetTargetId(), 7);
    EXPECT_EQ(scsiProcessor.GetLun(), 0);
}

// ---- parameters ---------------------------------------------------------------

TEST_F(PhysDrive, ParametersReachTheDisk) {
    World w = emulated::Preset("single");
    // The disk starts out in the old format so that the change to the current one can be seen
    // after the call.
    Disk(w, 0, 1).oldFormat = true;
    Use(w);
    CPhysDrive d = Device(0, 1);
    // Starting from the current values keeps any parameter the test does not name as the disk has
    // it.
    PhysDriveParams p = d.CurrentParams();
    p.transferFlags = 0x30;
    p.disconnect = 0;
    p.taggedQueues = 0;
    p.cacheBits = CPhysDrive::kCacheBitsOn;
    p.transferRate = 20000;
    p.flags = 0x11;
    p.format = 0;  // neither old nor current: sent as current
    ASSERT_TRUE(d.SetParameters(p)) << std::hex << d.GetError();
    World after = Current();
    const rqdxemu::PhysicalDevice& disk = Disk(after, 0, 1);
    EXPECT_TRUE(disk.transfer.set);
    EXPECT_EQ(disk.transfer.flags, 0x30);
    EXPECT_EQ(disk.transfer.disconnect, 0);
    // 21 is 0x15; with bits 5 and 3 added the disk holds 0x3D.
    EXPECT_EQ(disk.transfer.cacheBits, 21 | 0x20 | 0x08) << "the caches switched on read back in bits 5 and 3 too";
    EXPECT_EQ(disk.transfer.rate, 20000u);
    EXPECT_EQ(disk.transfer.deviceFlags, 0x11u);
    EXPECT_FALSE(disk.oldFormat) << "format 0 goes out as the current format";
    // No refresh is asked for in between: SetParameters itself has to leave the object's record in
    // step with the disk. The rate of 20000 then reads as index 12.
    EXPECT_EQ(d.GetInfo()[dv::kFormat], dv::kFormatCurrent);
    EXPECT_EQ(d.GetSyncRateIndex(), 12);
}

TEST_F(PhysDrive, NegotiatedTransferFlagsAreSentBackAsChosen) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 0);
    PhysDriveParams p = d.CurrentParams();
    p.transferFlags = CPhysDrive::kTransferNegotiate;
    ASSERT_TRUE(d.SetParameters(p));
    // One call sends the parameters twice, first with the request to negotiate and then with the
    // flags that came of it. The record ends with those flags, 0x10.
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000002), 2);
    EXPECT_EQ(d.GetInfo()[dv::kTransferFlags], 0x10);
}

TEST_F(PhysDrive, SyncRatesByIndex) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 0);
    ASSERT_TRUE(d.SetSyncRate(13));
    EXPECT_EQ(le::get32(d.GetInfo(), dv::kTransferRate), 40000u);
    EXPECT_EQ(d.GetSyncRateIndex(), 13);
    ASSERT_TRUE(d.SetSyncRate(0));
    EXPECT_EQ(d.GetSyncRateIndex(), 0);
    ASSERT_TRUE(d.SetSyncRate(5));
    EXPECT_EQ(d.GetSyncRateIndex(), 5);
    emulated::TakeTrace();
    // 15 and -1 lie outside the table of rates and are refused before a command is sent, which the
    // count of 0 shows.
    EXPECT_FALSE(d.SetSyncRate(15));
    EXPECT_FALSE(d.SetSyncRate(-1));
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000002), 0);
    // Rates as the controller reports them, rounded to the hundred.
    const std::pair<std::uint32_t, int> rates[] = {{6660, 6}, {6649, CPhysDrive::kSyncRateUnknown}, {79951, 14}};
    // 6660 rounds to 6700 and is index 6, 6649 rounds to 6600 and matches no index, and 79951
    // rounds to 80000 and is index 14.
    for (const auto& [rate, index] : rates) {
        // The rate is written straight into the emulated disk, so the object does not know of it
        // until the refresh below.
        Change([&](World& w) {
            auto& t = Disk(w, 0, 0).transfer;
            t.set = true;
            t.synchronous = 1;
            t.rate = rate;
        });
        ASSERT_TRUE(d.Refresh());
        EXPECT_EQ(d.GetSyncRateIndex(), index) << rate;
    }
}

// ---- deinitialize and lock ----------------------------------------------------

TEST_F(PhysDrive, DeinitializeFreesAFreeDiskOnly) {
    Use(emulated::Preset("gate"));
    CPhysDrive free = Device(1, 3);  // a free disk of channel B
    ASSERT_EQ(free.GetInfo()[dv::kInitialized], 1);
    ASSERT_TRUE(free.Deinitialize()) << std::hex << free.GetError();
    EXPECT_EQ(free.GetInfo()[dv::kInitialized], 0);
    EXPECT_EQ(free.GetInfo()[dv::kFormat], 0);

    // A logical drive number other than 0xFFFF marks the disk as belonging to an array. The
    // refusal carries the 0x0100 of a controller status, with 0xFFFC below it.
    CPhysDrive member = Device(0, 0);  // a member of the array
    ASSERT_NE(le::get32(member.GetInfo(), dv::kLogicalDrive), 0xFFFFu);
    EXPECT_FALSE(member.Deinitialize());
    EXPECT_EQ(member.GetError(), 0x0100FFFCu);
}

TEST_F(PhysDrive, LockAndUnlockTheMedium) {
    World w = emulated::Preset("single");
    Disk(w, 0, 0).removable = true;
    Use(w);
    CPhysDrive d = Device(0, 0);
    // Bit 0 says the medium is removable and stays set throughout. Bit 2 is set while the medium
    // is unlocked, so the lock turns 0x05 into 0x01 and the unlock turns it back.
    EXPECT_EQ(d.GetInfo()[dv::kRemovable], 0x05);
    ASSERT_TRUE(d.Lock());
    EXPECT_EQ(d.GetInfo()[dv::kRemovable], 0x01);
    World now = Current();
    EXPECT_TRUE(Disk(now, 0, 0).locked);
    ASSERT_TRUE(d.Unlock());
    EXPECT_EQ(d.GetInfo()[dv::kRemovable], 0x05);
}

// ---- surface check ------------------------------------------------------------

TEST_F(PhysDrive, SurfaceCheckRunsOnTheClockToItsEnd) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 1);
    ArrayOpRequest op(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(d.SurfaceCheck(op)) << std::hex << d.GetError();
    EXPECT_EQ(d.GetProgress(), 0);
    EXPECT_EQ(d.GetInfo()[dv::kCheckState], dv::kCheckRunning);

    // The refused second start must leave the running check alone: the query after 30 seconds
    // still finds it at 30.
    ArrayOpRequest again(ArrayOpRequest::kStart, 0);
    EXPECT_FALSE(d.SurfaceCheck(again));
    EXPECT_EQ(d.GetError(), vemorErrWrongState);

    Advance(30);
    ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
    ASSERT_TRUE(d.SurfaceCheck(query));
    // The emulated check gains one percent a second, so the elapsed seconds can be read directly
    // as progress.
    EXPECT_EQ(query.Value(), 30u);
    EXPECT_EQ(d.GetProgress(), 30);

    Advance(40);
    ASSERT_TRUE(d.Refresh());
    EXPECT_EQ(d.GetProgress(), 70) << "a refresh follows a running check";

    // 30 + 40 + 60 seconds is past the 100 the check needs. A query that finds the check over
    // returns false with the wrong state error, yet it fills the request, so callers must read
    // Value and State even after a false.
    Advance(60);
    EXPECT_FALSE(d.SurfaceCheck(query));
    EXPECT_EQ(d.GetError(), vemorErrWrongState);
    EXPECT_EQ(query.Value(), 100u);
    EXPECT_EQ(query.State(), 0u);
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressDone);
}

TEST_F(PhysDrive, ASurfaceCheckThatFindsDefectsEndsFailed) {
    World w = emulated::Preset("single");
    Disk(w, 0, 1).grownDefects = 4;
    Use(w);
    CPhysDrive d = Device(0, 1);
    ArrayOpRequest op(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(d.SurfaceCheck(op));
    // The refresh at ten seconds sees the check running, and the next one, 200 seconds later,
    // finds it ended. The failure thus reaches GetProgress without a query.
    Advance(10);
    ASSERT_TRUE(d.Refresh());
    Advance(200);
    ASSERT_TRUE(d.Refresh());
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressFailed) << "the refresh sees the end";
    ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
    EXPECT_FALSE(d.SurfaceCheck(query));
    // A check that ended without defects gave State 0; one that found some leaves it nonzero, and
    // the request is again filled although the call returns false.
    EXPECT_EQ(query.State(), 4u);
    EXPECT_EQ(query.Capacity(), 4u);
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressFailed);
}

TEST_F(PhysDrive, StoppingASurfaceCheck) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 2);
    ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
    EXPECT_FALSE(d.SurfaceCheck(stop));
    EXPECT_EQ(d.GetError(), vemorErrWrongState);
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000018), 0) << "nothing runs: nothing is sent";

    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(d.SurfaceCheck(start));
    Advance(25);
    // The request refused above is used again: a failed call does not spoil it for a later one.
    ASSERT_TRUE(d.SurfaceCheck(stop)) << std::hex << d.GetError();
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressStopped);
    EXPECT_EQ(stop.State(), rqdxemu::kSurfaceCheckStopped);
    // Value reads 100 although the check was stopped after 25 seconds. State tells a stopped check
    // from a finished one, and so does the progress.
    EXPECT_EQ(stop.Value(), 100u);
    EXPECT_TRUE(Current().operations.empty());

    // 7 is none of the start, stop and query codes, and the error differs from that of a known
    // operation asked for at the wrong time.
    ArrayOpRequest bad(7, 0);
    EXPECT_FALSE(d.SurfaceCheck(bad));
    EXPECT_EQ(d.GetError(), vemorErrInvalidParameter);
}

// A controller that takes the start or the stop but never shows it: each
// wait is bounded and ends with a protocol error.
TEST_F(PhysDrive, TheWaitsForTheCheckToStartAndToStopAreBounded) {
    World w = emulated::Preset("single");
    // Status 1 counts as success to the caller, but the faulted command is not carried out, so the
    // check never shows. The last argument makes the fault apply once, which lets the second start
    // go through.
    w.faults.push_back(emulated::CommandFault(0x20000013, 1, true));
    Use(w);
    CPhysDrive d = Device(0, 0);
    // The constructor reads the device with the same opcode that the wait uses, so its command has
    // to leave the trace before the tries are counted.
    emulated::TakeTrace();
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    EXPECT_FALSE(d.SurfaceCheck(start));
    EXPECT_EQ(d.GetError(), vemorErrProtocol);
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000000), CPhysDrive::kSurfaceWaitTries);
    EXPECT_EQ(d.GetProgress(), CPhysDrive::kProgressNever);

    ASSERT_TRUE(d.SurfaceCheck(start)) << "the fault was for once";
    Change([](World& cw) { cw.faults.push_back(emulated::CommandFault(0x20000018, 1)); });
    emulated::TakeTrace();
    ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
    EXPECT_FALSE(d.SurfaceCheck(stop));
    EXPECT_EQ(d.GetError(), vemorErrProtocol);
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000000), CPhysDrive::kSurfaceWaitTries);
    // The stop was not carried out and the clock has not moved, so the check still runs at 0
    // percent and must not be shown as stopped.
    EXPECT_EQ(d.GetProgress(), 0);
}

// ---- error counters ---------------------------------------------------------

TEST_F(PhysDrive, ErrorCountersAskOnlyReadyDisks) {
    World w = emulated::Preset("single");
    Disk(w, 0, 0).grownDefects = 5;
    Disk(w, 0, 0).primaryDefects = 77;
    Disk(w, 0, 1).grownDefects = 9;
    Disk(w, 0, 1).state = rqdxemu::DeviceState::failed;
    Use(w);
    CPhysDrive ready = Device(0, 0);
    CPhysDrive failed = Device(0, 1);
    emulated::TakeTrace();
    // An argument of 0 asks the controller anew and stores the count; 1 returns the stored count
    // without a command. The two calls here therefore send two requests.
    EXPECT_EQ(ready.GetErrorCount8(0), 5u);
    EXPECT_EQ(ready.GetErrorCount16(0), 77u);
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000015), 2);
    EXPECT_EQ(ready.GetErrorCount8(1), 5u);
    EXPECT_EQ(ready.GetErrorCount16(1), 77u);
    // The disk has 9 grown defects in the emulator, but a disk that is not ready yields 0 without
    // being asked. A count of 0 is thus no proof of a sound disk.
    EXPECT_EQ(failed.GetErrorCount8(0), 0u);
    EXPECT_TRUE(emulated::TakeTrace().empty()) << "cached counts and a disk that is not ready ask nothing";

    // The stored count is 5 at this point. A failed request must replace it with 0, so that a
    // later call for the stored count does not return a stale number.
    Change([&](World& cw) { cw.faults.push_back(emulated::CommandFault(0x20000015, 0xFFFC)); });
    EXPECT_EQ(ready.GetErrorCount8(0), 0u);
    EXPECT_EQ(ready.GetError(), 0x0100FFFCu);
    EXPECT_EQ(ready.GetErrorCount8(1), 0u) << "the failed request left 0 stored";
}

// ---- ownership ----------------------------------------------------------------

TEST_F(PhysDrive, OwnershipFollowsThePrivateHostDriveOverTheDisk) {
    struct Row {
        bool privateLocal;
        bool clusterOwned;
        bool isPrivate, elsewhere;
        std::uint32_t owner;
    };
    const std::uint32_t self = emulated::Preset("gate").controllers[0].serialNumber;
    // A private drive owned by this controller gives its own serial number. Once the cluster owns
    // it, the disk stays private but counts as mounted elsewhere, and the owner reads 0, for
    // unknown.
    const Row rows[] = {
        {false, false, false, false, 0},
        {true, false, true, false, self},
        {true, true, true, true, 0},
    };
    for (const Row& r : rows) {
        World w = emulated::Preset("gate");
        // The flags go on all host drives of the controller, so the test need not know which of
        // them lies over the disk.
        for (auto& h : w.controllers[0].hostDrives) {
            h.privateLocal = r.privateLocal;
            h.clusterOwned = r.clusterOwned;
        }
        Use(w);
        CPhysDrive member = Device(0, 0);
        ASSERT_TRUE(member.ReadOwnerInfo()) << std::hex << member.GetError();
        EXPECT_EQ(member.IsPrivateOwned(), r.isPrivate);
        EXPECT_EQ(member.IsMountedElsewhere(), r.elsewhere);
        EXPECT_EQ(member.GetOwnerController(), r.owner);
        EXPECT_EQ(member.GetOwnerSelf(), self);
        // The free disk has no host drive over it, so it must not read as private even in the rows
        // where the host drives are.
        CPhysDrive free = Device(1, 3);
        ASSERT_TRUE(free.ReadOwnerInfo());
        EXPECT_FALSE(free.IsPrivateOwned());
    }
}

// ---- enclosure slot ------------------------------------------------------------

TEST_F(PhysDrive, TheSlotBlockNamesTheEnclosureThatHoldsTheDisk) {
    Use(emulated::Preset("gate"));
    CPhysDrive inBay = Device(0, 1);
    const std::uint8_t* block = inBay.GetEnclosureBlock();
    EXPECT_EQ(block[sb::kSlotKind], 1);
    EXPECT_EQ(block[sb::kSlot], 1);
    EXPECT_EQ(block[sb::kEnclosureId], 0);
    // 6 is the id of the enclosure's processor, which sits at place 4 of the same channel.
    EXPECT_EQ(block[sb::kEnclosureTarget], 6);
    // 7 is neither possible answer, so the check below passes only if the call really writes the
    // value.
    std::uint32_t used = 7;
    ASSERT_TRUE(inBay.IsEnclosureSlotUsed(&used));
    EXPECT_EQ(used, 1u);

    CPhysDrive outside = Device(1, 0);
    EXPECT_EQ(outside.GetEnclosureBlock()[sb::kSlotKind], sb::kNone);
    EXPECT_EQ(outside.GetEnclosureBlock()[sb::kEnclosureId], sb::kNone);
    // The return value says whether the question could be answered, and the answer itself is in
    // used: a disk outside any enclosure gives true and 0.
    ASSERT_TRUE(outside.IsEnclosureSlotUsed(&used));
    EXPECT_EQ(used, 0u);

    const CPhysDrive processor(0, 0, 7, 1, &controller_, 1);
    emulated::TakeTrace();
    used = 0;
    // The question goes to a fresh copy, so the empty trace covers the copying as well as the
    // answer.
    EXPECT_TRUE(CPhysDrive(processor).IsEnclosureSlotUsed(&used));
    EXPECT_EQ(used, 1u);
    EXPECT_TRUE(emulated::TakeTrace().empty());
}

TEST_F(PhysDrive, AProcessorThatAnswersAsASecondClassEnclosureLinksToItself) {
    struct Row {
        std::uint8_t kind;
        std::uint32_t link;
    };
    // The two rows differ in the enclosure's kind alone: kind 1 gives no link and kind 2 gives
    // link 2.
    for (const Row& r : {Row{1, 0}, Row{2, 2}}) {
        World w = emulated::Preset("gate");
        w.controllers[0].enclosures[0].kind = r.kind;
        Use(w);
        CPhysDrive processor = Device(0, 4);
        ASSERT_EQ(processor.GetDeviceType(), dv::kTypeProcessor);
        ASSERT_EQ(processor.GetTargetId(), 6);
        EXPECT_EQ(processor.GetEnclosureLink(), r.link) << int(r.kind);
        EXPECT_EQ(Device(0, 0).GetEnclosureLink(), 0u) << "a disk is no enclosure";
    }
}

TEST_F(PhysDrive, AFailingSlotRequestOnlyMarksTheBlock) {
    World w = emulated::Preset("gate");
    w.faults.push_back(emulated::CommandFault(0x20011, 0xFFFD));
    Use(w);
    CPhysDrive d = Device(0, 1);
    EXPECT_EQ(d.GetTargetId(), 1);
    EXPECT_EQ(d.GetEnclosureBlock()[sb::kSlotKind], sb::kNone);
    // The error stays set although the device itself was read, so a nonzero error after
    // construction does not mean that the record, id and label are unusable.
    EXPECT_EQ(d.GetError(), 0x0100FFFDu);
    EXPECT_STREQ(d.GetLabel(), "1");
}

// ---- information pages, copies, sector reads ------------------------------------

TEST_F(PhysDrive, InformationPagesAreReadOnceAndNotShared) {
    Use(emulated::Preset("gate"));
    CPhysDrive d = Device(1, 1);
    std::uint32_t size = 0;
    // The first item asked for fetches the pages. Item 4 below is served from them, which is why
    // the trace holds one request for both.
    const std::uint8_t* vendor = d.GetInfoItem(1, &size);
    ASSERT_NE(vendor, nullptr) << std::hex << d.GetError();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vendor), 6), "TALLIS");
    ASSERT_NE(d.GetInfoItem(4), nullptr);
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000061), 1);
    EXPECT_EQ(d.GetInfoItem(0x7777), nullptr);
    EXPECT_EQ(d.GetError(), 0x02000001u);

    // A copy starts without pages instead of sharing them, so freeing them in one object cannot
    // pull them from under the other. FreeInfoPages returns true only when there was something to
    // free.
    CPhysDrive copy(d);
    EXPECT_EQ(copy.GetInfoPages(), nullptr);
    EXPECT_NE(d.GetInfoPages(), nullptr);
    EXPECT_FALSE(copy.FreeInfoPages());
    EXPECT_TRUE(d.FreeInfoPages());
    EXPECT_FALSE(d.FreeInfoPages());
}

TEST_F(PhysDrive, SectorReadsAreBoundedByTheCallersBuffer) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 0);
    // The fill of 0xAA differs from the zeros the emulated disk returns, so the count of zero
    // bytes shows that the read covered the whole buffer.
    std::vector<std::uint8_t> buffer(3 * 512, 0xAA);
    ASSERT_TRUE(d.ReadSectors(10, 3, buffer.data(), buffer.size())) << std::hex << d.GetError();
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 3 * 512);
    emulated::TakeTrace();
    // Four sectors need 2048 bytes and the buffer has 1536. The size is checked before a command
    // goes out, and a read of no sectors succeeds without touching its null buffer.
    EXPECT_FALSE(d.ReadSectors(10, 4, buffer.data(), buffer.size()));
    EXPECT_EQ(d.GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(d.ReadSectors(10, 0, nullptr, 0));
    EXPECT_TRUE(emulated::TakeTrace().empty());

    // 300 sectors go out as 127, 127 and 46. The disk's own count of 303 adds the first read of
    // three, so the refused read added nothing.
    std::vector<std::uint8_t> big(300 * 512, 0xAA);
    ASSERT_TRUE(d.ReadSectors(0, 300, big.data(), big.size()));
    EXPECT_EQ(CountOpcode(emulated::TakeTrace(), 0x20000027), 3) << "127 sectors a request";
    World now = Current();
    EXPECT_EQ(Disk(now, 0, 0).io.sectorsRead, 303u);

    CPhysDrive processor(0, 0, 7, 1, &controller_, 1);
    EXPECT_FALSE(processor.ReadSectors(0, 1, buffer.data(), buffer.size()));
    EXPECT_EQ(processor.GetError(), vemorErrNotSupported);
}

TEST_F(PhysDrive, IdentifyLetsTheDiskShowItself) {
    Use(emulated::Preset("single"));
    CPhysDrive d = Device(0, 2);
    ASSERT_TRUE(d.Identify()) << std::hex << d.GetError();
    World w = Current();
    EXPECT_EQ(Disk(w, 0, 2).identifyUntil, kStart + 10);
    EXPECT_EQ(Disk(w, 0, 1).identifyUntil, 0);
}

// ---- samples, inquiry, copies --------------------------------------------------

TEST_F(PhysDrive, SamplesCountElapsedTimeAcrossAWrappedStamp) {
    Use(emulated::Preset("gate"));  // bus class 36: stamps wrap at 0xFFFFFFFF / clock * 8
    CPhysDrive d = Device(1, 0);
    // Word 0 is the time stamp in milliseconds and word 1 the elapsed seconds, which the object
    // works out itself, so the 55 given here is overwritten. With true the sample goes into every
    // slot.
    std::uint32_t sample[CPhysDrive::kSampleWords] = {1000, 55, 1, 2, 3, 4, 5, 6, 7, 8};
    d.AddStatisticsSample(sample, true);
    for (int i = 0; i < CPhysDrive::kSamples; ++i) {
        EXPECT_EQ(d.GetSample(i)[0], 1000u);
        EXPECT_EQ(d.GetSample(i)[1], 0u) << "the first sample starts the elapsed time";
        EXPECT_EQ(d.GetSample(i)[9], 8u);
    }
    sample[0] = 31000;
    sample[9] = 80;
    d.AddStatisticsSample(sample, false);
    // 31000 - 1000 milliseconds are 30 seconds. The new sample takes slot 0 and the one before it
    // moves to slot 1.
    EXPECT_EQ(d.GetSample(0)[1], 30u);
    EXPECT_EQ(d.GetSample(0)[9], 80u);
    EXPECT_EQ(d.GetSample(1)[0], 1000u);
    EXPECT_EQ(d.GetSample(2)[0], 1000u);
    sample[0] = 2000;  // wrapped: 0xFFFFFFFF / 1000000 * 8 = 34352
    d.AddStatisticsSample(sample, false);
    // 2000 + 34352 - 31000 is 5352, or 5 whole seconds, added to the 30 already counted. The wrap
    // value is worked out in whole numbers, dividing first: 4294 * 8.
    EXPECT_EQ(d.GetSample(0)[1], 30u + (2000u + 34352u - 31000u) / 1000u);
    EXPECT_EQ(d.GetSample(1)[0], 31000u);
    // Slot 0 is copied to slot 2, which the earlier samples had left at the stamp of 1000.
    d.KeepFirstSample();
    EXPECT_EQ(d.GetSample(2)[0], 2000u);
}

TEST_F(PhysDrive, AnInquiryNamesAProcessor) {
    Use(emulated::Preset("single"));
    // With an id of all ones and a last argument of 0 the constructor sends nothing and leaves the
    // id at -1, ready to be filled from an inquiry.
    CPhysDrive d(0, 0, 0xFFFFFFFFu, 0, &controller_, 0);
    EXPECT_TRUE(emulated::TakeTrace().empty());
    // The answer has the id at byte 1, eight bytes of vendor at 20 and sixteen of product at 28,
    // which makes 44. One byte less would cut the product short, so 43 is refused.
    std::uint8_t inquiry[44] = {};
    inquiry[1] = 9;
    std::memcpy(inquiry + 20, "TALLIS  ", 8);
    std::memcpy(inquiry + 28, "SAF-TE BAY 12   ", 16);
    d.SetFromInquiry(inquiry, 43);
    EXPECT_EQ(d.GetTargetId(), -1) << "a short answer changes nothing";
    d.SetFromInquiry(inquiry, sizeof inquiry);
    EXPECT_EQ(d.GetTargetId(), 9);
    EXPECT_EQ(d.GetDeviceType(), dv::kTypeProcessor);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.GetInfo() + dv::kProduct), 16), "SAF-TE BAY 12   ");
    EXPECT_STREQ(d.GetLabel(), "9");
}

TEST_F(PhysDrive, MovesTakeThePagesAlongAndAssignmentsDropTheirOwn) {
    Use(emulated::Preset("gate"));
    CPhysDrive d = Device(1, 1);
    ASSERT_TRUE(d.ReadInfoPages());
    const std::uint8_t* pages = d.GetInfoPages();
    CPhysDrive moved(std::move(d));
    // The move hands over the same block of pages, so the address taken before it must still
    // match.
    EXPECT_EQ(moved.GetInfoPages(), pages);
    CPhysDrive other = Device(1, 2);
    ASSERT_TRUE(other.ReadInfoPages());
    // Assignment drops the pages the target had read, since they describe another disk, and takes
    // none from the source. The source keeps its own, which the move into target below relies on.
    other = moved;
    EXPECT_EQ(other.GetInfoPages(), nullptr);
    EXPECT_EQ(other.GetTargetId(), 1);
    EXPECT_STREQ(other.GetLabel(), "1");
    CPhysDrive target;
    target = std::move(moved);
    EXPECT_EQ(target.GetInfoPages(), pages);
}

}  // namespace
