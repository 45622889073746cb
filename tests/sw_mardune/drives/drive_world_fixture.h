// The drive screens on the emulated controller: the console's in-memory
// screen, a world installed behind the driver seam, its controllers read in
// full, and the world as the emulator holds it after a screen has worked.
#pragma once

#include <cstring>
#include <utility>

#include <rqdx/le_bytes.h>

#include <vemorlib/vemor.h>

#include "console_options.h"
#include "console_widget_fixture.h"
#include "emulated_driver.h"
#include "model/world.h"

class DriveWorldTest : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        ASSERT_TRUE(root_.Open(0));
        bNoPartitionCheck = 0;
        bAdminMode = 0;
    }
    void TearDown() override {
        bNoPartitionCheck = 0;
        bAdminMode = 0;
        ConsoleScreenTest::TearDown();
    }
    // Controller i of the installed world, read in full; the trace starts empty.
    CController& Controller(rqdxemu::World world, int i = 0) {
        emulated::Install(std::move(world));
        EXPECT_TRUE(root_.EnumInterfaces());
        EXPECT_TRUE(root_.GetInterfaces()[0].EnumMachines(nullptr));
        CMachine& m = root_.GetInterfaces()[0].GetMachines()[0];
        EXPECT_TRUE(m.ConnectAll());
        CController& c = m.GetControllers()[i];
        EXPECT_TRUE(c.Rescan()) << std::hex << c.GetError();
        emulated::TakeOpcodes();
        return c;
    }
    static CLogDrive& Log(CController& c, int number) { return c.GetLogDrives()[c.FindLogDrive(number)]; }
    static CArrayDrive& Array(CController& c, int number) { return c.GetArrayDrives()[c.FindArrayDrive(number)]; }
    static CMirrorDrive& Mirror(CController& c, int number) { return c.GetMirrorDrives()[c.FindMirrorDrive(number)]; }
    static rqdxemu::World Installed() {
        rqdxemu::World w;
        emulated::Change([&](rqdxemu::World& now) { w = now; });
        return w;
    }

    CRoot root_;
};

// A host drive's sectors in memory: block 0 holds a partition table, with
// one partition or empty.
class OneSector : public IHostDriveBlocks {
public:
    explicit OneSector(bool partition) {
        le::put16(sector_, PartitionLayout::kSignature, PartitionLayout::kSignatureValue);
        if (!partition) return;
        std::uint8_t* e = sector_ + PartitionLayout::kTable;
        e[PartitionLayout::kType] = 0x83;
        le::put32(e, PartitionLayout::kFirst, 63);
        le::put32(e, PartitionLayout::kCount, 20000);
    }
    krxStatus ReadSector(const CHostDrive&, std::uint32_t block, std::uint8_t* sector) override {
        std::memset(sector, 0, kSectorSize);
        if (block == 0) std::memcpy(sector, sector_, kSectorSize);
        return krxSuccess;
    }
    krxStatus WriteSector(const CHostDrive&, std::uint32_t, const std::uint8_t*) override { return krxSuccess; }

private:
    std::uint8_t sector_[kSectorSize] = {};
};

