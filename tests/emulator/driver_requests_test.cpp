// Each driver request answered from the world, byte by byte.
#include <cerrno>
#include <rqdx/records/controller_info.h>

#include <cstring>

#include "model/events.h"
#include "ops/ops.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Adds nothing to EmulatorTest. It gives these tests their own suite name while they share its
// state file and helpers.
class DriverRequests : public EmulatorTest {};

TEST_F(DriverRequests, DriverVersionWordComesFromTheWorld) {
    World w = buildPreset("single");
    w.driver.version = 0x0407;
    setWorld(w);
    Device d(state_);
    // Starts from four nonzero bytes so that all four must be written: 0x0407 arrives as 07 04 00
    // 00.
    std::uint8_t word[4] = {1, 2, 3, 4};
    ASSERT_EQ(d.call(rqdx::kIoctlDriverVersion, word), 0);
    EXPECT_EQ(le::get32(word, 0), 0x0407u);
}

TEST_F(DriverRequests, ControllerCountFollowsThePreset) {
    const struct {
        const char* preset;
        std::uint32_t count;
    } cases[] = {{"empty", 0}, {"single", 1}, {"gate", 2}, {"wide", 1}, {"old", 1}};
    // The Device is opened after the preset has been stored, once for every case, so that each
    // count comes from its own world.
    for (const auto& c : cases) {
        setPreset(c.preset);
        Device d(state_);
        EXPECT_EQ(controllerCount(d), c.count) << c.preset;
    }
}

TEST_F(DriverRequests, DriverValueAnswersFourBytesAfterTheControllerByte) {
    World w = buildPreset("gate");
    // The value is given to controller 1 alone. The same index asked of controller 0 then shows
    // that values are kept per controller and that an unknown one reads as zero without an error.
    w.controllers[1].driverValues.push_back({3, 0x11223344});
    setWorld(w);
    Device d(state_);
    std::uint8_t r[rqdx::value::kSize];
    std::memset(r, 0xAA, sizeof r);
    r[0] = 1;
    r[1] = 3;
    ASSERT_EQ(d.call(rqdx::kIoctlDriverValue, r), 0);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(le::get32(r, 1), 0x11223344u);
    EXPECT_EQ(r[5], 0xAA) << "the driver writes offsets 1 to 4 only";
    r[0] = 0;
    // The answer overwrote offsets 1 to 4, and the index lives at offset 1. It therefore has to be
    // written again before the record is reused.
    r[1] = 3;
    ASSERT_EQ(d.call(rqdx::kIoctlDriverValue, r), 0);
    EXPECT_EQ(le::get32(r, 1), 0u) << "controller 0 has no value 3";
    r[0] = 2;
    EXPECT_EQ(d.call(rqdx::kIoctlDriverValue, r), ENXIO);
}

// The caller states the record size at offset 0 and the controller at offset 2, and the driver
// fills in the rest. Both inputs must come back unchanged.
TEST_F(DriverRequests, BusInformationFillsTheNamedOffsets) {
    setPreset("gate");
    Device d(state_);
    std::uint8_t r[rqdx::businfo::kSize];
    std::memset(r, 0xAA, sizeof r);
    le::put16(r, 0, 20);
    le::put16(r, 2, 0);
    ASSERT_EQ(d.call(rqdx::kIoctlBusInfo, r), 0);
    EXPECT_EQ(le::get16(r, 0), 20);
    EXPECT_EQ(le::get16(r, 2), 0);
    EXPECT_EQ(le::get16(r, 4), 0x00FE) << "bus code";
    // Bus and device share one word: 1 shifted by 8 is 256, 3 shifted by 3 is 24, and together
    // they give 280 or 0x0118.
    EXPECT_EQ(le::get16(r, 6), (1 << 8) | (3 << 3)) << "PCI bus 1, device 3";
    EXPECT_EQ(le::get16(r, 8), 0x0201) << "device id";
    EXPECT_EQ(le::get16(r, 10), 0x6100) << "device family 0x61";
    EXPECT_EQ(le::get16(r, 12), 0x1C7E);
    EXPECT_EQ(le::get16(r, 14), 0x6528);
    EXPECT_EQ(r[16], 11) << "interrupt line";
    // The bytes are joined with OR so that a single comparison fails if any of the three is not
    // zero.
    EXPECT_EQ(r[17] | r[18] | r[19], 0);

    le::put16(r, 0, 16);
    EXPECT_EQ(d.call(rqdx::kIoctlBusInfo, r), EINVAL) << "a record of another size";
    // The right size goes back in first, so that the next refusal is due to controller 2 and not
    // to the record size.
    le::put16(r, 0, 20);
    le::put16(r, 2, 2);
    EXPECT_EQ(d.call(rqdx::kIoctlBusInfo, r), ENXIO);
}

// Builds the list form of a hot-plug request: controller, code (1 switches on, 0 off), the number
// of identifiers, then the identifiers as 16-bit values two bytes apart. The block has a fixed
// size, so the caller must keep ids short enough to fit.
std::array<std::uint8_t, rqdx::hotplug::kListSize> hotPlugBlock(std::uint16_t controller, std::uint8_t code,
                                                                std::vector<std::uint16_t> ids) {
    std::array<std::uint8_t, rqdx::hotplug::kListSize> b{};
    le::put16(b.data(), rqdx::hotplug::kController, controller);
    le::put8(b.data(), rqdx::hotplug::kService, code);
    le::put8(b.data(), rqdx::hotplug::kCount, static_cast<std::uint8_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) le::put16(b.data(), rqdx::hotplug::kIdentifiers + 2 * i, ids[i]);
    return b;
}

// Switches a list of host drives and one channel on and then off again. The current sets must end
// up empty while the four counters keep the history, one for each request made.
TEST_F(DriverRequests, HotPlugListsAndEntriesAreRecordedAndBalanced) {
    setPreset("gate");
    Device d(state_);
    auto list = hotPlugBlock(0, 1, {0, 3});
    ASSERT_EQ(d.call(rqdx::hotplug::kListRequest, list.data()), 0);
    std::array<std::uint8_t, rqdx::hotplug::kListSize> entry{};
    le::put8(entry.data(), rqdx::hotplug::kService, 1);
    // In the entry form this byte carries the channel number and not a count. The controller field
    // stays zero from the initialisation.
    le::put8(entry.data(), rqdx::hotplug::kCount, 1);  // channel 1
    ASSERT_EQ(d.call(rqdx::hotplug::kEntryRequest, entry.data()), 0);
    DriverHotPlug on = world().controllers[0].driverHotPlug;
    EXPECT_EQ(on.hostDrives, (std::vector<std::uint16_t>{0, 3}));
    EXPECT_EQ(on.channels, (std::vector<std::uint16_t>{1}));

    auto listOff = hotPlugBlock(0, 0, {0, 3});
    ASSERT_EQ(d.call(rqdx::hotplug::kListRequest, listOff.data()), 0);
    // Only the code changes. The channel from the first request is still in the block, so the off
    // request names the same entry.
    le::put8(entry.data(), rqdx::hotplug::kService, 0);
    ASSERT_EQ(d.call(rqdx::hotplug::kEntryRequest, entry.data()), 0);
    DriverHotPlug off = worldFromFile().controllers[0].driverHotPlug;
    EXPECT_TRUE(off.hostDrives.empty());
    EXPECT_TRUE(off.channels.empty());
    EXPECT_EQ(off.listOn, 1u);
    EXPECT_EQ(off.listOff, 1u);
    EXPECT_EQ(off.entryOn, 1u);
    EXPECT_EQ(off.entryOff, 1u);
}

TEST_F(DriverRequests, HotPlugRequestsThatCannotBeReadAreRefused) {
    setPreset("gate");
    Device d(state_);
    auto ok = hotPlugBlock(0, 1, {0});
    // The block is well formed here, so the refusal can only come from the request code.
    EXPECT_EQ(d.call(rqdx::kIoctlHotPlug, ok.data()), EINVAL) << "a bare code names no form";
    auto badCode = hotPlugBlock(0, 2, {0});
    EXPECT_EQ(d.call(rqdx::hotplug::kListRequest, badCode.data()), EINVAL);
    auto tooMany = hotPlugBlock(0, 1, {});
    // The count is written by hand after building an empty list. That way the block claims 37
    // identifiers without the helper having to store them.
    le::put8(tooMany.data(), rqdx::hotplug::kCount, 37);
    EXPECT_EQ(d.call(rqdx::hotplug::kListRequest, tooMany.data()), EINVAL);
    auto noController = hotPlugBlock(5, 1, {0});
    EXPECT_EQ(d.call(rqdx::hotplug::kListRequest, noController.data()), ENXIO);
    // A refused request must leave no mark, so the counter for lists switched on is still zero.
    EXPECT_EQ(world().controllers[0].driverHotPlug.listOn, 0u);
}

// The arguments after the controller are mode, phase, timeout and the caller's value. A begin
// stays active until an end with the same mode and value arrives, here (3, 5) and (1, 0). Two
// begins, two ends and the stray end of mode 2 make the 5 announcements.
TEST_F(DriverRequests, ConfigurationModesPairBeginsWithEnds) {
    setPreset("gate");
    Device d(state_);
    ASSERT_EQ(announceConfigMode(d, 0, 3, 1, 120, 5), 0);  // drive 5 locked
    ASSERT_EQ(announceConfigMode(d, 0, 1, 1, 120, 0), 0);  // controller locked
    ConfigModes during = world().controllers[0].configModes;
    ASSERT_EQ(during.active.size(), 2u);
    EXPECT_EQ(during.active[0].mode, 3);
    EXPECT_EQ(during.active[0].callerValue, 5);
    EXPECT_EQ(during.active[0].timeout, 120);
    ASSERT_EQ(announceConfigMode(d, 0, 3, 0, 0, 5), 0);
    ASSERT_EQ(announceConfigMode(d, 0, 1, 0, 0, 0), 0);
    ASSERT_EQ(announceConfigMode(d, 0, 2, 0, 0, 0), 0);  // an end that began nowhere
    ConfigModes after = worldFromFile().controllers[0].configModes;
    EXPECT_TRUE(after.active.empty());
    EXPECT_EQ(after.announcements, 5u);
    // An end without a begin is still accepted and kept among the recent announcements. It is told
    // apart by this separate counter.
    EXPECT_EQ(after.unmatchedEnds, 1u);
    ASSERT_EQ(after.recent.size(), 5u);
    EXPECT_EQ(after.recent.back().mode, 2);
    EXPECT_EQ(announceConfigMode(d, 0, 1, 2, 0, 0), EINVAL) << "phase is 0 or 1";
    EXPECT_EQ(announceConfigMode(d, 9, 1, 1, 0, 0), ENXIO);
}

// Polls twice for a single event. The second poll sends back the value the first one left,
// 0xFFFFFFFF again, yet gets no event, so the place in the log is not carried by that value alone.
TEST_F(DriverRequests, EventRequestPollsTheLogAndClearsOnCode254) {
    World w = buildPreset("single");
    Event e = controllerEvent(0, 20, Severity::information);
    raiseEvent(w, e, 100);
    setWorld(w);
    Device d(state_);
    std::uint8_t r[rqdx::event::kSize];
    std::memset(r, 0xAA, sizeof r);
    le::put32(r, rqdx::event::kCode, 2);
    le::put32(r, rqdx::event::kValue, 0xFFFFFFFF);
    ASSERT_EQ(d.call(rqdx::kIoctlEvent, r), 0);
    EXPECT_EQ(le::get32(r, rqdx::event::kValue), 0xFFFFFFFFu) << "no event after it";
    EXPECT_EQ(le::get16(r, rqdx::event::kRecord + 10), 1) << "the controller event";
    ASSERT_EQ(d.call(rqdx::kIoctlEvent, r), 0);
    EXPECT_EQ(le::get16(r, rqdx::event::kRecord + 10), 0) << "source 0: no further event";
    EXPECT_EQ(world().eventLog.events.size(), 1u) << "reading does not consume the log";
    le::put32(r, rqdx::event::kCode, 254);
    ASSERT_EQ(d.call(rqdx::kIoctlEvent, r), 0);
    // Read from the file to show that the clearing was stored and is not just a change in the open
    // device.
    EXPECT_TRUE(worldFromFile().eventLog.events.empty());
}

// The version is read once as 32 bits and once as 16 bits at the same offset. Both must agree with
// the controller, so the upper two bytes are zero: 0x0220 arrives as 20 02 00 00.
TEST_F(DriverRequests, CacheInformationCarriesTheParameterVersion) {
    const struct {
        const char* preset;
        std::uint16_t controller;
        std::uint32_t version;
    } cases[] = {{"gate", 0, 0x0220}, {"gate", 1, 0x022A}, {"old", 0, 262}, {"wide", 0, 0x022A}};
    for (const auto& c : cases) {
        World w = buildPreset(c.preset);
        // Set explicitly so that the zero expected at offset 8 does not depend on the preset.
        w.controllers[c.controller].cache.delayedWrite = 0;
        setWorld(w);
        Device d(state_);
        std::uint8_t data[36];
        std::memset(data, 0xAA, sizeof data);
        const CommandResult r = command(d, c.controller, 0x04, 0xFFFF, data, sizeof data);
        // error is the outcome of the driver call and status the controller's own answer. A status
        // means something only once the call itself has gone through.
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.status, kStatusSuccess);
        EXPECT_EQ(le::get32(data, 0), c.version) << c.preset;
        EXPECT_EQ(le::get16(data, 0), w.controllers[c.controller].firmware.level) << "the level begins the record";
        EXPECT_EQ(le::get32(data, 4), 1u) << "cache on";
        EXPECT_EQ(le::get32(data, 8), 0u) << "delayed write off";
    }
}

TEST_F(DriverRequests, ControllerInformationDescribesTheController) {
    World w = buildPreset("gate");
    // The name has exactly 16 characters, so the test covers a long name as well as the short one
    // of controller 0. It is read back with a length bounded by the field size.
    w.controllers[1].name = "SIXTEEN-LETTERS!";
    setWorld(w);
    Device d(state_);
    namespace ci = rqdx::controllerinfo;
    const struct {
        std::uint16_t controller;
        std::uint8_t level;
        std::uint8_t channels;
        const char* name;
    } cases[] = {{0, 32, 2, "RX-6528RS"}, {1, 42, 4, "SIXTEEN-LETTERS!"}};
    for (const auto& c : cases) {
        std::uint8_t data[ci::kSize];
        // Without this fill, the zero expected at byte 20 could not be told from a byte that was
        // never written.
        std::memset(data, 0xAA, sizeof data);
        ASSERT_EQ(command(d, c.controller, 0x28, 0xFFFF, data, sizeof data).status, kStatusSuccess);
        const Controller& ctl = w.controllers[c.controller];
        EXPECT_EQ(le::get32(data, ci::kSerialNumber), ctl.serialNumber);
        EXPECT_EQ(le::get32(data, ci::kCacheSize), ctl.cacheSize);
        EXPECT_EQ(le::get32(data, ci::kFirmwareVersion), ctl.firmware.version);
        EXPECT_EQ(data[ci::kCapabilityLevel], c.level) << "the wide flag byte";
        EXPECT_EQ(data[ci::kChannelCount], c.channels);
        EXPECT_EQ(le::get32(data, ci::kFirmwareBuild), ctl.firmware.build);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data + ci::kTypeName),
                              le::textLength(data, ci::kTypeName, ci::kTypeNameSize)),
                  c.name);
        EXPECT_EQ(data[ci::kXorEngine], 1);
        EXPECT_EQ(data[20], 0) << "bytes the record does not name are zero";
    }
}

// A length of 6 cuts the answer inside its second 32-bit word. The version in bytes 0 to 3 arrives
// whole, and byte 6 is the first that must keep its fill.
TEST_F(DriverRequests, CommandAnswersStopAtTheDataLength) {
    setPreset("gate");
    Device d(state_);
    std::uint8_t data[12];
    std::memset(data, 0xAA, sizeof data);
    ASSERT_EQ(command(d, 0, 0x04, 0xFFFF, data, 6).status, kStatusSuccess);
    EXPECT_EQ(le::get32(data, 0), 0x0220u);
    EXPECT_EQ(data[6], 0xAA);
    EXPECT_EQ(data[11], 0xAA);
}

// Each case starts from a valid record and overwrites a single 16-bit field, so the error returned
// belongs to that field.
TEST_F(DriverRequests, CommandRecordsTheDriverRefuses) {
    setPreset("gate");
    Device d(state_);
    std::uint8_t data[36];
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint16_t value;
        int error;
    };
    const Case cases[] = {
        {"unknown controller", rqdx::cmd::kController, 2, ENXIO},
        {"block read class", rqdx::cmd::kClass, 1, EINVAL},
        {"pass-through service", rqdx::cmd::kService, 3, EINVAL},
    };
    for (const auto& c : cases) {
        auto r = commandRecord(0, 0x04, 0xFFFF, data, sizeof data);
        le::put16(r.data(), c.offset, c.value);
        EXPECT_EQ(d.call(rqdx::kIoctlCommand, r.data()), c.error) << c.what;
    }
    // The pointer is null while the length still says 36, and the driver answers with EFAULT
    // instead of a command status.
    auto noBuffer = commandRecord(0, 0x04, 0xFFFF, nullptr, 36);
    EXPECT_EQ(d.call(rqdx::kIoctlCommand, noBuffer.data()), EFAULT);
}

// The driver call succeeds and the refusal is found in the record's status. The info word was
// filled beforehand to show that it is reset to zero, and the data buffer keeps its contents.
TEST_F(DriverRequests, UnknownOpcodeIsAnsweredWithStatusUnknownOperation) {
    setPreset("gate");
    Device d(state_);
    std::uint8_t data[4] = {9, 9, 9, 9};
    auto r = commandRecord(0, 0x7777, 0xFFFF, data, sizeof data);
    le::put32(r.data(), rqdx::cmd::kInfo, 0x12345678);
    ASSERT_EQ(d.call(rqdx::kIoctlCommand, r.data()), 0);
    EXPECT_EQ(le::get16(r.data(), rqdx::cmd::kStatus), 0xFFFD);
    EXPECT_EQ(le::get32(r.data(), rqdx::cmd::kInfo), 0u);
    EXPECT_EQ(data[0], 9);
}

// Device::call returns the error number itself, while deviceIoctl follows the system call: it
// returns -1 and leaves the reason in errno. That has to be checked before another call can change
// it.
TEST_F(DriverRequests, UnknownRequestCodesAndMissingArgumentsFail) {
    setPreset("gate");
    Device d(state_);
    std::uint8_t word[4];
    EXPECT_EQ(d.call(0x4A02, word), ENOTTY);
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, nullptr), EFAULT);
    EXPECT_EQ(deviceIoctl(-1, rqdx::kIoctlControllerCount, word), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(OpRegistry, FindsEveryRegisteredOpcodeAndNothingElse) {
    // An empty registry would let the loop below pass without checking anything.
    ASSERT_FALSE(allOps().empty());
    // The address is compared, not the contents. If two entries shared an opcode, findOp would
    // return the same one for both and the other would fail here.
    for (const OpEntry& e : allOps()) EXPECT_EQ(findOp(e.opcode), &e) << e.name;
    EXPECT_EQ(findOp(0xFFFFFFFF), nullptr);
    EXPECT_NE(findOp(0x04), nullptr);
}

}  // namespace
}  // namespace rqdxemu::test
