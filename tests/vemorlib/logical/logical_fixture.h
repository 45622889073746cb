// A controller of the emulated world behind the object model, with its
// object lists filled from what the world holds (as the rescan would fill
// them): the physical devices of every channel, the logical drives with
// their disks, the mirror drives with their components, and one builder per
// free number (or the numbers a test names).
#pragma once

#include <vemorlib/controller.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/world.h"

namespace logical {

// Capacities of the test disks, in sectors.
inline constexpr std::uint64_t kDisk = 8000000;
inline constexpr std::uint64_t kSmallDisk = 7999000;

// A controller with firmware 2.<minor>: channel A (index 0) with disks at
// targets 0 to 5, channel B (index 1) with disks at targets 0 to 3; no drives.
rqdxemu::World MakeWorld(std::uint8_t minor = 32);
// A logical drive of one disk, owning it.
void AddDiskDrive(rqdxemu::World& w, std::uint16_t number, std::uint8_t channel, std::uint8_t target);
void AddMirror(rqdxemu::World& w, const std::vector<std::uint16_t>& components);

void Install(rqdxemu::World world);
rqdxemu::World Current();
// Changes the installed world in place (the clock, a failed disk).
void Change(const std::function<void(rqdxemu::World&)>& change);
// The controller commands (ioctl 0x4A00) served since the last call, by opcode.
std::vector<std::uint32_t> TakeOpcodes();
// Those of them that change the drive configuration, in order, with their objects.
struct Request {
    std::uint32_t opcode;
    std::uint32_t object;
    bool operator==(const Request&) const = default;
};
std::vector<Request> TakeConfigRequests();

class Test : public ::testing::Test {
protected:
    void SetUp() override;
    // Reads controller 0 and fills its lists from the installed world;
    // freeNumbers replaces the builders' numbers when not empty.
    CController& Load(const std::vector<std::uint16_t>& freeNumbers = {});
    int LogIndex(std::uint16_t number) const;
    int PhysIndex(int channel, int targetId) const;
    int MirrorIndex(std::uint16_t number) const;
    CLogDrive& Log(std::uint16_t number) { return controller_->GetLogDrives()[LogIndex(number)]; }

    CRoot root_;
    std::unique_ptr<CController> controller_;
};

}  // namespace logical
