// A controller with one SCSI channel of single-disk logical drives, built
// for each test, and the object model's controller over it with its drive
// lists filled the way the drive-list rescan fills them.
#pragma once

#include <vemorlib/controller.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulated_driver.h"
#include "model/world.h"
#include "presets/builders.h"

namespace arraytest {

inline constexpr std::uint64_t kDisk = rqdxemu::preset::k36GB;
inline constexpr std::uint64_t kSmallDisk = rqdxemu::preset::k18GB;

struct Firmware {
    const char* name;
    std::uint8_t major, minor;
};
inline constexpr Firmware kMinor18{"1.18", 1, 18};
inline constexpr Firmware kMinor32{"2.32", 2, 32};

// disks logical drives 0..disks-1 of kDisk each (the last smallDisks of kSmallDisk), each with its host drive.
rqdxemu::World MakeWorld(Firmware fw, int disks, int smallDisks = 0);
rqdxemu::Controller& Ctl(rqdxemu::World& w);
// An array over the members as the controller holds one that is ready.
rqdxemu::ArrayDrive& AddArray(rqdxemu::World& w, std::uint8_t level, const std::vector<std::uint16_t>& members);

class Test : public emulated::Test {
protected:
    void Install(rqdxemu::World world);
    // Reads the controller and fills its logical-drive, array and free-number lists.
    CController& Read();
    CController& Controller() { return *controller_; }
    // The object of array number in the controller's list.
    CArrayDrive& Array(std::uint16_t number);
    // A RAID-5 over drives 0, 1 and 2 of disks drives at firmware 2.32, changed by tweak, installed and read.
    CArrayDrive& Raid5(int disks = 3, const std::function<void(rqdxemu::ArrayDrive&)>& tweak = {});
    int LogIndex(std::uint16_t number) const;

    // The emulated world as it stands now, and changes to it.
    rqdxemu::World Now();
    void Change(const std::function<void(rqdxemu::World&)>& change);
    void Advance(std::int64_t seconds);
    // The opcodes of the commands served since the last call.
    std::vector<std::uint32_t> Opcodes();

private:
    std::unique_ptr<CController> controller_;
};

std::string Hex(std::uint32_t value);

}  // namespace arraytest
