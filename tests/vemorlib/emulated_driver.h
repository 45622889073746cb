// The emulated controller behind the object model, for each test
// executable that links this: one state file, named to the driver seam
// before the first request (the seam picks its driver once per process),
// and the world each test puts into it.
#pragma once

#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/world.h"

namespace emulated {

// Replaces the emulated world, with its request trace on.
void Install(rqdxemu::World world);
// Changes the installed world in place.
void Change(const std::function<void(rqdxemu::World&)>& change);
// The named preset's world; fails the test for an unknown name.
rqdxemu::World Preset(const char* name);
// A fault on one controller command, every time or only the first time.
rqdxemu::Fault CommandFault(std::uint32_t opcode, std::uint16_t status, bool once = false);
// A failing ioctl.
rqdxemu::Fault IoctlFault(std::uint32_t ioctl, int error);

// The requests the emulated driver served since the last call, one trace
// line each.
std::vector<std::string> TakeTrace();
// The controller commands (ioctl 0x4A00) among them, by opcode.
std::vector<std::uint32_t> TakeOpcodes();

// Opens the root for each test, as the console does, and closes it after.
class Test : public ::testing::Test {
protected:
    void SetUp() override;
    // The local machine, scanned with every controller kept.
    CMachine& Scan();

    CRoot root_;
};

}  // namespace emulated
