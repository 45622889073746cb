// What a refresh leaves in the controller object for each firmware branch,
// the bus classification, the requests outside the refresh, and the texts
// and counts the controller cannot make overflow.
#include "emulated_driver.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/edition_source.h>

#include <cstring>
#include <string>

namespace {

using rqdxemu::World;

// The fixture reads a controller in one step, so most tests only edit a world and look at the
// object that comes back.
class RefreshFields : public emulated::Test {
protected:
    // Installs the world and reads controller n of it.
    static CController Read(const World& world, int n = 0) {
        // The constructor does the refresh, so the world has to be in place first. Each Read
        // replaces the installed world, and an object from an earlier Read would send any further
        // request to the new one.
        emulated::Install(world);
        return CController(n, 0, HostInfoBlock());
    }
};

// The identity of every branch: texts, summary and bus classification.
TEST_F(RefreshFields, EachFirmwareBranchNamesItself) {
    struct Row {
        const char* preset;
        int controller;
        std::uint32_t error;
        const char* typeName;
        const char* firmware;
        const char* busLocation;
        std::uint8_t typeCode;
        int channels;
        int ids;
        // These three are compared with GetBusType(0), GetBusType(1) and GetBusType(2), in this
        // order.
        int busWhat, busClass, subType;
    };
    const Row rows[] = {
        {"gate", 0, 0, "RX-6528RS", "2.32.05-R04A", "[PCI 1/3]", 0x33, 2, 16, 32, 36, 0},
        {"gate", 1, 0, "RX-4810SA", "2.42.01-R112", "[PCI 2/1]", 0x33, 4, 16, 32, 36, 0},
        {"single", 0, 0, "RX-2120S", "2.32.05-R04A", "[PCI 0/0]", 0x33, 1, 16, 32, 36, 0},
        {"wide", 0, 0, "RX-4820SA", "2.42.01-R112", "[PCI 3/2]", 0x33, 3, 16, 32, 37, 0},
        {"legacy", 0, 0, "RX-1180", "1.18.03-R031", "[PCI 0/9]", 0x31, 1, 16, 32, 34, 255},
        {"modern", 0, 0, "RX-8540RS", "2.40.07-R1B3", "[PCI 4/2]", 0x33, 3, 16, 32, 36, 0},
        // Type code 1 on this board is taken as the RAID firmware it is.
        {"sata", 0, 0, "RX-4430SA", "2.30.02-R09C", "[PCI 1/5]", 0x33, 4, 16, 32, 36, 3},
        // Below the supported levels: the identity only, no IDs per channel.
        {"old", 0, vemorErrFirmwareVersion, "RX-1010", "1.06.02-R021", "[PCI 0/0]", 0x33, 1, 0, 32, 36, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.preset) + " " + std::to_string(r.controller));
        const CController c = Read(emulated::Preset(r.preset), r.controller);
        EXPECT_EQ(c.GetError(), r.error) << std::hex << c.GetError();
        // Holds for the \"old\" preset as well: an unsupported level sets an error, but the object
        // keeps the number of the controller it identified.
        EXPECT_EQ(c.GetNumber(), r.controller);
        const ControllerSummary& s = c.GetSummary();
        EXPECT_STREQ(s.typeName, r.typeName);
        EXPECT_STREQ(s.firmwareText, r.firmware);
        EXPECT_STREQ(s.busLocation, r.busLocation);
        EXPECT_STREQ(s.driverText, "3.05");
        EXPECT_EQ(s.typeCode, r.typeCode);
        EXPECT_EQ(s.channelCount, r.channels);
        EXPECT_EQ(s.idsPerChannel, r.ids);
        EXPECT_EQ(c.GetBusType(0), r.busWhat);
        EXPECT_EQ(c.GetBusType(1), r.busClass);
        EXPECT_EQ(c.GetBusType(2), r.subType);
        // An index past the three values gives 255. The legacy row also has 255 as its subtype, so
        // the value alone does not tell a bad index from a controller without one.
        EXPECT_EQ(c.GetBusType(3), 255);
    }
}

TEST_F(RefreshFields, TheFirmwareVersionTextTellsRaidFirmwareByItsTypeCode) {
    World world = emulated::Preset("single");
    // The type code follows from the RAID levels the emulated controller offers. This set gives
    // type code 1 and the one below, with the second level taken away, gives 0.
    world.controllers[0].raid = rqdxemu::RaidLevels{true, true, true, false, false, false};
    CController c = Read(world);
    // The letter before the build is N here, while the same version reads \"2.32.05-R04A\" when
    // the preset is left alone.
    EXPECT_STREQ(c.GetSummary().firmwareText, "2.32.05-N04A") << "type code 1 on a board not marked";
    // The selector shows how the request for the advanced cache set was made: with type code 1 it
    // carries the offset, with type code 0 it does not.
    EXPECT_EQ(c.GetAdvCacheSet()[rqdx::cachetuning::kSelector], rqdx::cachetuning::kSetOffset);
    world.controllers[0].raid = rqdxemu::RaidLevels{true, false, true, false, false, false};
    c = Read(world);
    EXPECT_EQ(c.GetSummary().typeCode, 0);
    EXPECT_EQ(c.GetAdvCacheSet()[rqdx::cachetuning::kSelector], 0) << "type code 0 names its sets without offset";
    EXPECT_EQ(c.GetError(), 0u);
}

TEST_F(RefreshFields, ChannelsAreNamedByKindAndLetter) {
    // The three lists run in parallel with one entry per channel, and the length of names is also
    // the expected channel count.
    struct Row {
        const char* preset;
        std::vector<std::string> names;
        std::vector<int> types;
        std::vector<int> busKinds;
    };
    // The letter follows the position among all channels and not among those of the same kind: in
    // \"wide\" the third channel is FCAL-C although it is the only one of its kind. SATA channels
    // get no letter, so their names repeat.
    const Row rows[] = {
        {"gate", {"SCSI-A", "SCSI-B"}, {2, 2}, {12, 10}},
        {"wide", {"SATA", "SATA", "FCAL-C"}, {4, 4, 3}, {65, 65, 0}},
        {"sata", {"SATA", "SATA", "SATA", "SATA"}, {4, 4, 4, 4}, {65, 65, 65, 65}},
        {"modern", {"SCSI-A", "SCSI-B", "SCSI-C"}, {2, 2, 2}, {12, 12, 12}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.preset);
        const World world = emulated::Preset(r.preset);
        const CController c = Read(world);
        // Must hold before the loop, which takes its limit from the table and would otherwise read
        // channels the controller does not have.
        ASSERT_EQ(c.GetSummary().channelCount, static_cast<int>(r.names.size()));
        for (std::size_t n = 0; n < r.names.size(); ++n) {
            const ControllerChannel& ch = c.GetChannel(static_cast<int>(n));
            EXPECT_EQ(ch.name, r.names[n]);
            EXPECT_EQ(ch.type, r.types[n]);
            EXPECT_EQ(ch.GetBusKind(), r.busKinds[n]);
            // The expected address is taken from the world that was installed, so the table need
            // not repeat it.
            EXPECT_EQ(ch.address, world.controllers[0].channels[n].address);
            EXPECT_EQ(ch.number, n);
        }
    }
    // The Fibre Channel loop's records, read through its own address.
    const CController fc = Read(emulated::Preset("wide"));
    const ControllerChannel& loop = fc.GetChannel(2);
    EXPECT_EQ(le::get32(loop.fibre.data(), 0), 2u);
    EXPECT_EQ(le::get16(loop.fibre.data(), rqdx::fibrechannel::capabilities::kLinkSpeeds), 1062);
    EXPECT_EQ(le::get32(loop.fibreState.data(), rqdx::fibrechannel::state::kStatus), rqdx::fibrechannel::state::kReady);
}

TEST_F(RefreshFields, TheModernControllerReportsItsFeatures) {
    // Not const, because IsClusterCapable is a request outside the refresh and may change the
    // object's error.
    CController c = Read(emulated::Preset("modern"));
    ASSERT_EQ(c.GetError(), 0u);
    namespace cr = rqdx::controllerrecord;
    // The controller record is a part of the larger information area, and the offsets in cr count
    // from the start of the record. They must be added to this pointer and not to GetInfoArea
    // directly.
    const std::uint8_t* record = c.GetInfoArea() + ControllerInfoArea::kControllerRecord;
    EXPECT_EQ(record[cr::kFeatureByte] & cr::kSafteBit, cr::kSafteBit);
    EXPECT_EQ(record[cr::kFaultBusPresent + 2], 1);
    EXPECT_TRUE(c.HasFeatureBits());
    EXPECT_TRUE(c.HasBbu());
    // 1u << 20 is 1048576.
    EXPECT_EQ(le::get32(record, cr::kReservedArea), 1u << 20);
    EXPECT_EQ(le::get32(record, cr::kClockWord), 1000000u);
    EXPECT_EQ(c.GetFaultBusArea().enclosures, 1u);
    EXPECT_TRUE(c.IsClusterCapable());
    // Checked again after the cluster question, which must not leave an error behind.
    EXPECT_EQ(c.GetError(), 0u);
    // The configuration blocks carry the block version of cluster firmware.
    EXPECT_EQ(le::get32(c.GetConfigBlock(), rqdx::configblock::kVersion), 0x00060002u);
    EXPECT_EQ(le::get32(c.GetConfigBlock2(), rqdx::configblock::kLength), 380u);

    // This replaces the installed world, so the questions about the modern controller have to be
    // finished before this line. In the same way the legacy object is asked before the next Read.
    CController old = Read(emulated::Preset("legacy"));
    EXPECT_FALSE(old.IsClusterCapable()) << "minor version 18 is not asked";
    EXPECT_FALSE(old.HasFeatureBits());
    CController plain = Read(emulated::Preset("gate"));
    // This no comes from the controller itself, while the legacy one is decided from the version
    // without a request. Neither counts as a failure, as the error check after it shows for this
    // case.
    EXPECT_FALSE(plain.IsClusterCapable()) << "asked, and the controller says no";
    EXPECT_EQ(plain.GetError(), 0u);
}

TEST_F(RefreshFields, FirmwareOfMinorVersion18HasNoVendorText) {
    namespace cr = rqdx::controllerrecord;
    const CController legacy = Read(emulated::Preset("legacy"));
    ASSERT_EQ(legacy.GetError(), 0u);
    const std::uint8_t* record = legacy.GetInfoArea() + ControllerInfoArea::kControllerRecord;
    // Looks at each byte of the field instead of only the first, so leftover characters behind a
    // terminator would be found too.
    for (std::size_t i = 0; i < cr::kVendorSize; ++i) EXPECT_EQ(record[cr::kVendor + i], 0) << i;
    const CController modern = Read(emulated::Preset("modern"));
    // The counterpart on newer firmware, which shows that the zeros above come from the version
    // and not from a wrong offset.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(modern.GetInfoArea()) + ControllerInfoArea::kControllerRecord +
                          cr::kVendor),
              "Zor");
}

TEST_F(RefreshFields, TheAlarmIsSetAndReadBack) {
    emulated::Install(emulated::Preset("single"));
    CController c(0, 0, HostInfoBlock());
    // Starts with a value the alarm state never has, so a call that succeeds without writing its
    // result would be noticed.
    int on = -1;
    ASSERT_TRUE(c.GetAudibleAlarm(&on));
    EXPECT_EQ(on, 1);
    ASSERT_TRUE(c.SetAudibleAlarm(false));
    // Reads the state back from the controller after the change, so it is not the value passed to
    // SetAudibleAlarm that is checked.
    ASSERT_TRUE(c.GetAudibleAlarm(&on));
    EXPECT_EQ(on, 0);
    // A null pointer is refused with an error and not ignored. It comes last because it leaves
    // that error in the object.
    EXPECT_FALSE(c.GetAudibleAlarm(nullptr));
    EXPECT_EQ(c.GetError(), vemorErrInvalidParameter);
}

TEST_F(RefreshFields, EarlyFibreChannelFirmwareIsAnUnknownController) {
    World world = emulated::Preset("wide");
    // The level holds the major version in the high byte and the minor version in the low byte:
    // 0x14 is 20 and 0x15 is 21, so the two values lie on either side of the limit.
    world.controllers[0].firmware.level = 0x0214;  // 2.20
    const CController c = Read(world);
    EXPECT_EQ(c.GetError(), vemorErrUnknownController);
    EXPECT_EQ(c.GetNumber(), -1);
    world.controllers[0].firmware.level = 0x0215;  // 2.21
    // One minor version later the same board is known and gets its bus class 37, the value the
    // \"wide\" row has in the identity table.
    EXPECT_EQ(Read(world).GetBusType(1), 37);
}

// ---- texts and counts from the controller are bounded ----------------------

TEST_F(RefreshFields, AVersionTextOfTwentyOneCharactersIsCutToItsField) {
    World world = emulated::Preset("single");
    world.controllers[0].firmware.version = 0xFFFF00FF;  // 255.255.255
    world.controllers[0].firmware.build = 0xFFFFFFFF;
    const CController c = Read(world);
    EXPECT_EQ(c.GetError(), 0u);
    // The uncut text would be \"255.255.255-R\" with 13 characters and 8 digits of the build, 21
    // in all. Only 15 are kept, so two of the eight digits remain.
    EXPECT_STREQ(c.GetSummary().firmwareText, "255.255.255-RFF");
}

TEST_F(RefreshFields, ATypeNameThatFillsItsFieldIsKeptWhole) {
    World world = emulated::Preset("single");
    world.controllers[0].name = "RX-2120S-ABCDEFG";  // 16 characters, no terminator in the record
    const CController c = Read(world);
    // The object's field must be longer than the record's, since it holds all 16 characters and a
    // terminator that the record does not supply.
    EXPECT_STREQ(c.GetSummary().typeName, "RX-2120S-ABCDEFG");
}

TEST_F(RefreshFields, EditionTextsThatFillTheirFieldsAreCutToTheRecord) {
    World world = emulated::Preset("modern");
    rqdxemu::Branding& b = world.controllers[0].branding;
    // Fills the field completely, so the record has no terminator and the reader must stop at the
    // field's length.
    b.vendor = std::string(32, 'V');
    b.title = std::string(32, 'T');
    // 15 characters and 17 blanks make 32, again a full field. The blanks have to go before the
    // vendor is put in front.
    b.product = "Storage Manager" + std::string(17, ' ');  // trailing blanks go
    const CController c = Read(world);
    ASSERT_EQ(c.GetError(), 0u);
    const EditionRecord& e = c.GetEdition();
    // The vendor alone is cut to 15 characters, but the title and product below start with all 32,
    // so they are built from the uncut text.
    EXPECT_EQ(std::string(e.GetVendor()), std::string(15, 'V'));
    // 32 characters, a blank and 14 more are 47, where the title is cut. The product ends at the
    // same length: 32, a blank and the 14 characters of \"Storage Manage\".
    EXPECT_EQ(std::string(e.GetTitle()), std::string(32, 'V') + " " + std::string(14, 'T'));
    EXPECT_EQ(std::string(e.GetProduct()), std::string(32, 'V') + " Storage Manage");
}

TEST_F(RefreshFields, ChannelCountsBeyondTheTableAreCut) {
    // Only the six channels of the table are asked for.
    auto countRequests = [](const char* opcode) {
        int n = 0;
        for (const std::string& line : emulated::TakeTrace()) n += line.find(opcode) != std::string::npos;
        return n;
    };
    for (const char* preset : {"modern", "old"}) {
        SCOPED_TRACE(preset);
        World world = emulated::Preset(preset);
        rqdxemu::Controller& ctl = world.controllers[0];
        while (ctl.channels.size() < 8) {
            // Copies the last channel and then gives it its own number and address. Starting from
            // three channels the first new one gets number 3 and address 0x43 << 16 = 0x00430000.
            // Devices and fault bus are cleared, so the copies do not bring duplicates of them.
            rqdxemu::Channel ch = ctl.channels.back();
            ch.number = static_cast<std::uint8_t>(ctl.channels.size());
            ch.address = static_cast<std::uint32_t>(0x40 + ch.number) << 16;
            ch.devices.clear();
            ch.faultBus = false;
            ctl.channels.push_back(ch);
        }
        ASSERT_EQ(world.controllers[0].channels.size(), 8u);
        const CController c = Read(world);
        // Eight channels are reported, but the object's table holds kChannels, so the count must
        // be cut to that before it is used as a loop limit.
        EXPECT_EQ(c.GetSummary().channelCount, CController::kChannels);
        const bool supported = c.IsFirmwareSupported();
        // On supported firmware there is one request per table entry and none for channels 6 and
        // 7. The \"old\" preset ends at the level check, before the channel information is asked
        // for, so its count is 0.
        EXPECT_EQ(countRequests("opcode=0x2000003E"), supported ? CController::kChannels : 0);
    }
}

TEST_F(RefreshFields, CopiesKeepEveryField) {
    const CController c = Read(emulated::Preset("modern"));
    // Built empty and then assigned, so it is the assignment that is tested and not the copy
    // constructor.
    CController copy;
    copy = c;
    EXPECT_EQ(copy.GetNumber(), 0);
    EXPECT_STREQ(copy.GetSummary().firmwareText, c.GetSummary().firmwareText);
    // Compares the whole area byte by byte, so a field added to it later is covered without a new
    // check.
    EXPECT_EQ(std::memcmp(copy.GetInfoArea(), c.GetInfoArea(), ControllerInfoArea::kSize), 0);
    EXPECT_EQ(std::memcmp(copy.GetConfigBlock(), c.GetConfigBlock(), ControllerConfigArea::kSize), 0);
    EXPECT_STREQ(copy.GetChannel(2).name, "SCSI-C");
    EXPECT_EQ(copy.GetEdition(), c.GetEdition());
    EXPECT_EQ(copy.GetFaultBusArea().enclosures, 1u);
    EXPECT_EQ(copy.GetLedDefaults()[4], 1365);
}

// ---- the text helpers ----------------------------------------------------

TEST(ControllerTexts, TrailingBlanksGoAndNumbersAreWrittenInTheirBase) {
    // An array and not a pointer to a literal, because the function shortens the text in place.
    char text[] = "Zor   ";
    TrimTrailingBlanks(text);
    EXPECT_STREQ(text, "Zor");
    // With nothing but blanks the search from the end must stop at the first character and leave
    // an empty text.
    char blanks[] = "   ";
    TrimTrailingBlanks(blanks);
    EXPECT_STREQ(blanks, "");
    struct Row {
        std::uint64_t value;
        int base;
        const char* text;
    };
    // 144 is 12 * 12 and so \"100\" in base 12, while base 2 is outside the supported range and
    // writes 99 in decimal.
    const Row rows[] = {{0, 10, "0"},
                        {1234567890123ULL, 10, "1234567890123"},
                        {0xDEADBEEFULL, 16, "deadbeef"},
                        {UINT64_MAX, 10, "18446744073709551615"},
                        {UINT64_MAX, 16, "ffffffffffffffff"},
                        {144, 12, "100"},
                        {99, 2, "99"}};  // bases outside 10 to 16 write decimal
    for (const Row& r : rows) {
        // The longest result is UINT64_MAX in base 10 with 20 digits, and the terminator makes 21.
        // Callers must provide at least this much, as the function is not told the size.
        char out[21];
        EXPECT_STREQ(ULongLongToString(r.value, out, r.base), r.text) << r.value;
    }
}

}  // namespace
