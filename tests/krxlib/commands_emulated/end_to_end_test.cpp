// Controller, cache and drive information read through the access library
// from the emulated controller, compared with the state it was given.
#include <krxlib/krxcommands.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "model/world.h"
#include "presets/builders.h"
#include "presets/presets.h"
#include "store/state_store.h"

namespace {

namespace ci = rqdx::controllerinfo;
namespace rec = rqdx::driveinfo::record;

// Set by main before the tests run. The tests write the controller's state to this path, and the
// RQDX_DRIVER variable points the library at the same path.
std::string g_stateFile;

class EmulatedController : public ::testing::Test {
protected:
    // Closes after each test, also when an assertion ended it early, so that the next start()
    // opens the library anew on its own state.
    void TearDown() override { krxClose(); }

    // Gives the emulated controller this state and opens the library on it.
    void start(const rqdxemu::World& world) {
        ASSERT_EQ(rqdxemu::storeFor(g_stateFile)->replace(world), 0);
        ASSERT_EQ(krxOpen(0), 0);
    }
    // Replaces the state while the library stays open, unlike start(). Tests use it to see what
    // the library reports once the controller has changed under it.
    static void change(const rqdxemu::World& world) {
        ASSERT_EQ(rqdxemu::storeFor(g_stateFile)->replace(world), 0);
    }
};

// The field has a fixed size and its text may be shorter, so the length comes from le::textLength
// and not from a terminating zero.
std::string text(const std::uint8_t* record, std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(record) + offset, le::textLength(record, offset, size));
}

krxStatus driveInfo(std::uint16_t controller, std::uint16_t drive, std::uint8_t* record) {
    // Fills the record with 0xAA before the request goes in, so that a byte the library leaves
    // alone can be told from one it sets to 0. Callers must therefore not expect earlier contents
    // to survive.
    std::memset(record, 0xAA, krxDriveInfoSize);
    le::put16(record, rec::kController, controller);
    le::put16(record, rec::kDrive, drive);
    return krxGetDriveInfoReq(record);
}

TEST_F(EmulatedController, ControllerInformationAndTheWideFlag) {
    rqdxemu::World w = rqdxemu::buildPreset("gate");
    start(w);
    for (std::uint16_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const rqdxemu::Controller& c = w.controllers[n];
        std::uint8_t info[krxControllerInfoSize] = {};
        ASSERT_EQ(krxGetControllerInfo(n, info), krxSuccess);
        EXPECT_EQ(le::get32(info, ci::kFirmwareVersion), c.firmware.version);
        EXPECT_EQ(le::get32(info, ci::kSerialNumber), c.serialNumber);
        EXPECT_EQ(text(info, ci::kTypeName, ci::kTypeNameSize), c.name);
        EXPECT_EQ(info[ci::kChannelCount], c.channels.size());
        // The flag turns at minor version 42: a controller at 2.42 is wide and one at 2.41 is not.
        // The loop compares both controllers with their own firmware, and the assertion after it
        // makes sure that the wide case really occurred.
        EXPECT_EQ(krxIsWideController(n), rqdxemu::firmwareMinor(c) >= 42);
    }
    ASSERT_TRUE(krxIsWideController(1)) << "the preset's second controller runs 2.42";

    // The same controller after a firmware change to 2.41.
    w.controllers[1].firmware.version = 0x02290001;
    change(w);
    std::uint8_t info[krxControllerInfoSize] = {};
    // The information is read again before the flag is checked, because the flag follows the
    // capability level in that answer. The second byte of 0x02290001 is 0x29, which is 41, one
    // below the limit.
    ASSERT_EQ(krxGetControllerInfo(1, info), krxSuccess);
    EXPECT_EQ(info[ci::kCapabilityLevel], 41);
    EXPECT_FALSE(krxIsWideController(1));
}

TEST_F(EmulatedController, CacheInformationBeginsWithTheParameterVersion) {
    rqdxemu::World w = rqdxemu::buildPreset("gate");
    // Turns delayed write off while the cache switch stays on, so the two checks at the end expect
    // different bits and reading one field in place of the other would fail.
    w.controllers[0].cache.delayedWrite = 0;
    start(w);
    std::uint8_t record[krxCacheInfoSize] = {};
    le::put16(record, 0, 0);
    ASSERT_EQ(krxGetCacheInfoReq(record), krxSuccess);
    EXPECT_EQ(le::get32(record, rqdx::cacheinfo::kParameterVersion), rqdxemu::parameterVersion(w.controllers[0]));
    EXPECT_EQ(le::get16(record, rqdx::cacheinfo::kFirmwareLevel), 0x0220);  // 2.32
    EXPECT_EQ(le::get32(record, rqdx::cacheinfo::kCacheSwitch) & 1, 1u);
    EXPECT_EQ(le::get32(record, rqdx::cacheinfo::kDelayedWrite) & 1, 0u);

    // The library is not reopened here, so the version has to come from the new state and not from
    // what was read for the first preset.
    change(rqdxemu::buildPreset("old"));
    std::uint32_t version = 0;
    ASSERT_EQ(krxReadParameterVersion(0, &version), krxSuccess);
    EXPECT_EQ(version, 262u);
}

TEST_F(EmulatedController, DriveInformationInTheCurrentLayout) {
    rqdxemu::World w = rqdxemu::buildPreset("gate");
    rqdxemu::Controller& c = w.controllers[0];
    // The drive and its mirror get different names, so the record shows which of the two lands in
    // the head name and which in the drive's own name.
    rqdxemu::findLogicalDrive(c, 3)->name = "DATA3";
    rqdxemu::findLogicalDrive(c, 3)->removable = true;
    rqdxemu::findMirrorDrive(c, 3)->name = "MIRR3";
    rqdxemu::findLogicalDrive(c, 4)->hotFix = true;
    start(w);

    std::uint8_t record[krxDriveInfoSize];
    ASSERT_EQ(driveInfo(0, 3, record), krxSuccess);
    EXPECT_EQ(text(record, rec::kHeadName, 8), "MIRR3");
    EXPECT_EQ(text(record, rec::kName, 8), "DATA3");
    EXPECT_EQ(record[rec::kRemovable], 1);
    EXPECT_EQ(record[rec::kReadOnly], 0);
    EXPECT_EQ(record[rec::kState], 0);
    EXPECT_EQ(record[rec::kPool], 0);
    EXPECT_EQ(le::get32(record, rec::kCapacity), rqdxemu::preset::k73GB);
    EXPECT_EQ(le::get32(record, rec::kSectorSize), 512u);
    EXPECT_EQ(le::get16(record, rec::kKind), rqdx::driveinfo::kKindDisk);
    EXPECT_EQ(le::get16(record, rec::kDeviceCount), 1);

    ASSERT_EQ(driveInfo(0, 4, record), krxSuccess);
    EXPECT_EQ(record[rec::kPool], rqdx::driveinfo::kPoolHotFix);
    // No mirror is named for drive 4 here, and its head name reads as empty text. The record was
    // filled with 0xAA again by driveInfo, so the name of drive 3 cannot linger from the call
    // before.
    EXPECT_EQ(text(record, rec::kHeadName, 8), "");
}

TEST_F(EmulatedController, DriveInformationInTheOldLayout) {
    rqdxemu::World w = rqdxemu::buildPreset("old");
    rqdxemu::Controller& c = w.controllers[0];
    rqdxemu::preset::addDiskDrive(c, 1, {0, 1, 0});
    // The reference points into w, so the settings below have to be made before start() hands that
    // state to the emulated controller.
    rqdxemu::LogicalDrive& ld = *rqdxemu::findLogicalDrive(c, 1);
    ld.name = "OLD1";
    ld.readOnly = true;
    ld.hotFix = true;
    ld.kind = rqdxemu::LogicalKind::chain;
    start(w);

    std::uint8_t record[krxDriveInfoSize];
    ASSERT_EQ(driveInfo(0, 1, record), krxSuccess);
    EXPECT_EQ(text(record, rec::kName, 8), "OLD1");
    EXPECT_EQ(record[rec::kReadOnly], 1);
    EXPECT_EQ(le::get32(record, rec::kCapacity), rqdxemu::preset::k18GB / 2);
    EXPECT_EQ(le::get32(record, rec::kSectorSize), 512u);
    EXPECT_EQ(le::get16(record, rec::kKind), rqdx::driveinfo::kKindChain);
    EXPECT_EQ(le::get16(record, rec::kDeviceCount), 1);
    // What the old layout lacks reads as 0, not as the caller's bytes.
    EXPECT_EQ(record[rec::kPool], 0);
    EXPECT_EQ(le::get32(record, rec::kWord8), 0u);
    EXPECT_EQ(le::get32(record, rec::kWord16), 0u);
    EXPECT_EQ(record[rec::kByte20], 0);
    EXPECT_EQ(le::get32(record, rec::kWord46), 0u);
}

TEST_F(EmulatedController, AnUnknownDriveLeavesTheRecord) {
    start(rqdxemu::buildPreset("gate"));
    std::uint8_t record[krxDriveInfoSize];
    EXPECT_EQ(driveInfo(0, 9, record), krxControllerStatus(0xFFFE));
    EXPECT_EQ(le::get16(record, rec::kDrive), 9);
    // Bytes 0 to 3 hold the controller and drive numbers of the request. From byte 4 on the 0xAA
    // fill must still be there, which shows that a failed call writes no partial record.
    for (std::size_t i = 4; i < krxDriveInfoSize; ++i) EXPECT_EQ(record[i], 0xAA) << "byte " << i;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/krxlib-emulated-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    g_stateFile = std::string(dir) + "/state.json";
    // Before the first open: the seam reads it once per process.
    ::setenv("RQDX_DRIVER", g_stateFile.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    // Runs after the tests have finished with the state file; the test result is kept first, so
    // the exit code still reports it.
    std::filesystem::remove_all(dir);
    return result;
}
