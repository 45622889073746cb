// What a rebuild carries over from the previous objects: statistics
// samples and progress values of the device or drive found again, nothing
// for a new one.
#include <vemorlib/array_drive.h>

#include "presets/builders.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

// Sets values on the objects of one scan, scans again and checks what the rebuilt objects hold.
// The fixture installs a controller with three disk drives, a RAID-5 over them and a host drive,
// and runs the first Rescan, so each test starts with objects to carry over from. Tests look
// objects up again by address or number after the second Rescan, since the lists are rebuilt.
class CarryOver : public Test {
protected:
    void SetUp() override {
        Test::SetUp();
        rqdxemu::World w = MakeWorld();
        for (std::uint16_t n = 0; n < 3; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
        rqdxemu::preset::addArray(w.controllers[0], 5, {0, 1, 2});
        rqdxemu::preset::addHostDrive(w.controllers[0], 0);
        Install(w);
        ASSERT_TRUE(Open().Rescan()) << std::hex << C().GetError();
    }
};

// Gives each word its own value that is never zero, so a swapped or lost word shows: sample 0,
// word 3 is 0x1003 and sample 1, word 0 is 0x2000.
std::uint32_t Word(int sample, int word) { return 0x1000u * static_cast<std::uint32_t>(sample + 1) + static_cast<std::uint32_t>(word); }

TEST_F(CarryOver, ARefoundDeviceKeepsItsSamplesAndANewOneStartsFromZero) {
    CPhysDrive& disk = C().GetPhysDrives()[Phys(0, 4)];
    for (int s = 0; s < CPhysDrive::kSamples; ++s) {
        std::uint32_t sample[CPhysDrive::kSampleWords];
        for (std::size_t w = 0; w < CPhysDrive::kSampleWords; ++w) sample[w] = Word(s, static_cast<int>(w));
        disk.SetSample(s, sample);
    }
    // A new disk arrives on channel B.
    Change([](rqdxemu::World& w) {
        rqdxemu::preset::addDevice(w.controllers[0], 1, rqdxemu::preset::makeDisk(6, "TALLIS", "TL7300UW", 8000000, "B6"));
    });
    ASSERT_TRUE(C().Rescan()) << std::hex << C().GetError();
    // Stops before a negative index is used if the new disk was not found.
    ASSERT_GE(Phys(1, 6), 0);
    // Looked up anew: the reference taken before the rescan belongs to the old list, and the new
    // disk may have shifted the indexes.
    const CPhysDrive& again = C().GetPhysDrives()[Phys(0, 4)];
    const CPhysDrive& fresh = C().GetPhysDrives()[Phys(1, 6)];
    for (int s = 0; s < CPhysDrive::kSamples; ++s)
        for (std::size_t w = 0; w < CPhysDrive::kSampleWords; ++w) {
            EXPECT_EQ(again.GetSample(s)[w], Word(s, static_cast<int>(w)));
            EXPECT_EQ(fresh.GetSample(s)[w], 0u);
        }
    EXPECT_EQ(fresh.GetProgress(), CPhysDrive::kProgressNever);
}

TEST_F(CarryOver, ADeviceProgressGoesOnFromTheOldValue) {
    C().GetPhysDrives()[Phys(0, 4)].SetProgress(40);
    ASSERT_TRUE(C().Rescan());
    // The disk runs no check: a value that was under way turns into the
    // outcome the device reports, never back into "never started".
    EXPECT_NE(C().GetPhysDrives()[Phys(0, 4)].GetProgress(), CPhysDrive::kProgressNever);
    // The neighbour had no progress set and stays at "never", so the change above comes from the
    // carried value and not from the rescan itself.
    EXPECT_EQ(C().GetPhysDrives()[Phys(0, 5)].GetProgress(), CPhysDrive::kProgressNever);
}

TEST_F(CarryOver, DrivesKeepSamplesAndTheArrayItsParityProgress) {
    LogDriveSample logSample{};
    HostDriveSample hostSample{};
    for (std::size_t w = 0; w < logSample.size(); ++w) logSample[w] = Word(0, static_cast<int>(w));
    // Host samples use the 0x2000 range and logical drive samples the 0x1000 range, so one carried
    // into the other would be noticed.
    for (std::size_t w = 0; w < hostSample.size(); ++w) hostSample[w] = Word(1, static_cast<int>(w));
    for (int s = 0; s < CLogDrive::kSamples; ++s) C().GetLogDrives()[Log(1)].SetSample(s, logSample);
    C().GetHostDrives()[Host(0)].SetSample(0, hostSample);
    C().GetHostDrives()[Host(0)].SetSample(1, hostSample);
    C().GetArrayDrives()[Array(0)].SetParityProgress(CArrayDrive::kParityStopped);

    ASSERT_TRUE(C().Rescan());
    for (int s = 0; s < CLogDrive::kSamples; ++s) EXPECT_EQ(C().GetLogDrives()[Log(1)].GetSample(s), logSample);
    // Drive 2 was given no samples; zeros here show that drive 1's values were matched to their
    // own drive and not spread.
    EXPECT_EQ(C().GetLogDrives()[Log(2)].GetSample(0), LogDriveSample{});
    EXPECT_EQ(C().GetHostDrives()[Host(0)].GetSample(0), hostSample);
    EXPECT_EQ(C().GetHostDrives()[Host(0)].GetSample(1), hostSample);
    EXPECT_EQ(C().GetArrayDrives()[Array(0)].GetParityProgress(), CArrayDrive::kParityStopped);
}

}  // namespace
}  // namespace rescantest
