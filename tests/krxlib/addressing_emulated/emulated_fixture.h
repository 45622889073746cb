// One emulated world per test, behind the access library.
#pragma once

#include <gtest/gtest.h>

#include "model/world.h"

namespace addressing {

// Replaces the emulated world and opens the library on it for one test.
class EmulatedWorld : public ::testing::Test {
protected:
    void TearDown() override;
    void start(const rqdxemu::World& world);
    // The world as the emulator holds it now.
    static rqdxemu::World current();
};

}  // namespace addressing
