// The per-controller wide flag that the controller information sets.
#include "command_probe.h"

#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

namespace ci = rqdx::controllerinfo;

// A successful answer that is all zero except for the capability level.
ScriptedAnswer infoWithLevel(std::uint8_t level) {
    ScriptedAnswer a;
    a.bytes.assign(ci::kSize, 0);
    a.bytes[ci::kCapabilityLevel] = level;
    return a;
}

// One step of a sequence. The flags persist between steps, so the expected values depend on the
// steps before and the order matters.
struct Step {
    const char* what;
    std::uint16_t controller;
    ScriptedAnswer answer;
    krxStatus status;  // what krxGetControllerInfo returns
    bool wide0, wide1;  // the flags of controllers 0 and 1 afterwards
};

// A level of 42 or more makes a controller wide, and 41 or less makes it narrow. Only a successful
// answer may change the flag: the refused and failed answers carry level 50 for controller 1,
// which must stay narrow all the same.
TEST(WideFlag, FollowsTheCapabilityLevelOfEachController) {
    const ScriptedAnswer refused{{}, 0xFFF0};
    const ScriptedAnswer refusedButWide{infoWithLevel(50).bytes, 0xFFF0};
    const ScriptedAnswer driverFails{infoWithLevel(50).bytes, 1, EIO};
    const Step steps[] = {
        {"a controller never asked is narrow", 0, infoWithLevel(30), 0, false, false},
        {"42 sets it", 0, infoWithLevel(42), 0, true, false},
        {"only for that controller", 1, infoWithLevel(41), 0, true, false},
        {"a refused command leaves it", 0, refused, 0x0100FFF0, true, false},
        {"even when the buffer looks wide", 1, refusedButWide, 0x0100FFF0, true, false},
        {"a failed driver call leaves it", 1, driverFails, 0x10000000 + EIO, true, false},
        {"41 clears it", 0, infoWithLevel(41), 0, false, false},
        {"255 is wide", 1, infoWithLevel(255), 0, false, true},
        {"0 is narrow", 1, infoWithLevel(0), 0, false, false},
    };
    CommandProbe probe;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Replaces the answer of the previous step, while the probe itself lives through the whole
        // sequence.
        probe.answers[0x28] = s.answer;
        std::uint8_t info[ci::kSize] = {};
        EXPECT_EQ(krxGetControllerInfo(s.controller, info), s.status);
        EXPECT_EQ(krxIsWideController(0), s.wide0);
        EXPECT_EQ(krxIsWideController(1), s.wide1);
    }
    // The highest 16-bit number, which no step has asked about, must read as narrow.
    EXPECT_FALSE(krxIsWideController(0xFFFF));
}

}  // namespace
