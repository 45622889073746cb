// Device addressing against the emulated controller, for each parameter
// version's device-list and device-record layout: channel counts, the
// channel table, resolution and location of every device, the device
// record, a drive's member devices, and the fallback of a controller that
// does not describe its channels.
#include "emulated_fixture.h"

#include <krxlib/krxaddress.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxitems.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/device_info.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/world.h"
#include "presets/builders.h"

namespace {

using namespace rqdxemu;
namespace dv = rqdx::deviceinfo;

// Builds a small world, starts the library on it and compares the library's answers with the same
// model objects the world was made of. addressingWorld() makes channel numbers, indices, targets
// and list positions differ, so confusing two of them gives a wrong result, and expectedAddress()
// works out each address independently. Faults added by refuse() must be in the world before
// start() is called with it. The tests run once for each parameter version, under one fixture with
// channel descriptions and one without.
constexpr std::uint32_t kCurrent = 0x0220;  // firmware 2.32: the newest layouts

// Where a disk sits. Its position in the channel's device list follows from the order of adding
// and is a separate thing from its target.
struct Placed {
    std::uint8_t channel;  // index
    std::uint8_t target;
    std::uint8_t lun;
};

// Three channels whose own numbers differ from their indices (unless told
// otherwise), of three kinds, one of them empty; a disk drive and a chain.
World addressingWorld(std::uint32_t version, bool numbersAreIndices = false) {
    Controller c = preset::makeController("RX-ADDR", 0x00AD0001, {2, 32, 1, 0x40}, 64);
    // The version is split over two 16-bit fields. The versions used here fit in the lower one:
    // 0x0220 gives level 0x0220 and a high part of 0.
    c.firmware.level = static_cast<std::uint16_t>(version);
    c.firmware.parameterHigh = static_cast<std::uint16_t>(version >> 16);
    preset::addChannel(c, kChannelScsi, 12).ownId = 7;
    preset::addChannel(c, kChannelFibre, 10, 126).ownId = 125;
    preset::addChannel(c, kChannelSata, kBusTypeSataSinglePort, 4).flag = 1;
    if (!numbersAreIndices) {
        // Indices 0, 1 and 2 get numbers 2, 0 and 7. Index 0 and number 0 thus name different
        // channels, and so do index 2 and number 2.
        c.channels[0].number = 2;
        c.channels[1].number = 0;
        c.channels[2].number = 7;
    }
    // Channel 0 gets positions 0 to 3 for targets 0, 1, 1 and 5, channel 1 gets positions 0 and 1
    // for targets 3 and 9, and channel 2 stays empty. The second LUN on target 1 shifts what
    // follows, so target 5 is at position 3.
    const Placed disks[] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 5, 0}, {1, 3, 0}, {1, 9, 0}};
    for (const Placed& p : disks) {
        // The target is added to the capacity, so the disk at target 9 is 9 sectors larger than
        // the one a plain k36GB would give, and a record of the wrong target shows.
        PhysicalDevice d = preset::makeDisk(p.target, "KESTREL", "KS3607LW", preset::k36GB + p.target,
                                            "KS" + std::to_string(p.channel) + std::to_string(p.target));
        d.lun = p.lun;
        preset::addDevice(c, p.channel, d);
    }
    // Position 1 on channel 1 is the disk at target 9. It gets a name of its own so that the
    // record tests can recognise it.
    c.channels[1].devices[1].vendor = "MERIDIAN";
    c.channels[1].devices[1].product = "MD14600";
    preset::addDiskDrive(c, 0, {0, 1, 1});
    LogicalDrive chain;
    chain.number = 1;
    chain.kind = LogicalKind::chain;
    // The first member is on the higher channel, so a list sorted by channel would differ from the
    // member order expected later.
    chain.members = {{1, 9, 0}, {0, 5, 0}};
    // The chain is put together by hand, so its disks must be told their owner here; the device
    // record reports it. The members must be among the disks placed above, since the pointer is
    // used without a check.
    for (const DeviceRef& m : chain.members) findDevice(c, m)->owner = 1;
    c.logicalDrives.push_back(chain);
    return preset::worldOf({c});
}

std::uint32_t expectedAddress(const Channel& ch, const PhysicalDevice& d) {
    // The channel number takes bits 12 to 15, the LUN bits 8 to 11 and the target the low byte, on
    // top of the channel's base address. Channel index 0 has number 2, so its target 1, LUN 1
    // becomes 0x2101 plus the base. The parts are joined with OR, so the base must leave those
    // bits clear.
    return ch.address | (std::uint32_t{ch.number} << 12) | (std::uint32_t{d.lun} << 8) | d.target;
}

// The emulator answers every such command with the status from now on.
void refuse(World& w, std::uint32_t opcode, std::uint16_t status) {
    Fault f;
    // Both the ioctl and the opcode have to match, so other commands are still answered as usual.
    f.ioctl = rqdx::kIoctlCommand;
    f.matchOpcode = true;
    f.opcode = opcode;
    f.status = status;
    w.faults.push_back(f);
}
void refuseChannelDescriptions(World& w) { refuse(w, 0x5D, 0xFFFD); }

class Addressing : public addressing::EmulatedWorld, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void SetUp() override {
        world_ = addressingWorld(GetParam());
        // world_ stays unchanged after the start and serves as the reference for the expected
        // values.
        start(world_);
    }
    const Controller& controller() const { return world_.controllers[0]; }
    World world_;
};

TEST_P(Addressing, TheChannelCountAgreesWithTheControllerInformation) {
    std::uint16_t count = 0;
    ASSERT_EQ(krxGetChannelCount(&count), krxSuccess);
    EXPECT_EQ(count, 3);
    std::uint8_t info[rqdx::controllerinfo::kSize] = {};
    ASSERT_EQ(krxGetControllerInfo(0, info), krxSuccess);
    EXPECT_EQ(info[rqdx::controllerinfo::kChannelCount], count);
}

TEST_P(Addressing, EveryDeviceResolvesAndIsLocatedBack) {
    for (std::uint8_t c = 0; c < 3; ++c) {
        const Channel& ch = controller().channels[c];
        // t is a position in the device list, not a target ID. On the empty channel 2 this loop
        // does nothing, and the check below finds that even position 0 is past the end.
        for (std::uint16_t t = 0; t < ch.devices.size(); ++t) {
            SCOPED_TRACE(::testing::Message() << "channel " << int{c} << ", target " << t);
            std::uint32_t address = 0;
            ASSERT_EQ(krxDeviceAddress(0, c, t, &address), krxSuccess);
            EXPECT_EQ(address, expectedAddress(ch, ch.devices[t]));
            std::uint8_t locate[krxLocateLayout::kSize] = {};
            le::put32(locate, krxLocateLayout::kAddress, address);
            ASSERT_EQ(krxLocateDevice(locate), krxSuccess);
            EXPECT_EQ(le::get16(locate, krxLocateLayout::kChannel), c);
            EXPECT_EQ(le::get16(locate, krxLocateLayout::kPosition), t);
        }
        // A recognisable value that must survive the call: on failure the library leaves the
        // output alone.
        std::uint32_t address = 0xEEEEEEEE;
        EXPECT_EQ(krxDeviceAddress(0, c, static_cast<std::uint16_t>(ch.devices.size()), &address), 0x0200FFFFu)
            << "the target at the count is past the list";
        EXPECT_EQ(address, 0xEEEEEEEEu);
    }
}

TEST_P(Addressing, AnAddressOnNoChannelIsNotFound) {
    // Read by the layout of expectedAddress(), the first is number 7, LUN 15, target 15, and the
    // second is number 2 on the base 0x00550000. Neither belongs to a disk of this world.
    for (std::uint32_t address : {0x00100000u | 0x7F0Fu, 0x00550000u | 0x2000u}) {
        std::uint8_t locate[krxLocateLayout::kSize] = {0, 0};
        le::put32(locate, krxLocateLayout::kAddress, address);
        // An address that is not found is no error: the call succeeds and the record keeps its
        // contents, so a caller must look at the record to tell the two apart.
        ASSERT_EQ(krxLocateDevice(locate), krxSuccess);
        EXPECT_EQ(le::get16(locate, 0), 0);
        EXPECT_EQ(le::get32(locate, 2), address) << "left as it was";
    }
}

TEST_P(Addressing, TheChannelTableHoldsCountsOwnIdsAndFlags) {
    std::vector<std::uint8_t> table(12, 0xAA);
    // On the way in, the first two bytes name the controller; on the way out, the first channel's
    // device count replaces them.
    le::put16(table.data(), 0, 0);
    ASSERT_EQ(krxEnumChannels(table.data(), table.size()), krxSuccess);
    // Four bytes per channel: a 16-bit device count, the own ID and the flag. Index 0 has 4
    // devices and ID 7, index 1 has 2 devices and ID 125, and index 2 has none, with ID 7 and flag
    // 1. The rows follow the index, not the channel number.
    const std::vector<std::uint8_t> expected = {4, 0, 7, 0, 2, 0, 125, 0, 0, 0, 7, 1};
    EXPECT_EQ(table, expected);
}

TEST_P(Addressing, TheDeviceRecordComesInTheVersionsLayout) {
    const std::uint32_t version = GetParam();
    std::uint8_t record[dv::kSize];
    // The fill makes bytes the library does not write visible. It also spoils the request fields,
    // so each of them, the reserved one included, has to be set afterwards.
    std::fill(std::begin(record), std::end(record), 0xAA);
    le::put16(record, krxDeviceRequestLayout::kController, 0);
    le::put16(record, krxDeviceRequestLayout::kReserved, 0);
    le::put16(record, krxDeviceRequestLayout::kChannel, 1);
    // The request's target is a position: 1 means the second disk on the channel, whose real
    // target ID is 9, as the newest layout reports below.
    le::put16(record, krxDeviceRequestLayout::kTarget, 1);
    ASSERT_EQ(krxGetDeviceInfo(record), krxSuccess);
    const PhysicalDevice& d = controller().channels[1].devices[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + dv::kVendor), 8), "MERIDIAN");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + dv::kProduct), 7), "MD14600");
    EXPECT_EQ(le::get32(record, dv::kCapacity), d.capacity);
    EXPECT_EQ(le::get16(record, dv::kSectorSize), 512);
    EXPECT_EQ(record[dv::kType], dv::kTypeDisk);
    EXPECT_EQ(le::get16(record, dv::kLogicalDrive), 1) << "the chain owns it";
    // Versions 263 and 512 share one layout. Version 262 fills the record only up to byte 50,
    // these two add byte 51 and the status fields from kLastStatus on, and the newest adds the
    // target ID, the LUN and the kind and format of the disk.
    const bool v262 = version == 262, v263 = version == 263 || version == 512;
    if (v262) {
        for (std::size_t i = 51; i < dv::kSize; ++i) EXPECT_EQ(record[i], 0xAA) << "byte " << i;
    } else if (v263) {
        EXPECT_EQ(record[51], 0);
        for (std::size_t i = 52; i < dv::kLastStatus; ++i) EXPECT_EQ(record[i], 0xAA) << "byte " << i;
        EXPECT_EQ(le::get32(record, dv::kLastStatus), 0u);
        EXPECT_EQ(le::get32(record, dv::kCheckResult), 0u);
        EXPECT_EQ(record[dv::kCheckState], 0);
        EXPECT_EQ(record[dv::kTargetId], 0xAA);
        EXPECT_EQ(record[dv::kFlags], 0xAA);
    } else {
        EXPECT_EQ(record[dv::kTargetId], 9);
        EXPECT_EQ(record[dv::kLun], 0);
        EXPECT_EQ(record[dv::kFibre], 1) << "a fibre channel disk";
        EXPECT_EQ(record[dv::kFormat], dv::kFormatCurrent);
        EXPECT_EQ(le::get32(record, dv::kSmartStatus), 0u);
    }
}

TEST_P(Addressing, ADrivesMemberDevicesAreNamedByChannelIndexAndPosition) {
    // The call is told of 12 bytes; the 8 behind them are a guard that must keep its fill.
    std::vector<std::uint8_t> record(12 + 8, 0xAA);
    le::put16(record.data(), 0, 0);
    le::put16(record.data(), 2, 1);
    ASSERT_EQ(krxEnumLogicalDevices(record.data(), 12), krxSuccess);
    // Two entries of three 16-bit words, the last two being channel index and position. Member {1,
    // 9, 0} becomes channel 1, position 1, and member {0, 5, 0} becomes channel 0, position 3. The
    // chain's own order is kept.
    const std::vector<std::uint8_t> expected = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 3, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 12), expected);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 12, record.end()), std::vector<std::uint8_t>(8, 0xAA));

    // A record with room for one entry gets one.
    std::vector<std::uint8_t> small(6 + 6, 0xAA);
    le::put16(small.data(), 0, 0);
    le::put16(small.data(), 2, 1);
    // The drive still has two members, but 6 bytes hold one entry: the list is cut short and the
    // call succeeds.
    ASSERT_EQ(krxEnumLogicalDevices(small.data(), 6), krxSuccess);
    EXPECT_EQ(std::vector<std::uint8_t>(small.begin(), small.begin() + 6), (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(small.begin() + 6, small.end()), std::vector<std::uint8_t>(6, 0xAA));
}

TEST_P(Addressing, InformationPagesFollowTheResolvedAddress) {
    std::uint8_t table[krxInfoPagesBufferSize] = {};
    // The buffer's first four bytes must hold its size less 8 before the call.
    le::put32(table, 0, krxInfoPagesBufferSize - 8);
    // Position 2 on channel 0 is target 1, LUN 1, so the LUN has to find its way into the address
    // as well.
    ASSERT_EQ(krxReadInfoPages(0, 0, 2, table, sizeof table), krxSuccess);
    char serial[32];
    ASSERT_EQ(krxGetItemText(table, sizeof table, krxInfoSerialNumber, serial, sizeof serial), krxSuccess);
    EXPECT_STREQ(serial, controller().channels[0].devices[2].serial.c_str());
}

INSTANTIATE_TEST_SUITE_P(Versions, Addressing, ::testing::Values(262u, 263u, 512u, kCurrent),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) {
                             // The version is printed in decimal, so kCurrent, 0x0220, appears as
                             // version544.
                             return "version" + std::to_string(i.param);
                         });

// A controller that refuses the channel description numbers its channels
// by index; the library counts them one at a time and addresses every
// device through the fallback channel address.
class WithoutDescriptions : public addressing::EmulatedWorld,
                            public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void SetUp() override {
        // Numbers are left equal to the indices because without descriptions the library has
        // nothing else to number the channels by.
        world_ = addressingWorld(GetParam(), true);
        // The fault goes into a copy, so world_ stays the plain reference for the expected values.
        World refusing = world_;
        refuseChannelDescriptions(refusing);
        start(refusing);
    }
    World world_;
};

TEST_P(WithoutDescriptions, ChannelsAreCountedAndDevicesAddressedThroughTheFallback) {
    std::uint16_t count = 0;
    ASSERT_EQ(krxGetChannelCount(&count), krxSuccess);
    EXPECT_EQ(count, 3);
    std::uint8_t entry[krxChannelEntryLayout::kSize];
    ASSERT_EQ(krxGetChannelAddress(0, 2, entry), krxSuccess);
    // Byte 2 is the channel, and bytes 3 to 6 read as the little-endian value 0x00020000, the base
    // that the device addresses below are built on.
    EXPECT_EQ(std::vector<std::uint8_t>(entry, entry + 8), (std::vector<std::uint8_t>{0, 0, 2, 0, 0, 2, 0, 0}));

    const Channel& ch = world_.controllers[0].channels[0];
    for (std::uint16_t t = 0; t < ch.devices.size(); ++t) {
        std::uint32_t address = 0;
        ASSERT_EQ(krxDeviceAddress(0, 0, t, &address), krxSuccess);
        // Only the low 16 bits come from the model; the base is the fallback one. Target 5 gives
        // 0x20005, and target 1, LUN 1 gives 0x20101.
        EXPECT_EQ(address, 0x20000u | (expectedAddress(ch, ch.devices[t]) & 0xFFFF)) << t;
        std::uint8_t locate[krxLocateLayout::kSize] = {};
        le::put32(locate, krxLocateLayout::kAddress, address);
        ASSERT_EQ(krxLocateDevice(locate), krxSuccess);
        EXPECT_EQ(le::get16(locate, krxLocateLayout::kChannel), 0);
        EXPECT_EQ(le::get16(locate, krxLocateLayout::kPosition), t);
    }
    // A device command on the fallback address reaches the device.
    std::uint8_t record[dv::kSize] = {};
    // The record starts out zeroed, so the controller and reserved fields are already right and
    // only channel and position need setting.
    le::put16(record, krxDeviceRequestLayout::kChannel, 1);
    le::put16(record, krxDeviceRequestLayout::kTarget, 1);
    ASSERT_EQ(krxGetDeviceInfo(record), krxSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + dv::kVendor), 8), "MERIDIAN");
}

TEST_P(WithoutDescriptions, AControllerThatDescribesNoChannelHasNone) {
    World w = world_;
    refuseChannelDescriptions(w);
    // This also takes away the count of channels one at a time. Its status differs from the 0xFFFD
    // of the refused descriptions, so the 0xFFFE in the low half of the errors below shows which
    // refusal was reported.
    refuse(w, 0x20000005, 0xFFFE);
    // SetUp() has already started the library on another world, so it is closed before being
    // started on this one.
    krxClose();
    start(w);
    std::uint16_t count = 0;
    EXPECT_EQ(krxGetChannelCount(&count), 0x0100FFFEu);
    std::uint8_t table[24];
    EXPECT_EQ(krxEnumChannels(table, sizeof table), 0x0100FFFEu);
}

INSTANTIATE_TEST_SUITE_P(Versions, WithoutDescriptions, ::testing::Values(262u, 263u, kCurrent),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) {
                             return "version" + std::to_string(i.param);
                         });

}  // namespace
