// The physical device screens against the emulated controller: the list
// line of each kind of device, which entries the disk menu offers, and the
// SCSI parameter dialog's initialisation by speed class, initialisation and
// firmware level, each checked in the world the emulator holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <rqdx/records/device_info.h>

#include "drive_world_fixture.h"
#include "pdrive.h"

namespace {

using rqdxemu::World;

// The command that stores a device's parameters. The dialog tests look for it among the opcodes
// sent, to tell a dialog that saved from one that was only left.
constexpr std::uint32_t kSetParameters = 0x20000002;

// Fixture for the device screens. Device finds an entry in the console's own lists, Emulated the
// same device in the emulator's world, so a test can act on the one and check the outcome in the
// other.
class PdriveScreens : public DriveWorldTest {
protected:
    static CPhysDrive& Device(CController& c, int channel, int target) {
        // A missing device is reported with EXPECT, because the fatal ASSERT macros can't be used
        // in a function that returns a value. The index is then held at 0, so that a negative one
        // isn't used below.
        const int i = c.FindPhysDrive(channel, target, 0);
        EXPECT_GE(i, 0) << channel << ":" << target;
        return c.GetPhysDrives()[std::max(i, 0)];
    }
    // The reference leads into w, so the caller keeps the world in a local for as long as it reads
    // the device.
    static const rqdxemu::PhysicalDevice& Emulated(const World& w, int controller, int channel, int target) {
        const auto& devices = w.controllers[static_cast<std::size_t>(controller)].channels[static_cast<std::size_t>(channel)].devices;
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.target == target; });
        EXPECT_NE(it, devices.end());
        return *it;
    }
};

TEST_F(PdriveScreens, ListLinesTellEachKindOfDevice) {
    struct Case {
        int controller, channel, target;
        const char* line;
    };
    // The lines are compared to the last blank. The vendor fills eight places before the model:
    // KESTREL gets one blank, TALLIS two, and MERIDIAN, with eight letters, runs straight into
    // MD14600LW. Devices that aren't ready and the tape end after the identity, without access
    // mode and capacity. A disk in use ends with its drive or with Fragment.
    const Case cases[] = {
        {0, 0, 0, "SCSI-A 0   0 i KESTREL KS1807LW         RW     17366 "},
        {0, 0, 2, "SCSI-A 2   0   KESTREL KS1807LW         RW     17366 "},      // not initialised: no "i"
        {0, 0, 3, "SCSI-A 3   0 i KESTREL KS1807LW         RWRM   17366 "},      // removable
        {0, 1, 1, "SCSI-B 1   0   KESTREL KS3607LW        "},                     // not ready: the identity only
        {0, 1, 2, "SCSI-B 2   0 i KESTREL KS3607LW         RO     34732 "},      // write-protected
        {0, 1, 5, "SCSI-B 5   0   KESTREL KT4000 DAT      "},                     // a tape
        {0, 3, 2, "SCSI-D 2   0 i MERIDIANMD14600LW        RW    140014 Drive 0"},
        {0, 3, 3, "SCSI-D 3   0 i MERIDIANMD14600LW        RW    140014 Fragment"},
        {1, 0, 3, "FCAL-* 3   0 i TALLIS  TF7300FC         RW     70006 "},      // a second path: the mark
        {1, 0, 5, "FCAL-A 5   0 i TALLIS  TF7300FC         RW     70006 "},
        {1, 2, 0, "C:0 i MERIDIANMS2500AS         RW    238475 "},               // SATA: the label
        {1, 2, 1, "C:1   MERIDIANMS5000AS         RW    476940 "},
    };
    // The preset holds two controllers, and the lists belong to one at a time. The outer loop
    // therefore selects the controller once and compares only the rows that name it.
    for (int controller : {0, 1}) {
        CController& c = Controller(emulated::Preset("devices"), controller);
        for (const Case& k : cases) {
            if (k.controller != controller) continue;
            EXPECT_EQ(std::string(BuildPdriveString(&c, &Device(c, k.channel, k.target))), k.line)
                << k.controller << " " << k.channel << ":" << k.target;
        }
    }
}

TEST_F(PdriveScreens, DiskMenuOffersWhatTheDeviceAllows) {
    struct Case {
        const char* world;
        int channel, target;
        std::vector<int> enabled;
        const char* what;
    };
    // The rows with ID 3 and ID 4 differ in the lock alone: locked gives the disk operations and
    // entry 6, unlocked gives entry 5 and nothing else. A write-protected disk and one in a
    // logical drive lose the same two entries, 2 and 4.
    const Case cases[] = {
        {"devices", 0, 0, {0, 2, 3, 4}, "a fixed initialised free disk"},
        {"devices", 0, 2, {0, 2, 3}, "not initialised: no deinitialisation"},
        {"devices", 0, 3, {0, 2, 3, 4, 6}, "removable and locked: the disk operations and unlock"},
        {"devices", 0, 4, {5}, "removable and unlocked: only lock"},
        {"devices", 1, 1, {}, "not ready: nothing"},
        {"devices", 1, 2, {0, 3}, "write-protected: no surface check, no deinitialisation"},
        {"devices", 3, 2, {0, 3}, "in a logical drive: no surface check, no deinitialisation"},
        {"devices", 1, 5, {}, "a tape"},
        {"devices", 2, 6, {}, "an enclosure processor without SAF-TE support"},
        {"default", 0, 6, {7, 8}, "an enclosure processor: only the enclosure entries"},
    };
    for (const Case& k : cases) {
        CController& c = Controller(emulated::Preset(k.world));
        const CPhysDrive& d = Device(c, k.channel, k.target);
        std::vector<int> enabled;
        // The tags are tried in rising order, so the expected lists have to be written in rising
        // order too.
        for (int tag : {0, 2, 3, 4, 5, 6, 7, 8})
            if (DiskMenuEntryEnabled(d, tag)) enabled.push_back(tag);
        EXPECT_EQ(enabled, k.enabled) << k.what;
    }
}

TEST_F(PdriveScreens, ScsiDialogSavesByBusInitialisationAndLevel) {
    // One run of the dialog. The stored flags, rate and cache bits are compared only when written
    // is true; in the other rows their zeros stand for nothing. initialised is the state after the
    // dialog, so it can be true without any write.
    struct Case {
        const char* world;
        int channel, target;
        std::vector<int> keys;
        bool written;
        std::uint8_t flags;    // stored transfer flags
        std::uint32_t rate;    // stored rate
        std::uint8_t cache;    // stored cache bits
        bool initialised;
        const char* what;
    };
    const int kEsc = kKeyEscape, kEnter = kKeyEnter, kDown = kKeyDown;
    // A letter goes to an entry, Down and Enter change its value, Escape leaves the dialog, and
    // the last y or n answers whether to save. The stored rate is in KB/s: 80 MB/s is 80000. Write
    // cache on gives cache bits 0x0C, read cache on 0x30, and the old firmware level stores 0x01
    // for both. Disk 5:1 isn't initialised, so the question comes even though no key changed a
    // value.
    const Case cases[] = {
        {"devices", 3, 0, {'c', kDown, kEnter, 'w', kDown, kEnter, kEsc, 'y'}, true, 0x31, 80000, 0x0C, true,
         "class 8, not initialised: 80 MB/s, write cache on, initialised"},
        {"devices", 0, 0, {'r', kDown, kEnter, kEsc, 'y'}, true, 0x10, 5000, 0x30, true,
         "class 4: flags chosen by the controller, read cache on"},
        {"devices", 0, 0, {kEsc}, false, 0, 0, 0, true, "initialised without a change: nothing asked, nothing sent"},
        {"devices", 0, 0, {'r', kDown, kEnter, kEsc, 'n'}, false, 0, 0, 0, true, "a change answered no"},
        {"devices", 5, 1, {kEsc, 'y'}, true, 0x10, 5000, 0, true, "not initialised: asked even without a change"},
        {"devices", 5, 1, {kEsc, 'n'}, false, 0, 0, 0, false, "not initialised, answered no"},
        {"devices", 4, 0, {'s', 'x', kEsc}, false, 0, 0, 0, true, "class 10: the controller sets the transfer"},
        {"devices", 2, 0, {'w', kDown, kEnter, kEsc, 'y'}, false, 0, 0, 0, true, "a fixed write cache is not offered"},
        {"legacy", 0, 1, {'w', kDown, kEnter, kEsc, 'y'}, true, 0x10, 20000, 0x01, true,
         "firmware level 18: one bit for both caches"},
    };
    for (const Case& k : cases) {
        // Each row starts from a fresh preset. Several rows use disk 0:0, and a save from an
        // earlier row would change what the dialog finds there.
        CController& c = Controller(emulated::Preset(k.world));
        Keys(k.keys);
        // The result is 1 after a save, after n and after a plain Escape alike, so it says nothing
        // about saving. The commands sent and the world afterwards decide that.
        EXPECT_EQ(InitializeDisk(&c, &Device(c, k.channel, k.target)), 1);
        const std::vector<std::uint32_t> sent = emulated::TakeOpcodes();
        const bool setSent = std::find(sent.begin(), sent.end(), kSetParameters) != sent.end();
        EXPECT_EQ(setSent, k.written) << k.what;
        const World after = Installed();
        const rqdxemu::PhysicalDevice& d = Emulated(after, 0, k.channel, k.target);
        // Checked in every row: without the command the emulated disk must not carry stored
        // transfer values either.
        EXPECT_EQ(d.transfer.set, k.written) << k.what;
        EXPECT_EQ(d.initialized, k.initialised) << k.what;
        if (!k.written) continue;
        EXPECT_EQ(d.transfer.flags, k.flags) << k.what;
        EXPECT_EQ(d.transfer.rate, k.rate) << k.what;
        EXPECT_EQ(d.transfer.cacheBits, k.cache) << k.what;
        EXPECT_FALSE(d.oldFormat) << k.what;
    }
}

TEST_F(PdriveScreens, SataAndFibreDialogsSaveTheirCacheBits) {
    struct Case {
        int channel, target;
        std::vector<int> keys;
        bool written;
        std::uint8_t flags, cache;
        const char* what;
    };
    const int kEsc = kKeyEscape, kEnter = kKeyEnter, kUp = kKeyUp;
    const Case cases[] = {
        // The SATA disk keeps its transfer flags; only the write cache goes out (0x04).
        {2, 1, {kEsc, 'y'}, true, 0x01, 0x0C, "SATA, not initialised: asked, write cache kept"},
        {2, 0, {'w', kUp, kEnter, kEsc, 'y'}, true, 0x01, 0x00, "SATA: write cache off"},
        {2, 0, {kEsc}, false, 0, 0, "SATA without a change"},
        // Fibre Channel: the read cache toggles with its entry; the flags are the controller's choice.
        {0, 5, {'r', kEsc, 'y'}, true, 0x00, 0x30, "Fibre Channel: read cache on"},
        {0, 5, {'r', 'r', kEsc, 'y'}, true, 0x00, 0x00, "Fibre Channel: toggled twice"},
    };
    // As with the SCSI rows, each round gets a fresh world, because three rows work on a disk that
    // another row also changes.
    for (const Case& k : cases) {
        CController& c = Controller(emulated::Preset("devices"), 1);
        Keys(k.keys);
        CPhysDrive& d = Device(c, k.channel, k.target);
        // The two kinds of channel have separate dialogs, and on this controller channel 2 is SATA
        // and channel 0 a loop. The SATA dialog also needs the controller, the other one only the
        // device.
        if (c.IsSataChannel(k.channel))
            InitializeDiskATA(&c, &d);
        else
            InitializeDiskFC(&d);
        const std::vector<std::uint32_t> sent = emulated::TakeOpcodes();
        EXPECT_EQ(std::find(sent.begin(), sent.end(), kSetParameters) != sent.end(), k.written) << k.what;
        if (!k.written) continue;
        const World after = Installed();
        const rqdxemu::PhysicalDevice& e = Emulated(after, 1, k.channel, k.target);
        // Only the rows that wrote get here. Disk 2:1 came in without initialisation, so for it
        // this shows that saving also initialises.
        EXPECT_TRUE(e.initialized) << k.what;
        EXPECT_NE(e.transfer.flags, CPhysDrive::kTransferNegotiate) << k.what;
        EXPECT_EQ(e.transfer.flags, k.flags) << k.what;
        EXPECT_EQ(e.transfer.cacheBits, k.cache) << k.what;
    }
}

TEST_F(PdriveScreens, PortBoxNamesBothPathsAndTheLoopData) {
    CController& c = Controller(emulated::Preset("devices"), 1);
    const std::string text = BuildFCDeviceText(c, Device(c, 0, 3));
    EXPECT_NE(text.find("Chn.: FCAL-A  Status: Available    "), std::string::npos) << text;
    // The leading line break shows that the second path has a line of its own below the first.
    EXPECT_NE(text.find("\nChn.: FCAL-B  Status: Available    "), std::string::npos) << text;
    EXPECT_NE(text.find("\nRev.: A10  Frame Size [Bytes]:   2048  \nWorld Wide Name: 0x"), std::string::npos) << text;
    // A disk on one port: the loop data alone.
    const std::string single = BuildFCDeviceText(c, Device(c, 0, 5));
    // Finding the text at position 0 means that the box starts with it, so no channel lines stand
    // above the loop data.
    EXPECT_EQ(single.rfind("Rev.: A10", 0), 0u) << single;
    // Port B down, counted from the first loop.
    const std::string down = BuildFCDeviceText(c, Device(c, 1, 8));
    EXPECT_NE(down.find("Chn.: FCAL-B  Status: Available    "), std::string::npos) << down;
    EXPECT_NE(down.find("\nChn.: FCAL-A  Status: Not available"), std::string::npos) << down;
}

TEST_F(PdriveScreens, FreeDiskSelectionTogglesSortedIndexes) {
    struct Case {
        std::vector<int> keys;
        std::vector<int> preset;  // positions among the candidates, selected before
        int result;
        std::vector<int> selected;  // positions among the candidates
        const char* what;
    };
    const int kEsc = kKeyEscape, kEnter = kKeyEnter, kDown = kKeyDown, kUp = kKeyUp, kSpace = ' ';
    // Space marks or unmarks the line under the cursor without moving it. In the first row two
    // Downs and Space mark position 2, two Ups and Space mark position 0, and the result is {0,
    // 2}, not the order of marking. Escape gives 0 but leaves the marks in the list, so a caller
    // has to look at the result before using them.
    const Case cases[] = {
        {{kDown, kDown, kSpace, kUp, kUp, kSpace, kEnter}, {}, 1, {0, 2}, "two marked in reverse order, kept sorted"},
        {{kSpace, kEnter}, {0, 1}, 1, {1}, "a marked disk is unmarked"},
        {{kDown, kSpace, kEsc}, {}, 0, {1}, "Escape keeps the toggles"},
        {{kEnter}, {}, 1, {}, "Enter without a mark"},
    };
    for (const Case& k : cases) {
        CController& c = Controller(emulated::Preset("devices"));
        // The candidates are indexes into the controller's device list. The rows speak of
        // positions among them and are translated here, so they don't depend on where the preset's
        // free disks stand. The first row goes down to position 2, hence the demand for three.
        const std::vector<int> candidates = FreePDriveCandidates(c, 1, 2);
        ASSERT_GE(candidates.size(), 3u);
        std::vector<int> selected;
        for (int at : k.preset) selected.push_back(candidates[static_cast<std::size_t>(at)]);
        Keys(k.keys);
        // selected goes in with the marks already set and comes back with the toggles applied.
        EXPECT_EQ(SelectFreePDrives(&c, &selected, 1, 2), k.result) << k.what;
        std::vector<int> expected;
        for (int at : k.selected) expected.push_back(candidates[static_cast<std::size_t>(at)]);
        EXPECT_EQ(selected, expected) << k.what;
    }
    // A disk is offered only when it is ready, free, writable and of 512-byte sectors.
    CController& c = Controller(emulated::Preset("devices"));
    for (int i : FreePDriveCandidates(c, 1, 2)) {
        const CPhysDrive& d = c.GetPhysDrives()[i];
        EXPECT_TRUE(d.IsReady() && !d.IsWriteProtected() && d.GetLogicalDrive() == CPhysDrive::kNoLogicalDrive &&
                    d.GetDeviceType() == rqdx::deviceinfo::kTypeDisk)
            << d.GetChannelIndex() << ":" << d.GetTargetId();
    }
    // None fits: said so, and nothing chosen.
    Keys({'x'});
    std::vector<int> none;
    EXPECT_EQ(SelectFreePDrives(&c, &none, 0xFFFFFFFFu, 2), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(PdriveScreens, RescanIdsByChannelKind) {
    CController& fibre = Controller(emulated::Preset("devices"), 1);
    // The result is the highest ID itself, not a count: 15 on the SCSI channel stands for IDs 0 to
    // 15. It depends on the channel and not on the controller, as the loop and the SATA channel of
    // this one controller give 127 and 4.
    EXPECT_EQ(HighestRescanId(fibre, 0), 127);
    EXPECT_EQ(HighestRescanId(fibre, 2), 4);
    CController& scsi = Controller(emulated::Preset("devices"), 0);
    EXPECT_EQ(HighestRescanId(scsi, 0), 15);
    // This SATA channel ends at ID 1, so the limit isn't the same for all SATA channels.
    CController& sata = Controller(emulated::Preset("wide"), 0);
    EXPECT_EQ(HighestRescanId(sata, 0), 1);
}

}  // namespace
