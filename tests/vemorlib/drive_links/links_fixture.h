// The enclosures preset with single-disk logical drives on the disks that sit
// in enclosures, and a controller object that the rescan fills from it.
#pragma once

#include <vemorlib/controller.h>
#include <vemorlib/vemor.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "emulated_driver.h"
#include "model/world.h"

namespace links {

// Drives 0 to 2 on channel A, targets 0 to 2 (SAF-TE slots 0 to 2); drive 3 on A3 (in no slot);
// drives 4 to 7 on channel C, targets 0 to 3 (fault-bus shelf 0 holds C0 to C2, shelf 1 holds C3).
rqdxemu::World MakeWorld(std::uint8_t minor = 40);
rqdxemu::Controller& Ctl(rqdxemu::World& w);
void AddMirror(rqdxemu::World& w, const std::vector<std::uint16_t>& components);
// An array as the controller holds a ready one, with one host drive.
void AddArray(rqdxemu::World& w, std::uint8_t level, const std::vector<std::uint16_t>& members);
// A RAID-10 array 0 over the mirrors {0, 4} and {1, 7}: each mirror has a disk in a SAF-TE slot and
// one on the fault bus (shelf 0 and shelf 1).
rqdxemu::World Raid10World();
// A RAID-5 array 0 over drives 0 to 2 with its host drive, a mirror over 4 and 5; drives 3, 6 and 7
// are free.
rqdxemu::World ArrayAndMirrorWorld();

inline constexpr std::uint32_t kIllegalOperation = 0x0100FFFA;  // the controller's -6 as a status word

class Test : public emulated::Test {
public:
    // The index of logical drive number in the controller's list, -1 for none.
    int LogIndex(int number) const { return controller_->FindLogDrive(number); }

protected:
    // A controller object over controller 0, rescanned; the trace starts empty.
    CController& Open();
    CController& C() { return *controller_; }
    CArrayDrive& Array(int number);
    CMirrorDrive& Mirror(int number);

    // The emulated world as it stands now.
    rqdxemu::World Now();

private:
    std::unique_ptr<CController> controller_;
};

}  // namespace links
