// The hard disk information screen's pieces on the emulated controller: the
// detail page's lines for each kind of disk (pages or none, SCSI or SATA,
// old firmware), the list line's columns and its marks, and the disks a
// refresh finds.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <rqdx/rqdx_driver.h>
#include <vemorlib/vemor.h>

#include "console_options.h"
#include "console_widget_fixture.h"
#include "emulated_driver.h"
#include "messages.h"
#include "model/world.h"
#include "screens/diskinfo.h"

namespace {

using rqdxemu::World;

// Runs the screen's functions against a controller scanned from an emulated world. Admin mode and
// the S.M.A.R.T. column switch are globals, so they are reset both before and after each test.
class DiskInfoScreen : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        bAdminMode = 0;
        DiskInfoSmartMode = 1;
    }
    void TearDown() override {
        bAdminMode = 0;
        DiskInfoSmartMode = 1;
        ConsoleScreenTest::TearDown();
    }
    // Controller 0 of the world, scanned by a root of its own.
    CController& Controller(World world) {
        // The world has to be in place before the root opens, because the scan below reads from
        // it. Each step needs the one before: interfaces, machines, connection, then the
        // controller's devices and statistics. A second call replaces root_ and destroys the
        // earlier tree, so references from an earlier call must not be used any more.
        emulated::Install(std::move(world));
        root_ = std::make_unique<CRoot>();
        // The function returns a reference, so the ASSERT macros, which return without a value,
        // cannot be used here. A failed step is reported and the scan goes on.
        EXPECT_TRUE(root_->Open(0));
        EXPECT_TRUE(root_->EnumInterfaces());
        EXPECT_TRUE(root_->GetInterfaces()[0].EnumMachines(nullptr));
        CMachine& m = root_->GetInterfaces()[0].GetMachines()[0];
        EXPECT_TRUE(m.ConnectAll());
        CController& c = m.GetControllers()[0];
        EXPECT_TRUE(c.Rescan()) << std::hex << c.GetError();
        EXPECT_TRUE(c.RefreshStatistics(1));
        return c;
    }
    // The disk at the channel and ID; the test stops when there is none.
    static CPhysDrive& Disk(CController& c, int channel, int id) {
        const int i = c.FindPhysDrive(channel, id, 0);
        // A negative index means no such disk. Throwing ends the test, as GoogleTest reports the
        // exception as a failure, and keeps the index from reaching the vector.
        if (i < 0) throw std::runtime_error("no disk at " + std::to_string(channel) + ":" + std::to_string(id));
        return c.GetPhysDrives()[i];
    }

    // Owns the tree that the returned controller and its disks live in, so it is a member and not
    // a local of Controller.
    std::unique_ptr<CRoot> root_;
};

TEST_F(DiskInfoScreen, TheDetailPageIsAsLongAsTheLinesItFills) {
    struct Case {
        const char* name;
        const char* preset;
        int channel;
        int id;
        bool refusePages;
        int admin;
        std::size_t lines;
    };
    // Refused pages cost three lines on SATA, from 16 to 13, and the SCSI disk without pages
    // likewise has 18 and not 21. Administrator mode does not change the length.
    const Case cases[] = {
        {"SCSI with pages", "diskinfo", 0, 1, false, 0, 21},
        {"SCSI with pages, administrator", "diskinfo", 0, 1, false, 1, 21},
        {"SATA with pages", "diskinfo", 1, 0, false, 0, 16},
        {"SATA without pages", "diskinfo", 1, 0, true, 0, 13},
        {"SCSI without pages (firmware 1.18)", "legacy", 0, 0, false, 0, 18},
    };
    for (const Case& k : cases) {
        bAdminMode = k.admin;
        World w = emulated::Preset(k.preset);
        // The fault is added before the world is moved into Controller, so it already holds during
        // the scan.
        if (k.refusePages) w.faults.push_back(emulated::CommandFault(0x20000061, 0xFFFF));
        CController& c = Controller(std::move(w));
        const std::vector<std::string> lines = DiskDetailLines(c, Disk(c, k.channel, k.id));
        EXPECT_EQ(lines.size(), k.lines) << k.name;
        // Stops here on an empty page, because back() and front() below need at least one line.
        ASSERT_FALSE(lines.empty());
        // Searching backwards from position 0 can only match at the very start, so this checks the
        // line's prefix.
        EXPECT_EQ(lines.back().rfind("S.M.A.R.T. status ..: ", 0), 0u) << k.name << ": " << lines.back();
        EXPECT_EQ(lines.front().rfind("Name ...............: ", 0), 0u) << k.name;
    }
}

TEST_F(DiskInfoScreen, TheDetailPageReadsEachField) {
    bAdminMode = 1;
    CController& c = Controller(emulated::Preset("diskinfo"));
    const std::vector<std::string> worn = DiskDetailLines(c, Disk(c, 0, 1));
    // The fourth entry is copied from the result, so the comparison says nothing about it; its
    // label and first digit are checked separately below.
    const std::vector<std::string> expected = {
        "Name ...............: TALLIS TL7300UW",
        "Serial Number ......: TL730-0-1",
        "Firmware Revision ..: A10",
        worn[3],  // the WWID, a hash of the disk's names
        "Capacity ...........: 70006 MB",
        "",
        "Sync. Transfer .....: Enabled",
        "Sync. Transfer Rate : 10.0 MB/s",
        "Sync. Transfer Mode.: ST",
        "Data Path Width ....: Narrow",
        "Domain Validation ..: Off",
        "Disconnect .........: Disabled",
        "Disk Read Cache ....: On",
        "Disk Write Cache ...: Off",
        "Tagged queues ......: On",
        "Primary defects ....: 117",
        "Grown defects ......: 5",
        "Last status ........: 0x00020003",
        "Retries ............: 12",
        "Reassigns ..........: 3",
        "S.M.A.R.T. status ..: Good",
    };
    EXPECT_EQ(worn, expected);
    EXPECT_EQ(worn[3].rfind("WWID ...............: 5", 0), 0u) << worn[3];

    const std::vector<std::string> fast = DiskDetailLines(c, Disk(c, 0, 0));
    // The indexes are those of the full list above: 7 is the rate, 12 the read cache.
    EXPECT_EQ(fast[7], "Sync. Transfer Rate : 160.0 MB/s");
    EXPECT_EQ(fast[8], "Sync. Transfer Mode.: DT");
    EXPECT_EQ(fast[9], "Data Path Width ....: Wide");
    EXPECT_EQ(fast[10], "Domain Validation ..: On");
    EXPECT_EQ(fast[12], "Disk Read Cache ....: Off");
    EXPECT_EQ(fast[13], "Disk Write Cache ...: On");
    EXPECT_EQ(fast.back(), "S.M.A.R.T. status ..: N/A");
    const std::vector<std::string> off = DiskDetailLines(c, Disk(c, 0, 2));
    EXPECT_EQ(off[6], "Sync. Transfer .....: Disabled");
    // With synchronous transfer disabled the line stays but shows dashes, so the lines after it
    // keep their places.
    EXPECT_EQ(off[7], "Sync. Transfer Rate : ---");
    EXPECT_EQ(off.back(), "S.M.A.R.T. status ..: Drive reported exception!");
    // On SATA the read cache shows on whatever the bits say.
    const std::vector<std::string> sata = DiskDetailLines(c, Disk(c, 1, 0));
    // SATA has one plain rate line at index 6 where SCSI has its group of Sync. lines, which moves
    // the read cache up from 12 to 7.
    EXPECT_EQ(sata[6], "Transfer Rate ......: 150.0 MB/s");
    EXPECT_EQ(sata[7], "Disk Read Cache ....: On");
}

TEST_F(DiskInfoScreen, ListLinesShowEitherColumnAndMarkACopyOfTheChannelName) {
    World w = emulated::Preset("diskinfo");
    CController& c = Controller(std::move(w));
    struct Case {
        int channel;
        int id;
        const char* smart;
        const char* status;
    };
    // Each disk is given with both forms of the last column: the S.M.A.R.T. text, then the last
    // status in hex. Disk 0:1 repeats the detail page's figures, 12 retries, 3 reassigns and 5
    // grown defects. The vendor column is 8 wide, so MERIDIAN touches the product name. The star
    // replaces the last character of FCAL-C.
    const Case cases[] = {
        {0, 0, " SCSI-A 0   KESTREL KS3607LW         160MB      0/0          0  N/A",
         " SCSI-A 0   KESTREL KS3607LW         160MB      0/0          0  0x00000000"},
        {0, 1, " SCSI-A 1   TALLIS  TL7300UW          10MB     12/3          5  Good",
         " SCSI-A 1   TALLIS  TL7300UW          10MB     12/3          5  0x00020003"},
        {0, 2, " SCSI-A 2   MERIDIANMD14600LW           --      0/0          0  Exception!",
         " SCSI-A 2   MERIDIANMD14600LW           --      0/0          0  0x00000000"},
        {2, 1, " FCAL-* 1   TALLIS  TF14600FC           --      0/0          0  Good",
         " FCAL-* 1   TALLIS  TF14600FC           --      0/0          0  0x00000000"},
    };
    for (const Case& k : cases) {
        DiskInfoSmartMode = 1;
        // The second argument decides where the grown defects come from: 0 reads them from the
        // controller, 1 uses the number read before. The call with 1 below therefore relies on
        // this one having run first.
        EXPECT_EQ(std::string(FormatDiskInfoLine(&Disk(c, k.channel, k.id), 0)), k.smart);
        DiskInfoSmartMode = 0;
        EXPECT_EQ(std::string(FormatDiskInfoLine(&Disk(c, k.channel, k.id), 1)), k.status);
    }
    // The star belongs to the formatted line only; writing it into the controller's own name would
    // spoil every later use of that name.
    EXPECT_EQ(std::string(c.GetChannel(2).name), "FCAL-C") << "the channel's own name keeps its last character";
}

TEST_F(DiskInfoScreen, CachedLinesAskTheControllerNothing) {
    CController& c = Controller(emulated::Preset("diskinfo"));
    // Taking the opcodes also empties the log, so the commands of the scan do not count towards
    // the next check.
    emulated::TakeOpcodes();
    FormatDiskInfoLine(&Disk(c, 0, 1), 0);
    const std::vector<std::uint32_t> fresh = emulated::TakeOpcodes();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.back(), 0x20000015u) << "the grown defects, read (after the device's address)";
    FormatDiskInfoLine(&Disk(c, 0, 1), 1);
    // Nothing at all may be sent, since the line is built wholly from values already held.
    EXPECT_TRUE(emulated::TakeOpcodes().empty()) << "the grown defects as read before";
}

TEST_F(DiskInfoScreen, TheDisksAreTheDevicesOfTypeDiskAfterEachRefresh) {
    CController& c = Controller(emulated::Preset("diskinfo"));
    EXPECT_EQ(DiskInfoDisks(c).size(), 5u);
    // This changes the emulated hardware beneath a controller that is already scanned. The new
    // disk enters its list through RefreshPhysDrives below.
    emulated::Change([](World& w) {
        rqdxemu::PhysicalDevice d;
        d.target = 6;
        d.vendor = "KESTREL";
        d.product = "KS3607LW";
        d.capacity = 71132000;
        w.controllers[0].channels[0].devices.push_back(d);
    });
    ASSERT_TRUE(c.RefreshPhysDrives());
    // The result holds indexes into GetPhysDrives, so it is fetched again after the refresh and
    // not carried over from before.
    const std::vector<int> disks = DiskInfoDisks(c);
    ASSERT_EQ(disks.size(), 6u);
    // Type 0 is the SCSI code for a direct-access device, that is, a disk.
    for (int i : disks) EXPECT_EQ(c.GetPhysDrives()[i].GetDeviceType(), 0);
}

}  // namespace
