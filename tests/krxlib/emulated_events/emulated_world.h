// The emulated world behind this program's state file, for tests that set
// it up or look into it directly.
#pragma once

#include <gtest/gtest.h>

#include "model/world.h"

namespace emulated {

// Replaces the emulated world.
void install(rqdxemu::World world);
// The world as the emulator holds it now.
rqdxemu::World current();

// Opens the library on the emulated controller for one test.
class Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace emulated
