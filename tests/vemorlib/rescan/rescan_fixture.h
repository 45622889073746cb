// A world of the emulated controller installed behind the object model, and
// a controller object read from it whose lists the rescan fills.
#pragma once

#include <vemorlib/controller.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulated_driver.h"
#include "model/world.h"

namespace rescantest {

// A controller of firmware 2.<minor> with disks at targets 0 to 7 of
// channel A and 0 to 3 of channel B, and no drives.
rqdxemu::World MakeWorld(std::uint8_t minor = 32);
void AddDiskDrive(rqdxemu::World& w, std::uint16_t number, std::uint8_t channel, std::uint8_t target);

using emulated::Install;
using emulated::CommandFault;
using emulated::Change;
using emulated::TakeOpcodes;

class Test : public emulated::Test {
protected:
    // Reads controller `number` of the installed world (no rescan yet).
    CController& Open(int number = 0);
    CController& C() { return *controller_; }

    // Indexes by number or address, -1 for none.
    int Log(int number) const { return C().FindLogDrive(number); }
    int Mirror(int number) const { return C().FindMirrorDrive(number); }
    int Array(int number) const { return C().FindArrayDrive(number); }
    int Host(int number) const { return C().FindHostDrive(number); }
    int Phys(int channel, int id) const { return C().FindPhysDrive(channel, id, 0); }
    // The drive numbers behind a list of logical-drive indexes.
    std::vector<int> LogNumbers(const KRXArray<int>& indexes) const;
    std::vector<int> HostNumbers() const;
    std::vector<int> FreeNumbers() const;

    std::unique_ptr<CController> controller_;

private:
    const CController& C() const { return *controller_; }
};

}  // namespace rescantest
