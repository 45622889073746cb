// The branches of the controller, battery, channel and device sections and
// of the message log, each against an emulated controller changed for it.
#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/service_log.h>

#include <algorithm>
#include <string>

#include "model/changes.h"
#include "records/config_block.h"
#include "report_common.h"
#include "saveinfo_world.h"

namespace {

using saveinfo::HasLine;
using saveinfo::LineWith;

// The reference points into the world's own vector. Tests change it before Read, which takes the
// world by value: a later change to the local world would not reach the installed one.
rqdxemu::Controller& First(rqdxemu::World& world) { return world.controllers[0]; }

// A firmware 2.minor of the default preset's SCSI controller.
rqdxemu::World DefaultWithFirmware(std::uint8_t minor) {
    rqdxemu::World world = emulated::Preset("default");
    rqdxemu::Controller& c = First(world);
    // Minor 28 gives level 0x21C and version 0x021C0005; both words carry the same minor number.
    c.firmware.level = static_cast<std::uint16_t>(0x200 | minor);
    c.firmware.version = 0x02000000u | static_cast<std::uint32_t>(minor) << 16 | 5;
    return world;
}

// The stored configuration block, filled with the controller's defaults first.
std::uint8_t* ConfigBlock(rqdxemu::Controller& c) {
    // A block of the right size is kept, so bytes set through an earlier call survive. The pointer
    // is into c.config1.bytes and is good until that vector is resized or replaced.
    if (c.config1.bytes.size() != rqdx::configblock::kSize) c.config1 = rqdxemu::configblock::defaults(c);
    return c.config1.bytes.data();
}

// Runs one report section at a time on controller_ and returns its lines, so a test can check a
// section without the rest of the report. Read has to come first, and a new Read in a loop makes
// the next call show the new world.
class Sections : public saveinfo::Test {
protected:
    std::vector<std::string> Controller() {
        return Lines([this](CReportText& r) { controller_.ReportControllerInfo(r); });
    }
    std::vector<std::string> Channels() {
        return Lines([this](CReportText& r) { controller_.ReportIoProcessor(r); });
    }
    std::vector<std::string> Devices() {
        return Lines([this](CReportText& r) { controller_.ReportDevices(r); });
    }
};

TEST_F(Sections, BusFieldsFollowTheFirmware) {
    struct Case {
        std::uint8_t minor;
        bool busWidths;  // minor above 24
        bool pciSpeeds;  // version from 0x1C0000 on
    };
    // The pairs 24/25 and 27/28 stand on either side of the two thresholds: 28 << 16 is 0x1C0000,
    // the first version with PCI speeds.
    const Case cases[] = {{20, false, false}, {24, false, false}, {25, true, false},
                          {27, true, false},  {28, true, true},   {32, true, true}};
    for (const Case& k : cases) {
        Read(DefaultWithFirmware(k.minor));
        const std::string text = saveinfo::Joined(Controller());
        // Comparing the search result with the flag checks both ways: the fields must appear with
        // newer firmware and be absent with older.
        EXPECT_EQ(text.find("ACPI Interface:   Supported       Memory bus width: 64 Bit") != std::string::npos,
                  k.busWidths)
            << int(k.minor) << "\n"
            << text;
        EXPECT_EQ(text.find("Prim. PCI width:  64 Bit          Sec. PCI width:   32 Bit") != std::string::npos,
                  k.busWidths)
            << int(k.minor);
        EXPECT_EQ(text.find("Prim. PCI speed:  66 MHz          Sec. PCI speed:   33 MHz") != std::string::npos,
                  k.pciSpeeds)
            << int(k.minor);
        // The chip's revision comes with the same firmware as the PCI speeds.
        const std::string chip = LineWith(Channels(), "SCSI Term.:");
        EXPECT_EQ(chip.find(" Rev. 02") != std::string::npos, k.pciSpeeds) << chip;
    }
}

TEST_F(Sections, TheSdramParametersOnlyForSdram) {
    for (std::uint8_t type : {0, 3, 4, 5, 6}) {
        rqdxemu::World world = emulated::Preset("default");
        First(world).board.ramType = type;
        Read(world);
        const std::vector<std::string> lines = Controller();
        const char* names[] = {"30-pin", "FPM", "FPM i.", "EDO", "BEDO", "SDRAM", "???"};
        // Values start at column 18 and fill 16 columns. The expected text is padded, then cut to
        // that width: "SDRAM, ECC" is 10 characters and gets 6 blanks.
        EXPECT_EQ(LineWith(lines, "RAM Type:").substr(18, 16),
                  (std::string(names[type]) + ", ECC").append(16, ' ').substr(0, 16))
            << int(type);
        const bool sdram = type == 5;
        EXPECT_EQ(HasLine(lines, "SDRAM Parameters (hex.):"), sdram) << int(type);
        // A dump row is 55 characters: 4 blanks, an offset of two digits with its colon, and 16
        // bytes of 3 characters. Four rows make 64 bytes, the last starting at 30 hex.
        int rows = 0;
        for (const std::string& line : lines)
            if (line.size() == 4 + 3 + 16 * 3 && line.compare(0, 4, "    ") == 0 && line[6] == ':') ++rows;
        EXPECT_EQ(rows, sdram ? 4 : 0) << int(type);
        if (sdram) {
            // LineWith skips leading blanks when it searches but returns the line whole, so the
            // column of the offset can still be checked.
            EXPECT_EQ(LineWith(lines, "30:").substr(4, 3), "30:");
        }
    }
}

TEST_F(Sections, BatteryLinesByWhatTheControllerHas) {
    struct Case {
        bool supported, present;
        const char* bbuLine;
        bool section;
    };
    const Case cases[] = {
        {true, true, "BBU:              Supported, Available", true},
        {true, false, "BBU:              Supported, Not available", false},
        {false, false, "BBU:              Not supported", false},
    };
    for (const Case& k : cases) {
        rqdxemu::World world = emulated::Preset("modern");
        First(world).battery.supported = k.supported;
        First(world).battery.present = k.present;
        Read(world);
        bool ok = false;
        const std::vector<std::string> report = Report(&ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(HasLine(report, k.bbuLine)) << k.bbuLine;
        EXPECT_EQ(HasLine(report, "BBU Information"), k.section) << k.bbuLine;
        if (!k.section) continue;
        // F8 hex is the degree sign in code page 437, which the callback receives. The literals
        // are split after it because C and F are hex digits and would be taken into the escape. 29
        // C is 84.2 F, shown as 84.
        EXPECT_EQ(LineWith(report, "Voltage:"),
                  "Voltage:          8.320 V         Temperature:      29 \xF8"
                  "C / 84 \xF8"
                  "F");
        EXPECT_EQ(LineWith(report, "Charge level:"), "Charge level:     2200 mAh        Capacity:         2200 mAh");
    }
}

TEST_F(Sections, ScsiChannelLinesFollowTheChipAndTheSettings) {
    struct Case {
        std::uint8_t busType;      // also the chip code of an emulated SCSI channel
        std::uint8_t termination;  // configuration block byte 36 + channel: settable
        std::uint8_t ownIdByte;    // configuration block byte 16 + channel
        const char* term;
        const char* validation;
    };
    // With termination settable, 0x87 reads as On and 0x47 as Off; without it the line says Auto.
    // The low three bits are the controller's own ID: 0x87 & 7 is 7, 0x05 & 7 is 5.
    const Case cases[] = {
        {0x00, 0, 0x07, "SCSI Term.:       Auto, SE        IOP Type:         53C700 Rev. 02",
         "Dom. Validation:  --              Max. Bus Speed:   --"},
        {0x0A, 1, 0x87, "SCSI Term.:       On, LVDS        IOP Type:         AIC7899 Rev. 02",
         "Dom. Validation:  Off             Max. Bus Speed:   --"},
        {0x0B, 1, 0x47, "SCSI Term.:       Off, LVDS       IOP Type:         AIC7902 Rev. 02",
         "Dom. Validation:  On              Max. Bus Speed:   320MB/s"},
        {0x0C, 0, 0x27, "SCSI Term.:       Auto, LVDS      IOP Type:         53C1030 Rev. 02",
         "Dom. Validation:  Off             Max. Bus Speed:   160MB/s"},
        {0x0D, 0, 0x05, "SCSI Term.:       Auto, LVDS      IOP Type:         ???",
         "Dom. Validation:  --              Max. Bus Speed:   --"},
    };
    for (const Case& k : cases) {
        rqdxemu::World world = emulated::Preset("default");
        rqdxemu::Controller& c = First(world);
        c.channels[0].busType = k.busType;
        std::uint8_t* block = ConfigBlock(c);
        block[rqdx::settings::block::kOptionPresent] = k.termination;
        block[rqdx::configblock::kChannelByte] = k.ownIdByte;
        Read(world);
        const std::vector<std::string> lines = Channels();
        EXPECT_EQ(lines.at(3),
                  "Channel:          SCSI-A          Target ID:        " + std::to_string(k.ownIdByte & 7));
        EXPECT_EQ(lines.at(4), k.term);
        EXPECT_EQ(lines.at(6), k.validation);
    }
}

TEST_F(Sections, FibreAndSataChannels) {
    Read(emulated::Preset("wide"));
    // Joining the lines lets one search cover several lines in their order, and a key searched
    // with a newline before it must start a line.
    const std::string text = saveinfo::Joined(Channels());
    EXPECT_NE(text.find("Channel:          SATA A          IOP Type:         SI3112 Rev. 02\n"
                        "Spec. Version     SATA-I\n"
                        "Clustering:       NA\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Channel:          SATA B"), std::string::npos);
    // The Fibre Channel loop: its capabilities and its state as the controller reports them.
    for (const char* key :
         {"Link Speed[MBaud]:", "Media Types:", "GLM Chip:", "IOP Type:", "World Wide Name:", "Topologies:",
          "Upper Level Prot:", "Service Classes:", "ANSI Version:", "Current Topology:", "Curr. Link Speed:"})
        EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key << "\n" << text;
    EXPECT_NE(text.find("Topologies:       FC-AL"), std::string::npos) << text;
    EXPECT_NE(text.find("Channel Status:   Ready"), std::string::npos) << text;
}

TEST_F(Sections, ClusteringFollowsTheFeaturesAndTheChannelMask) {
    rqdxemu::World world = emulated::Preset("modern");
    // One bit per channel: 0x02 sets bit 1, so channel 0 stays Disabled and channel 1 is Enabled.
    ConfigBlock(First(world))[rqdx::configblock::kClusterMask] = 0x02;
    Read(world);
    std::vector<std::string> clustering;
    for (const std::string& line : Channels())
        if (line.rfind("Clustering:", 0) == 0) clustering.push_back(line.substr(18));
    ASSERT_GE(clustering.size(), 2u);
    EXPECT_EQ(clustering[0], "Disabled");
    EXPECT_EQ(clustering[1], "Enabled");
}

// A device whose block size is 0 tells nothing about its size in MB (the
// device record keeps the block size in 16 bits, so it never exceeds 2^20).
TEST_F(Sections, DeviceCapacityNeverDividesByABadBlockSize) {
    struct Case {
        std::uint32_t sectorSize;
        const char* capacity;
    };
    // The size is blocks times block size over 2^20, rounded down: 71132000 * 512 gives 34732.4,
    // shown as 34732 MB, and 4096-byte blocks give 277859 MB. The byte count passes 32 bits even
    // at 512.
    const Case cases[] = {{512, "34732 MB"}, {4096, "277859 MB"}, {0, "--"}, {1u << 15, "2222875 MB"}};
    for (const Case& k : cases) {
        rqdxemu::World world = emulated::Preset("default");
        First(world).channels[0].devices[0].sectorSize = k.sectorSize;
        Read(world);
        const std::string line = LineWith(Devices(), "Capacity:");
        EXPECT_EQ(line, std::string("Capacity:         ") + k.capacity +
                            std::string(16 - std::strlen(k.capacity), ' ') + "Cap.(Blocks):     71132000")
            << k.sectorSize;
    }
}

TEST_F(Sections, SataDevicesShowTheirRateAlone) {
    Read(emulated::Preset("sata"));
    const std::vector<std::string> lines = Devices();
    // The interface's rate, and the disk's caches and queues.
    EXPECT_EQ(LineWith(lines, "Transfer Rate:"), "Transfer Rate:    Yes (150.0 MB/s)");
    EXPECT_EQ(LineWith(lines, "Read Cache:"), "Read Cache:       On              Write Cache:      On");
    EXPECT_EQ(LineWith(lines, "Tagged Queues:"), "Tagged Queues:    On");
    // rfind with position 0 tests only the start of the line, so a match further along the line
    // would not count.
    for (const char* scsiOnly : {"LUN:", "Sync. Trans. Md.:", "Synchr. Transfer:"})
        for (const std::string& line : lines) EXPECT_NE(line.rfind(scsiOnly, 0), 0u) << line;
    // The cut at 52 (18 + 16 + 18) ends just before the target ID, whose value is left open.
    EXPECT_EQ(LineWith(lines, "Channel:").substr(0, 52), "Channel:          SATA            Target ID:        ");
}

TEST_F(Sections, DeviceCacheLinesByFirmware) {
    Read(emulated::Preset("legacy"));
    const std::vector<std::string> old = Devices();
    for (const std::string& line : old) EXPECT_NE(line.rfind("Read Cache:", 0), 0u) << line;
    // 34 is where the second key begins, after an 18-column key and a 16-column value; 14 is the
    // length of "Tagged Queues:", so the value after it is not compared.
    EXPECT_EQ(LineWith(old, "Cache:").substr(0, 34 + 14), "Cache:            Off             Tagged Queues:");
    Read(emulated::Preset("default"));
    const std::vector<std::string> current = Devices();
    EXPECT_EQ(LineWith(current, "Read Cache:"), "Read Cache:       Off             Write Cache:      Off");
    EXPECT_EQ(LineWith(current, "Tagged Queues:"), "Tagged Queues:    On");
}

TEST_F(Sections, TheMessageLogIsReadBlockByBlock) {
    rqdxemu::World world = emulated::Preset("default");
    saveinfo::AddMessages(world, 90, 60);
    Read(world);
    // Throws away the commands of Read, so the count below holds only what the log section sends.
    emulated::TakeTrace();
    const std::vector<std::string> lines =
        Lines([this](CReportText& r) { EXPECT_TRUE(controller_.ReportServiceMessages(r)); });
    int blocks = 0;
    for (const std::string& t : emulated::TakeTrace())
        if (t.find("opcode=0x0000007F") != std::string::npos) ++blocks;
    // The number of messages per block is left open; three reads are enough to show that the loop
    // went on past the first block.
    EXPECT_GE(blocks, 3);
    // Four heading lines, then one line per message, so message i is at 4 + i. For i = 3 the line
    // starts with "Async event 3: message ".
    ASSERT_EQ(lines.size(), 4u + 90u);
    EXPECT_EQ(lines[2], std::string(20, ' ') + "Screen service messages / Async. events" + std::string(21, ' '));
    for (int i = 0; i < 90; ++i) {
        const std::string source = (i % 4 == 3 ? "Async event " : "Service ") + std::to_string(i);
        EXPECT_EQ(lines[4 + i].substr(0, source.size() + 2 + 8), source + ": message ") << i;
    }
    EXPECT_EQ(controller_.GetError(), 0u);
}

TEST_F(Sections, AnEmptyMessageLogWritesOnlyItsHeading) {
    Read(emulated::Preset("default"));
    const std::vector<std::string> lines =
        Lines([this](CReportText& r) { EXPECT_TRUE(controller_.ReportServiceMessages(r)); });
    EXPECT_EQ(lines.size(), 4u);
}

// A failed log read is kept in the error word; the report is still complete.
TEST_F(Sections, AFailedLogReadLeavesItsStatusButTheReportIsWritten) {
    rqdxemu::World world = emulated::Preset("default");
    saveinfo::AddMessages(world, 5);
    // The fault makes opcode 0x7F, the log read, fail with status 0xFFF0; the error word shows it
    // as 0x0100FFF0.
    world.faults.push_back(emulated::CommandFault(0x7F, 0xFFF0));
    Read(world);
    bool ok = false;
    const std::vector<std::string> lines = Report(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(controller_.GetError(), 0x0100FFF0u);
    // The report ends with the rule under the log's heading: the heading is there and no message
    // follows it.
    EXPECT_EQ(lines.back(), std::string(20, ' ') + std::string(39, '=') + std::string(21, ' '));
    EXPECT_TRUE(HasLine(lines, std::string(29, ' ') + "Host Drive Information" + std::string(29, ' ')));
}

}  // namespace

namespace {

std::time_t FarFuture() { return 315537897599LL; }  // Dec 30 23:59:59 in the year 11968

TEST_F(Sections, TheHostLinesAndADateOfAnyYear) {
    Read(emulated::Preset("default"));
    // The host lines repeat PinnedHost: 5, 0 and 7 become "5.0, Rev. 7", and family 6, model 8 and
    // stepping 3 the processor line.
    std::vector<std::string> lines = Lines([this](CReportText& r) { controller_.ReportHost(r, "Title"); });
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[3], "Date/Time:        Mon Mar  2 14:05:09 2026");
    EXPECT_EQ(lines[4], "Operating system: SCO OpenServer, Version: 5.0, Rev. 7");
    EXPECT_EQ(lines[5], "Driver version:   3.05");
    EXPECT_EQ(lines[6], "Processor:        x86 Family 6 Model 8 Stepping 3");
    EXPECT_EQ(lines[7], "Physical memory:  262144 KB");
    // A five-digit year makes the date 25 characters long, one more than the usual 24. TearDown
    // takes this clock out again.
    report::SetClock(FarFuture);
    lines = Lines([this](CReportText& r) { controller_.ReportHost(r, nullptr); });
    // A null title leaves a blank line of 80 columns, so the other lines keep their places.
    EXPECT_EQ(lines.at(0), std::string(80, ' '));
    EXPECT_EQ(lines.at(3), "Date/Time:        Mon Dec 30 23:59:59 11968");
}

}  // namespace

namespace {

// The emulated log answers only the handles it gave out, for requests of its own kind.
TEST_F(Sections, TheEmulatedLogAnswersOnlyItsOwnHandles) {
    namespace sl = rqdx::servicelog;
    rqdxemu::World world = emulated::Preset("default");
    saveinfo::AddMessages(world, 3);
    Read(world);
    struct Case {
        std::uint32_t kind, handle;
        krxStatus status;
        std::uint32_t count;
    };
    // A handle works as the count of messages already read: of 3 messages, handle 2 leaves 1, and
    // handle 3 leaves none but is still valid. Handle 4 lies past the end and is refused, as is
    // another request kind.
    const Case cases[] = {{sl::kRequestKindValue, 0, 0, 3},
                          {sl::kRequestKindValue, 2, 0, 1},
                          {sl::kRequestKindValue, 3, 0, 0},
                          {sl::kRequestKindValue, 4, 0x0100FFFC, 0},
                          {0x20000, 0, 0x0100FFFC, 0}};
    for (const Case& k : cases) {
        std::uint8_t block[sl::kBlockSize] = {};
        le::put32(block, sl::kRequestKind, k.kind);
        le::put32(block, sl::kHeadSize, sl::kEntries);
        le::put32(block, sl::kRoom, sl::kRoomValue);
        le::put32(block, sl::kHandle, k.handle);
        le::put16(block, sl::kSelect, sl::kSelectAll);
        // Called below CController, so the status and the raw block can be checked directly.
        EXPECT_EQ(krxCmd_0x7F(0, block, sizeof block), k.status) << k.handle;
        if (k.status != 0) continue;
        EXPECT_EQ(le::get32(block, sl::kCount), k.count) << k.handle;
        EXPECT_EQ(le::get8(block, sl::kMoreData), 0) << k.handle;
        EXPECT_EQ(le::get32(block, sl::kHandle), 3u) << k.handle;
    }
}

}  // namespace

namespace {

using saveinfo::HasLine;

// A failed RAID-5 member as the report shows it: the array failed, the
// member FAIL at the first failed position, its disk's last status, and
// the controller's events in the message log; a pulled one is MISSING.
TEST_F(Sections, ALostArrayMemberShowsInTheArrayAndInTheEventLog) {
    const struct {
        const char* what;
        bool pull;
        const char* status;
        std::vector<std::string> events;
    } cases[] = {
        {"failed", false, "FAIL/FIRST",
         {"Async. event 13: Array Drive 0: Logical Drive 1 failed", "Async. event 14: Array Drive 0: FAIL state entered"}},
        {"pulled", true, "MISSING/FIRST",
         {"Async. event 13: Array Drive 0: Logical Drive 1 failed", "Async. event 14: Array Drive 0: FAIL state entered"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rqdxemu::World world = emulated::Preset("default");
        // Off at the start, so the alarm read as 1 at the end must come from the loss of the disk.
        world.controllers[0].audibleAlarm = false;
        const rqdxemu::DeviceRef member{0, 1, 0};
        // Both functions return an error text, empty on success. They change the local world, so
        // the disk is already gone when Read installs it.
        ASSERT_EQ(c.pull ? rqdxemu::pullDisk(world, 0, member, 10) : rqdxemu::failDisk(world, 0, member, 10), "");
        Read(world);
        const std::vector<std::string> lines = Report();
        const std::string text = saveinfo::Joined(lines);
        EXPECT_NE(text.find("Logical Drive 0 (Array Drive)"), std::string::npos);
        EXPECT_NE(text.find("Type:             RAID-5"), std::string::npos);
        EXPECT_TRUE(HasLine(lines, "Capacity:         69464 MB        Status:           fail")) << text;
        EXPECT_NE(text.find("    Component Status: " + std::string(c.status)), std::string::npos) << text;
        const auto log = std::find(lines.begin(), lines.end(),
                                   std::string(20, ' ') + "Screen service messages / Async. events" + std::string(21, ' '));
        ASSERT_NE(log, lines.end());
        // The events begin two lines past the heading, after the rule below it. Comparing up to
        // the end of the report also proves that no other message follows.
        EXPECT_EQ(std::vector<std::string>(log + 2, lines.end()), c.events);
        int alarm = 0;
        EXPECT_TRUE(controller_.GetAudibleAlarm(&alarm));
        EXPECT_EQ(alarm, 1);
    }
}

}  // namespace
