// Whole firmware updates against the emulated controller's flash: both
// flash protocols, bank 2, the kept component, the set-aside boot block and
// BIOS components, the separate BIOS area, the retry of a busy flash, and
// images or flashes that fail, each checked on the flash's own bytes.
#include "emulated_driver.h"
#include "tool/firmware_image_builder.h"
#include "temp_dir.h"

#include <vemorlib/controller.h>
#include <vemorlib/firmware.h>

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "driver/trace.h"
#include "records/flash_image.h"
#include "store/state_store.h"

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace fi = rqdxemu::flashimage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kDeviceId = 0x2120;  // of the single preset's board

// Copies the emulated controller's stored state inside a transaction, so the tests judge what the
// flash holds and not what the library reports. The store is found through the RQDX_DRIVER
// environment variable.
rqdxemu::World ReadWorld() {
    rqdxemu::World copy;
    auto store = rqdxemu::storeFor(std::getenv("RQDX_DRIVER"));
    EXPECT_TRUE(store);
    EXPECT_EQ(store->transact([&](rqdxemu::World& w) {
        copy = w;
        return false;
    }), 0);
    return copy;
}

// Addresses count from the start of the bank. A failed read is recorded as a test failure but does
// not stop the caller, which then gets whatever read left in the result.
Bytes FlashBytes(const rqdxemu::Controller& c, std::uint8_t bank, std::uint32_t address, std::uint32_t length) {
    Bytes out;
    EXPECT_TRUE(fi::read(c, bank, address, length, &out)) << int{bank} << " " << address;
    return out;
}

// Adds up the matching entries since the trace was last cleared, which StartWith does at its end.
// Counting leaves the trace as it is, so several opcodes can be checked in turn.
int CountOpcode(std::uint32_t opcode) {
    int n = 0;
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace()) n += e.ioctl == 0x4A00 && e.opcode == opcode;
    return n;
}

// Keeps each report as a pair of phase and percent. In the tests below phase 1 is the erase and
// phase 2 the programming.
class Recorder final : public IFirmwareProgress {
public:
    void Update(int phase, int percent, int reserved) override {
        calls.emplace_back(phase, percent);
        EXPECT_EQ(reserved, 0);
    }
    std::vector<std::pair<int, int>> calls;
};

// A controller of the single preset (firmware 2.32, bus class 36) with the
// flash the test asks for.
rqdxemu::World SingleWorld(std::uint32_t baseKb, std::uint32_t extensionKb) {
    rqdxemu::World w = emulated::Preset("single");
    rqdxemu::Controller& c = w.controllers[0];
    c.bus.deviceId = kDeviceId;
    c.flash.baseKb = baseKb;
    c.flash.extensionKb = extensionKb;
    c.logWord = 0x1234;
    return w;
}

// Family 6: types 1, 4, 9, 15, 17, 19, 20 and 21 required, 13 kept, 14 optional.
rqdxemu::World FamilyWorld(bool separateBios) {
    rqdxemu::World w = SingleWorld(1024, 0);
    rqdxemu::Controller& c = w.controllers[0];
    c.firmware.family = 6;
    c.firmware.imageType = 2;
    c.firmware.minimumUpdate = 0x200000;
    c.flash.separateBios = separateBios;
    return w;
}

// The variant key of a board of bus code 0xFE is its bus word A, bytes swapped.
std::uint16_t KeyFor(const rqdxemu::Controller& c) {
    // With family 0x61 and sub type 0 the word is 0x6100 and the key 0x0061. Only the low three
    // bits of the sub type take part, placed in bits 4 to 6.
    const auto wordA = static_cast<std::uint16_t>((c.bus.family << 8) | ((c.bus.boardSubType & 7) << 4));
    return static_cast<std::uint16_t>((wordA >> 8) | (wordA << 8));
}

// Both variants have the key asked for, but only the first has this board's device id. The second,
// with its 500 bytes, is what an update has to leave out of the flash.
std::vector<BuiltVariant> Variants(std::uint16_t key) {
    return {{kDeviceId, key, Bytes(40, 0xC3)}, {0x9999, key, Bytes(500, 0x11)}};
}

// An image with every required type of family 6 and no type 13. Tests address components by
// position: 0 is type 1, 1 the variant table, 2 to 5 the small ones, 6 type 21, 7 type 14 and 8
// type 9.
FirmwareImageBuilder FamilyImage(std::uint16_t key) {
    FirmwareImageBuilder b;
    b.Version(0x02220001).Component(1, 3000).VariantTable(Variants(key));
    for (int type : {15, 17, 19, 20}) b.Component(type, 24);
    b.Component(21, 100).Component(14, 20).Component(9, 128);
    return b;
}

class FirmwareUpdate : public emulated::Test {
protected:
    // Installs the world, reads its controller and checks the image's header.
    CController& Start(rqdxemu::World world, const FirmwareImageBuilder& image) {
        emulated::Install(std::move(world));
        return StartWith(image.Bytes());
    }
    CController& StartWith(const Bytes& bytes) {
        CController& c = Scan().GetControllers()[0];
        // The update object works from facts about one controller, so it is built anew after each
        // scan and replaces the empty one the fixture starts with.
        update_ = CFirmwareUpdate(FirmwareFactsOf(c));
        FirmwareImageBuilder::WriteBytes(dir_.file("KRX_VJFW.001"), bytes);
        std::snprintf(record_.path, sizeof record_.path, "%s", dir_.file("KRX_VJFW.001").c_str());
        // The header must be accepted even for images that are meant to fail: their refusal is
        // expected later, in preparation or update.
        EXPECT_TRUE(update_.ReadFirmwareHeader(&record_, 0, 0)) << std::hex << update_.GetError();
        // From here CountOpcode sees only what preparation, update and release send, not the scan.
        rqdxemu::clearMemoryTrace();
        return c;
    }
    // Preparation, update and release as the console runs them.
    bool Run(CController& c, IFirmwareProgress* progress) {
        // The update is not tried when the preparation fails.
        bool ok = update_.PrepareFirmware(&record_) && c.UpdateFirmware(update_, &record_, progress);
        // Saved before the release. The update object's error goes first, and the controller's is
        // used when the former is 0.
        error_ = ok ? 0 : (update_.GetError() ? update_.GetError() : c.GetError());
        // Runs after a failure as well, so that a handle taken by the preparation is given back;
        // the tests check that the flash is closed afterwards.
        update_.ReleaseFirmware(&record_);
        return ok;
    }

    TempDir dir_;
    CFirmwareUpdate update_{FirmwareControllerFacts{}};
    FirmwareFileRecord record_;
    std::uint32_t error_ = 0;
};

// Component i of a flash bank, walked from the header like the controller.
struct FlashComponent {
    // Offset of the component's header in the bank; its data starts 36 bytes later.
    std::uint32_t at;
    std::uint8_t type;
    std::uint32_t dataSize;
};
std::vector<FlashComponent> Walk(const rqdxemu::Controller& c, std::uint8_t bank) {
    std::vector<FlashComponent> out;
    std::uint32_t at = fh::kSize;
    // The limit ends the walk when a damaged chain never reaches its last component.
    for (int n = 0; n < 20; ++n) {
        Bytes h = FlashBytes(c, bank, at, ch::kSize);
        // Erased flash reads as 0xFF, so this type means that nothing was written here.
        if (h[ch::kType] == 0xFF) break;
        out.push_back({at, h[ch::kType], le::get32(h.data(), ch::kDataSize)});
        // The distance from this header to the next one, not an offset in the bank.
        const std::uint32_t next = le::get32(h.data(), ch::kNext);
        if (next == ch::kLast) break;
        at += next;
    }
    return out;
}

TEST_F(FirmwareUpdate, NewProtocolFillsBothBanksKeepsTheSettingsAndWritesTheHeaderLast) {
    rqdxemu::World world = SingleWorld(512, 512);
    // Taken before the update, as the source for the check that the settings survived.
    const Bytes factory = fi::factoryImage(world.controllers[0]);
    const std::uint16_t key = KeyFor(world.controllers[0]);
    FirmwareImageBuilder b;
    b.Version(0x02220001)
        .Component(1, 3000)
        .VariantTable(Variants(key))
        .Component(23, 100)
        .Component(24, 40)
        .Component(14, 20)
        .Component(18, 64);
    const Bytes image = b.Bytes();
    CController& c = Start(world, b);
    Recorder progress;
    ASSERT_TRUE(Run(c, &progress)) << std::hex << error_;

    const rqdxemu::World after = ReadWorld();
    const rqdxemu::Controller& e = after.controllers[0];
    EXPECT_FALSE(e.flash.open);
    EXPECT_EQ(e.firmware.version, 0x02220001u);
    EXPECT_EQ(e.firmware.level, 0x0222);

    // Types 1 and 18 go to bank 2; the variant table, 23, 24 and 14 to bank
    // 1, followed by the settings component kept from the old flash.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> bank1, bank2;
    for (const FlashComponent& f : Walk(e, 1)) bank1.emplace_back(f.type, f.dataSize);
    for (const FlashComponent& f : Walk(e, 2)) bank2.emplace_back(f.type, f.dataSize);
    // The matching entry and the closing zero entry take 12 bytes each, the variant's data 40: 64
    // bytes in all. The other variant's entry and its 500 bytes are gone.
    const std::uint32_t compacted = 2 * 12 + 40;
    EXPECT_EQ(bank2, (std::vector<std::pair<std::uint8_t, std::uint32_t>>{{1, 3000}, {18, 64}}));
    ASSERT_EQ(bank1.size(), 5u);
    EXPECT_EQ(bank1[0], (std::pair<std::uint8_t, std::uint32_t>{4, compacted}));
    EXPECT_EQ(bank1[1].first, 23);
    EXPECT_EQ(bank1[2].first, 24);
    EXPECT_EQ(bank1[3].first, 14);
    // The image has no type 13, so this one can only come from the old flash. It has to be read
    // before the erase.
    EXPECT_EQ(bank1[4], (std::pair<std::uint8_t, std::uint32_t>{13, 64}));

    // The component data arrived as the file holds it.
    const std::size_t type1 = b.ComponentOffset(0) + 36;
    // Type 1 is the first component of bank 2: its header follows the 52-byte bank header and its
    // data starts at 88.
    EXPECT_EQ(FlashBytes(e, 2, 52 + 36, 3000), Bytes(image.begin() + type1, image.begin() + type1 + 3000));

    // Only the matching variant is left, its flag bit cleared.
    const Bytes variant = FlashBytes(e, 1, 52, 36 + compacted);
    EXPECT_EQ(variant[ch::kFlags] & ch::kFlagVariants, 0);
    EXPECT_EQ(le::get16(variant.data(), 36), kDeviceId);
    // The data offset counts from the start of the table. With two entries of 12 bytes left, the
    // data moves up to 24 and the entry has to say so.
    EXPECT_EQ(le::get32(variant.data(), 36 + 4), 24u);
    // The second entry is zero and ends the table.
    EXPECT_EQ(le::get32(variant.data(), 36 + 12), 0u);
    EXPECT_EQ(variant[36 + 24], 0xC3);

    // The kept settings component: after the last written one, with the old data.
    const auto settingsAt = fi::findComponent(e, 13);
    ASSERT_TRUE(settingsAt);
    const std::uint32_t kept = 52 + 256 + 36;  // in the factory image
    // The old settings header is at 344, after the 52-byte bank header and a component of 36 + 256
    // bytes. Its 64 bytes of data run from 380 to 444.
    EXPECT_EQ(FlashBytes(e, 1, *settingsAt + 36, 64), Bytes(factory.begin() + kept + 36, factory.begin() + kept + 100));

    // Headers: the image's version, the update flag cleared at the end, the
    // bank-2 copy with its capacity and marker.
    const Bytes h1 = FlashBytes(e, 1, 0, 52);
    const Bytes h2 = FlashBytes(e, 2, 0, 52);
    EXPECT_EQ(le::get32(h1.data(), fh::kVersion), 0x02220001u);
    // The updating flag is set while the components are written and cleared at the end, so a set
    // flag tells of an interrupted update.
    EXPECT_EQ(le::get16(h1.data(), fh::kFlags) & (fh::kFlagUpdating | fh::kFlagCleared), 0);
    EXPECT_EQ(h1[fh::kFlashByte21], 0xFF);
    EXPECT_EQ(le::get16(h1.data(), fh::kIdentityA), le::get16(factory.data(), 0));
    EXPECT_EQ(le::get32(h2.data(), fh::kBank2Capacity), 512u * 1024);
    EXPECT_EQ(le::get32(h2.data(), fh::kBank2Marker), fh::kBank2MarkerValue);
    EXPECT_EQ(le::get16(h2.data(), fh::kFlags) & fh::kFlagUpdating, 0);

    // Erase before, then the progress of programming up to 100.
    ASSERT_GE(progress.calls.size(), 6u);
    EXPECT_EQ(progress.calls[0], std::make_pair(1, 1));
    EXPECT_EQ(progress.calls[1], std::make_pair(1, 100));
    EXPECT_EQ(progress.calls[2], std::make_pair(1, 1));
    EXPECT_EQ(progress.calls[3], std::make_pair(1, 100));
    for (std::size_t i = 4; i < progress.calls.size(); ++i) {
        EXPECT_EQ(progress.calls[i].first, 2);
        // The percentage may repeat but not fall. The first programming report follows an erase
        // report of 100, so it is compared with 0 instead.
        EXPECT_GE(progress.calls[i].second, progress.calls[i - 1].first == 2 ? progress.calls[i - 1].second : 0);
    }
    EXPECT_EQ(progress.calls.back(), std::make_pair(2, 100));
    // The controller drops the pointer when the update ends; the recorder lives only as long as
    // this test.
    EXPECT_EQ(c.GetFirmwareProgress(), nullptr);
}

TEST_F(FirmwareUpdate, BootBlockAndBiosComponentGoIntoTheSetAsideRegionWithTheTrailer) {
    rqdxemu::World world = FamilyWorld(false);
    const std::uint16_t key = KeyFor(world.controllers[0]);
    FirmwareImageBuilder b = FamilyImage(key);
    CController& c = Start(world, b);
    ASSERT_TRUE(Run(c, nullptr)) << std::hex << error_;

    const rqdxemu::World after = ReadWorld();
    const rqdxemu::Controller& e = after.controllers[0];
    const std::uint32_t budget = 1024 * 1024;
    // The region is filled from the end of the bank down. The boot block takes the last 164 bytes,
    // from 1048412, and the BIOS component the 136 before it, from 1048276.
    const std::uint32_t boot = budget - (36 + 128);
    const std::uint32_t bios = boot - (36 + 100);
    EXPECT_EQ(FlashBytes(e, 1, bios, 36)[ch::kType], 21);
    EXPECT_EQ(FlashBytes(e, 1, boot, 36)[ch::kType], 9);
    const Bytes data = FlashBytes(e, 1, boot + 36, 128);
    const Bytes header = FlashBytes(e, 1, 0, 52);
    // The trailer is the last 28 bytes of the boot block's data, so it starts at byte 100 of the
    // 128.
    const std::uint8_t* t = data.data() + 128 - 28;
    EXPECT_EQ(t[0], 2);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], header[fh::kTrailerByte23]);
    EXPECT_EQ(t[3], header[fh::kTrailerByte20]);
    EXPECT_EQ(le::get32(t, 4), 0x30000008u);
    // Made of two words of the bank header: the one at offset 4 in the upper half, the one at
    // offset 0 in the lower.
    EXPECT_EQ(le::get32(t, 8), (std::uint32_t{le::get16(header.data(), 4)} << 16) | le::get16(header.data(), 0));
    EXPECT_EQ(le::get16(t, 12), 0xFE >> 4);
    EXPECT_EQ(le::get16(t, 14), le::get16(header.data(), 8));
    // The length of the whole set-aside region with both component headers: 136 + 164 = 300.
    EXPECT_EQ(le::get32(t, 20), (36u + 100) + 36 + 128);
    // Neither set-aside component is in the chain of bank 1.
    for (const FlashComponent& f : Walk(e, 1)) {
        EXPECT_NE(f.type, 9);
        EXPECT_NE(f.type, 21);
    }
    EXPECT_EQ(e.firmware.version, 0x02220001u);
}

TEST_F(FirmwareUpdate, SeparateBiosAreaGetsTheBiosComponentAndItsCheck) {
    rqdxemu::World world = FamilyWorld(true);
    const Bytes image = FamilyImage(KeyFor(world.controllers[0])).Bytes();
    // Built from the same input as image above, so its component offsets are valid for those bytes
    // too.
    FirmwareImageBuilder b = FamilyImage(KeyFor(world.controllers[0]));
    CController& c = Start(world, b);
    ASSERT_TRUE(Run(c, nullptr)) << std::hex << error_;
    const rqdxemu::World after = ReadWorld();
    const rqdxemu::Controller& e = after.controllers[0];
    EXPECT_EQ(e.flash.biosChecks, 1u);
    const std::size_t at = b.ComponentOffset(6);
    // Component 6 is type 21. It is stored with its header, 36 + 100 bytes, at the start of the
    // separate area.
    EXPECT_EQ(FlashBytes(e, fi::kBiosBank, 0, 136), Bytes(image.begin() + at, image.begin() + at + 136));
    EXPECT_EQ(CountOpcode(0x4D), 1);
}

TEST_F(FirmwareUpdate, OldProtocolSendsTheImageWhilePreparingAndCommits) {
    rqdxemu::World world = emulated::Preset("legacy");
    rqdxemu::Controller& legacy = world.controllers[0];
    legacy.logWord = 0x55;
    // Bus code 0x26: the key names the bus code, (key >> 4) - 16.
    const auto key = static_cast<std::uint16_t>((0x26 + 16) << 4);
    FirmwareImageBuilder b;
    b.Version(0x01130002).Component(1, 2500).VariantTable({{legacy.bus.deviceId, key, Bytes(16, 0x77)}});
    for (int type : {15, 17, 19, 20}) b.Component(type, 12);
    b.Component(9, 64);
    CController& c = Start(world, b);
    Recorder progress;
    // Called by itself and not through Run, so that the flash can be looked at between the
    // transfer and the commit.
    ASSERT_TRUE(update_.PrepareFirmware(&record_)) << std::hex << update_.GetError();
    // The old protocol sends its data with 0x46 during the preparation. The erase and write
    // requests of the new protocol, and the commit 0x47, must not appear yet.
    EXPECT_GT(CountOpcode(0x46), 0);
    EXPECT_EQ(CountOpcode(0x41), 0);
    EXPECT_EQ(CountOpcode(0x4C), 0);
    EXPECT_EQ(CountOpcode(0x47), 0);
    // Sent but not committed: the flash still holds the old firmware.
    EXPECT_TRUE(ReadWorld().controllers[0].flash.factoryImage);
    ASSERT_TRUE(c.UpdateFirmware(update_, &record_, &progress));
    EXPECT_EQ(CountOpcode(0x47), 1);
    // The data was sent before the update began, so the commit has no progress to report.
    EXPECT_TRUE(progress.calls.empty());
    update_.ReleaseFirmware(&record_);
    const rqdxemu::World after = ReadWorld();
    const rqdxemu::Controller& e = after.controllers[0];
    EXPECT_FALSE(e.flash.open);
    EXPECT_EQ(e.firmware.version, 0x01130002u);
    EXPECT_EQ(FlashBytes(e, 1, 52 + 36, 2500)[0], b.Bytes()[b.ComponentOffset(0) + 36]);
    // The boot block takes 36 + 64 = 100 bytes and ends with the 512 KB bank.
    EXPECT_EQ(FlashBytes(e, 1, 512 * 1024 - 100, 36)[ch::kType], 9);
}

TEST_F(FirmwareUpdate, BusyFlashIsTakenOverOnceAndRefusedTheSecondTime) {
    const rqdxemu::World base = SingleWorld(512, 512);
    const std::uint16_t key = KeyFor(base.controllers[0]);
    FirmwareImageBuilder b;
    b.Version(0x02220001).Component(1, 40).VariantTable(Variants(key)).Component(23, 8).Component(24, 8);
    {
        // A session left the flash open: the second open takes it over.
        rqdxemu::World w = base;
        w.controllers[0].flash.open = true;
        // A handle nobody in this test holds, as an interrupted session would leave it.
        w.controllers[0].flash.handle = 77;
        CController& c = Start(w, b);
        EXPECT_TRUE(Run(c, nullptr)) << std::hex << error_;
        // The first open is refused as busy, the second succeeds.
        EXPECT_EQ(CountOpcode(0x44), 2);
        EXPECT_EQ(ReadWorld().controllers[0].firmware.version, 0x02220001u);
    }
    {
        rqdxemu::World w = base;
        // Two faults, one for each attempt. With a single one the second open would succeed and
        // the update would go through.
        w.faults.push_back(emulated::CommandFault(0x44, 0xFFF8, true));
        w.faults.push_back(emulated::CommandFault(0x44, 0xFFF8, true));
        CController& c = Start(w, b);
        EXPECT_FALSE(Run(c, nullptr));
        EXPECT_EQ(error_, krxControllerStatus(0xFFF8));
        EXPECT_EQ(CountOpcode(0x44), 2);
        // No erase and no write was sent, which is why the old version is still there.
        EXPECT_EQ(CountOpcode(0x4C), 0);
        EXPECT_EQ(CountOpcode(0x41), 0);
        EXPECT_EQ(ReadWorld().controllers[0].firmware.version, base.controllers[0].firmware.version);
    }
}

// Each image is refused before the flash is erased or written, and the
// flash is never left open.
TEST_F(FirmwareUpdate, ImagesThatCannotBeWrittenWholeLeaveTheFlashUntouched) {
    const rqdxemu::World world = FamilyWorld(false);
    const std::uint16_t key = KeyFor(world.controllers[0]);
    // Builds images that are alike except for the length of the boot block and the variants, so
    // each case has one reason to be refused.
    auto image = [&](int bootSize, std::vector<BuiltVariant> variants) {
        FirmwareImageBuilder b;
        b.Version(0x02220001).Component(1, 300).VariantTable(variants);
        for (int type : {15, 17, 19, 20}) b.Component(type, 24);
        b.Component(21, 100).Component(9, static_cast<std::size_t>(bootSize));
        return b.Bytes();
    };
    // A boot block that is not the last component, its size field short of
    // the length its next distance gives it.
    FirmwareImageBuilder shortBoot;
    shortBoot.Version(0x02220001).Component(1, 300).VariantTable(Variants(key));
    for (int type : {15, 17, 19, 20}) shortBoot.Component(type, 24);
    shortBoot.Component(21, 100).Component(9, 128).Component(14, 20);
    Bytes sizeMismatch = shortBoot.Bytes();
    // Component 7 is the boot block here, because type 14 follows it. Its data is 128 bytes long,
    // but the size field now says 120.
    le::put32(sizeMismatch.data() + shortBoot.ComponentOffset(7), ch::kDataSize, 120);
    // The checksum is made again after the change. Otherwise the file would already be refused
    // when its header is read, and the size would not be tested.
    FirmwareImageBuilder::Seal(&sizeMismatch, ImageChecksum::Plain);
    // The expected code separates two cases: when no variant fits, the component counts as
    // missing; when one fits but stands behind another device's, the image is not supported.
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t code;
    } cases[] = {
        {"variant table for another device first", image(128, {{0x9999, key, Bytes(8, 1)}, {kDeviceId, key, Bytes(8, 2)}}),
         vemorErrNotSupported},
        {"no variant for this controller", image(128, {{0x9999, key, Bytes(8, 1)}}), vemorErrComponentMissing},
        {"no variant of this key", image(128, {{kDeviceId, 0x0101, Bytes(8, 1)}}), vemorErrComponentMissing},
        {"boot block below 64 bytes", image(60, Variants(key)), vemorErrNoFreeSpace},
        {"boot block above 2048 bytes", image(2052, Variants(key)), vemorErrNoFreeSpace},
        {"boot size short of its length", sizeMismatch, vemorErrNoFreeSpace},
        // Only the last set-aside BIOS component is written: the required
        // type 21 would be left out.
        {"a second BIOS component hides the required one", [&] {
             FirmwareImageBuilder two = FamilyImage(key);
             two.Component(27, 40);
             return two.Bytes();
         }(),
         vemorErrComponentMissing},
    };
    for (const Case& k : cases) {
        // Each case starts from a fresh factory flash, so a write let through by one case cannot
        // affect the next.
        emulated::Install(world);
        CController& c = StartWith(k.bytes);
        EXPECT_FALSE(Run(c, nullptr)) << k.what;
        EXPECT_EQ(error_, k.code) << k.what << std::hex << " " << error_;
        EXPECT_EQ(CountOpcode(0x4C), 0) << k.what;
        EXPECT_EQ(CountOpcode(0x41), 0) << k.what;
        const rqdxemu::World after = ReadWorld();
        const rqdxemu::Controller& e = after.controllers[0];
        EXPECT_TRUE(e.flash.factoryImage) << k.what;
        // Nothing has been stored over the factory image.
        EXPECT_TRUE(e.flash.contents.empty()) << k.what;
        EXPECT_FALSE(e.flash.open) << k.what;
    }
}

TEST_F(FirmwareUpdate, ABankTwoTypeMissingFromTheFileIsRefusedBeforeTheErase) {
    rqdxemu::World world = SingleWorld(512, 512);
    FirmwareImageBuilder b;
    // With two banks type 1 belongs in bank 2, and this file has none. Types 23 and 24 and the
    // variant table are there, so nothing else is missing for this controller.
    b.Version(0x02220001).VariantTable(Variants(KeyFor(world.controllers[0]))).Component(23, 8).Component(24, 8);
    CController& c = Start(world, b);
    EXPECT_FALSE(Run(c, nullptr));
    EXPECT_EQ(error_, vemorErrComponentMissing);
    // Refused even before the flash is opened, so there is no handle to give back.
    EXPECT_EQ(CountOpcode(0x44), 0);
    EXPECT_EQ(CountOpcode(0x4C), 0);
    EXPECT_TRUE(ReadWorld().controllers[0].flash.contents.empty());
}

TEST_F(FirmwareUpdate, WriteFailureMidwayIsAFailureAndLeavesTheUpdateMarkedUnfinished) {
    rqdxemu::World world = SingleWorld(512, 512);
    // Lets the first writes through, so the failure comes after the erase with the flash partly
    // programmed.
    world.controllers[0].flash.failWrite = 3;
    const std::uint32_t old = world.controllers[0].firmware.version;
    FirmwareImageBuilder b;
    b.Version(0x02220001).Component(1, 3000).VariantTable(Variants(KeyFor(world.controllers[0]))).Component(23, 8).Component(24, 8);
    CController& c = Start(world, b);
    Recorder progress;
    EXPECT_FALSE(Run(c, &progress));
    EXPECT_EQ(error_, krxControllerStatus(0xFFF2));
    // The error stays on the controller object after the release as well.
    EXPECT_EQ(c.GetError(), krxControllerStatus(0xFFF2));
    const rqdxemu::World after = ReadWorld();
    const rqdxemu::Controller& e = after.controllers[0];
    EXPECT_FALSE(e.flash.open);
    EXPECT_EQ(e.firmware.version, old);
    const Bytes header = FlashBytes(e, 1, 0, 52);
    // The new header is already in place although the components are not complete. The flag
    // checked next is what tells this state from a finished update.
    EXPECT_EQ(le::get32(header.data(), fh::kVersion), 0x02220001u);
    EXPECT_NE(le::get16(header.data(), fh::kFlags) & fh::kFlagUpdating, 0);
    // A final 100 would tell the user that the update succeeded.
    for (const auto& call : progress.calls) EXPECT_NE(call, std::make_pair(2, 100));
}

TEST_F(FirmwareUpdate, UpdateWithoutPreparationIsRefusedAndReleaseIsAlwaysSafe) {
    rqdxemu::World world = SingleWorld(512, 512);
    FirmwareImageBuilder b;
    b.Version(0x02220001)
        .Component(1, 40)
        .VariantTable(Variants(KeyFor(world.controllers[0])))
        .Component(23, 8)
        .Component(24, 8);
    CController& c = Start(world, b);
    // The file's header was read, but no preparation has taken a flash handle or built what is to
    // be written.
    EXPECT_FALSE(c.UpdateFirmware(update_, &record_, nullptr));
    EXPECT_EQ(c.GetError(), vemorErrWrongState);
    // Without a handle there is nothing to close: release succeeds each time and sends no 0x48.
    EXPECT_TRUE(update_.ReleaseFirmware(&record_));
    EXPECT_TRUE(update_.ReleaseFirmware(&record_));
    EXPECT_EQ(CountOpcode(0x48), 0);
    // Preparing twice gives the first handle back before taking another.
    ASSERT_TRUE(update_.PrepareFirmware(&record_));
    ASSERT_TRUE(update_.PrepareFirmware(&record_));
    EXPECT_EQ(CountOpcode(0x48), 1);
    update_.ReleaseFirmware(&record_);
    // Resetting the handle is what makes a second release harmless.
    EXPECT_EQ(record_.handle, FirmwareFileRecord::kNoHandle);
    EXPECT_FALSE(ReadWorld().controllers[0].flash.open);
}

TEST_F(FirmwareUpdate, OldProtocolFailuresCloseTheFlashAndLeaveTheOldFirmware) {
    rqdxemu::World base = emulated::Preset("legacy");
    base.controllers[0].logWord = 0x55;
    const std::uint32_t old = base.controllers[0].firmware.version;
    // 0x26 + 16 is 0x36, shifted to 0x360; (0x360 >> 4) - 16 leads back to bus code 0x26.
    const auto key = static_cast<std::uint16_t>((0x26 + 16) << 4);
    FirmwareImageBuilder b;
    b.Version(0x01130002).Component(1, 2500).VariantTable({{base.controllers[0].bus.deviceId, key, Bytes(16, 0x77)}});
    for (int type : {15, 17, 19, 20}) b.Component(type, 12);
    b.Component(9, 64);
    {
        // A write of the transfer fails: the preparation fails and gives the flash back.
        rqdxemu::World w = base;
        // The old protocol writes during the preparation, so that is where this failure has to
        // surface.
        w.controllers[0].flash.failWrite = 2;
        CController& c = Start(w, b);
        EXPECT_FALSE(update_.PrepareFirmware(&record_));
        EXPECT_EQ(update_.GetError(), krxControllerStatus(0xFFF2));
        EXPECT_EQ(record_.handle, FirmwareFileRecord::kNoHandle);
        // The failed preparation closed the flash itself. The release further down has no handle
        // left.
        EXPECT_EQ(CountOpcode(0x48), 1);
        // A failed preparation counts as none, so the update is refused and nothing is committed.
        EXPECT_FALSE(c.UpdateFirmware(update_, &record_, nullptr));
        update_.ReleaseFirmware(&record_);
        const rqdxemu::World after = ReadWorld();
        EXPECT_FALSE(after.controllers[0].flash.open);
        EXPECT_TRUE(after.controllers[0].flash.factoryImage);
        EXPECT_EQ(after.controllers[0].firmware.version, old);
    }
    {
        // The commit fails: the failure stands, whatever the status fetch answers.
        rqdxemu::World w = base;
        w.faults.push_back(emulated::CommandFault(0x47, 0xFFF3, true));
        CController& c = Start(w, b);
        ASSERT_TRUE(update_.PrepareFirmware(&record_));
        EXPECT_FALSE(c.UpdateFirmware(update_, &record_, nullptr));
        EXPECT_EQ(c.GetError(), krxControllerStatus(0xFFF3));
        // The status is fetched once after the failed commit, and its answer must not replace the
        // commit's error.
        EXPECT_EQ(CountOpcode(0x4F), 1);
        update_.ReleaseFirmware(&record_);
        // Closing the flash succeeds, but it must not clear the error of the commit.
        EXPECT_EQ(update_.GetError(), krxControllerStatus(0xFFF3));
        const rqdxemu::World after = ReadWorld();
        EXPECT_FALSE(after.controllers[0].flash.open);
        EXPECT_EQ(after.controllers[0].firmware.version, old);
    }
}

TEST_F(FirmwareUpdate, SmallImagesReportAfterEveryChunk) {
    rqdxemu::World world = SingleWorld(512, 512);
    FirmwareImageBuilder b;
    b.Version(0x02220001)
        .Component(1, 8)
        .VariantTable({{kDeviceId, KeyFor(world.controllers[0]), Bytes(4, 1)}})
        .Component(23, 8)
        .Component(24, 8);
    CController& c = Start(world, b);
    Recorder progress;
    ASSERT_TRUE(Run(c, &progress)) << std::hex << error_;
    // Two erases, one report per component's data, then the closing 100.
    std::vector<std::pair<int, int>> programming(progress.calls.begin() + 4, progress.calls.end());
    // The first four reports belong to the erases and are cut off above. Four components and the
    // closing report make five.
    ASSERT_EQ(programming.size(), 5u);
    const int total = 8 + (12 * 2 + 4) + 8 + 8;
    // The total is 8 + 28 + 8 + 8 = 52, counting component data without headers and the variant
    // table as it is written. After the first 8 bytes that is 800 / 52, cut to 15 percent.
    EXPECT_EQ(programming[0], std::make_pair(2, 8 * 100 / total));
    EXPECT_EQ(programming[4], std::make_pair(2, 100));
}

}  // namespace
