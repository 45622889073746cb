// The controller scan and the battery page against the emulated controller.
// The seam picks its driver once per process: this executable points it at a
// state file of its own before the first request, and every test puts the
// world it needs into that file.
#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/battery_info.h>
#include <vemorlib/vemor.h>

#include "emulated_driver.h"
#include "presets/presets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using emulated::Install;

class EmulatedScan : public ::testing::Test {
protected:
    // Opens the root and reaches the local machine, as the console does.
    CMachine& Open() {
        EXPECT_TRUE(root_.Open(0));
        EXPECT_TRUE(root_.EnumInterfaces());
        EXPECT_TRUE(root_.GetInterfaces()[0].EnumMachines(nullptr));
        return root_.GetInterfaces()[0].GetMachines()[0];
    }
    // The numbers stay in the order of the machine's list, so a comparison checks the scan order
    // as well as which controllers were kept.
    static std::vector<int> Numbers(const CMachine& m) {
        std::vector<int> out;
        for (const CController& c : m.GetControllers()) out.push_back(c.GetNumber());
        return out;
    }

    // Open hands out a reference into this object's interfaces, so the root has to live as long as
    // the test uses the machine.
    CRoot root_;
};

TEST_F(EmulatedScan, PresetsGiveOneObjectPerController) {
    struct Case {
        const char* preset;
        std::vector<int> numbers;
    };
    const Case cases[] = {{"empty", {}}, {"single", {0}}, {"default", {0, 1}}};
    // One machine serves all the cases, so each ConnectAll has to replace the list of the scan
    // before. A scan that appended would give {0, 0, 1} for "default" instead of {0, 1}.
    CMachine& m = Open();
    for (const Case& c : cases) {
        const rqdxemu::World world = rqdxemu::buildPreset(c.preset);
        Install(world);
        ASSERT_TRUE(m.ConnectAll()) << c.preset << ": 0x" << std::hex << m.GetError();
        EXPECT_EQ(Numbers(m), c.numbers) << c.preset;
        for (const CController& controller : m.GetControllers()) {
            // A controller's number is its index in the world's list, which pairs each scanned
            // object with the data it was emulated from.
            const auto& source = world.controllers[static_cast<std::size_t>(controller.GetNumber())];
            EXPECT_EQ(controller.GetError(), 0u) << c.preset;
            EXPECT_EQ(controller.GetFirmwareLevel(), source.firmware.level) << c.preset;
            EXPECT_EQ(controller.GetFirmwareVersion(), source.firmware.version) << c.preset;
            EXPECT_EQ(controller.GetDriverVersion(), world.driver.version) << c.preset;
        }
        char os[HostInfoLayout::kOsNameSize + 1];
        m.GetHostInfo().GetOsName(os);
        EXPECT_STREQ(os, "SCO OpenServer") << c.preset;
    }
}

TEST_F(EmulatedScan, AnUnsupportedFirmwareLevelIsKeptOnlyByConnectAll) {
    rqdxemu::World world = rqdxemu::buildPreset("default");
    ASSERT_GE(world.controllers.size(), 2u);
    // The level holds the major number in the high byte and the minor in the low one: 0x02 and
    // 0x2B (43) make 2.43.
    world.controllers[1].firmware.level = 0x022B;  // 2.43, beyond the supported range
    Install(world);
    CMachine& m = Open();
    // Connect still succeeds because controller 0 is supported; it only leaves controller 1 out.
    // ConnectAll keeps both and records the reason in controller 1's own error word, while the
    // machine's error stays 0.
    ASSERT_TRUE(m.Connect());
    EXPECT_EQ(Numbers(m), (std::vector<int>{0}));
    ASSERT_TRUE(m.ConnectAll());
    ASSERT_EQ(Numbers(m), (std::vector<int>{0, 1}));
    EXPECT_EQ(m.GetControllers()[1].GetError(), vemorErrFirmwareVersion);
    EXPECT_EQ(m.GetError(), 0u);

    world.controllers.resize(1);
    world.controllers[0].firmware.level = 0x0111;  // 1.17, below it
    Install(world);
    // With no supported controller left, Connect fails as a whole, and the list must be empty
    // rather than still hold the {0, 1} of the previous scan.
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(m.GetError(), vemorErrFirmwareVersion);
    EXPECT_TRUE(m.GetControllers().Count() == 0);
    ASSERT_TRUE(m.ConnectAll());
    EXPECT_EQ(Numbers(m), (std::vector<int>{0}));
}

// ---- the battery page as the emulated controller answers it --------------

struct Page {
    krxStatus status = 0;
    std::uint8_t bytes[rqdx::batteryinfo::kSize] = {};
    std::string Text(std::size_t at, std::size_t size) const {
        return std::string(reinterpret_cast<const char*>(bytes) + at, le::textLength(bytes, at, size));
    }
};

// Asks controller 0 through the library, past the object model, and returns the status unchecked
// so that a test can also expect a refusal.
Page ReadPage() {
    Page p;
    p.status = krxGetBbuInfo(0, p.bytes);
    return p;
}

class EmulatedBattery : public EmulatedScan {
protected:
    // Only prepares the world in memory; each test edits it and then calls Install. Open comes
    // last because the base fixture does not open the root by itself.
    void SetUp() override {
        world_ = rqdxemu::buildPreset("single");
        ASSERT_FALSE(world_.controllers.empty());
        world_.controllers[0].serialNumber = 0x1234ABCD;
        // The values are positional, so they must follow the field order of Battery. Of them 96,
        // 8150, 31 and 1800 come back in the page test as charge in per cent, voltage, temperature
        // and capacity.
        world_.controllers[0].battery =
            rqdxemu::Battery{true, true, "1.04", "VOLTARIS", 96, 8150, 31, 1800, 12, false};
        Open();
    }
    // Refers into world_, so an edit reaches the emulated controller only with the next Install.
    rqdxemu::Battery& Unit() { return world_.controllers[0].battery; }

    rqdxemu::World world_;
};

TEST_F(EmulatedBattery, ThePageFollowsTheUnitsState) {
    namespace b = rqdx::batteryinfo;
    Install(world_);
    const Page p = ReadPage();
    ASSERT_EQ(p.status, 0u);
    EXPECT_EQ(le::get8(p.bytes, b::kIdByte1), 'V');
    EXPECT_EQ(le::get8(p.bytes, b::kIdByte2), 'O');
    EXPECT_EQ(le::get8(p.bytes, b::kIdByte3), 'L');
    EXPECT_EQ(le::get16(p.bytes, b::kIdWord), 0x0104);
    EXPECT_EQ(le::get32(p.bytes, b::kIdSerial), 0x1234ABCDu);
    EXPECT_EQ(le::get32(p.bytes, b::kDevice1Low), 0x1234ABCDu);
    EXPECT_EQ(static_cast<std::int16_t>(le::get16(p.bytes, b::kVoltage)), 8150);
    EXPECT_EQ(static_cast<std::int16_t>(le::get16(p.bytes, b::kTemperature)), 31);
    EXPECT_EQ(static_cast<std::int16_t>(le::get16(p.bytes, b::kChargeLevel)), 1728);  // 96 % of 1800
    EXPECT_EQ(le::get16(p.bytes, b::kCapacity), 1800);
    EXPECT_EQ(p.Text(b::kStatusText, b::kStatusTextSize), "Ready");
    EXPECT_EQ(p.Text(b::kFaultText, b::kFaultTextSize), "No fault");

    struct Case {
        const char* what;
        void (*change)(rqdxemu::Battery&);
        const char* status;
        const char* fault;
    };
    // Each row moves one field away from the unit above, for example the temperature from 31 to 65
    // or the charge from 96 to 4. Status and fault are separate texts: a hot or nearly empty unit
    // still reads "Ready".
    const Case cases[] = {
        {"charging", [](rqdxemu::Battery& u) { u.charging = true; }, "Charging", "No fault"},
        {"full", [](rqdxemu::Battery& u) { u.chargePercent = 100; }, "Fully charged", "No fault"},
        {"hot", [](rqdxemu::Battery& u) { u.temperature = 65; }, "Ready", "Over temperature"},
        {"empty", [](rqdxemu::Battery& u) { u.chargePercent = 4; }, "Ready", "Low charge"},
    };
    for (const Case& c : cases) {
        // A fresh copy per row keeps the changes from adding up; otherwise the "hot" row would
        // still be charging from the first one.
        rqdxemu::World changed = world_;
        c.change(changed.controllers[0].battery);
        Install(changed);
        const Page q = ReadPage();
        ASSERT_EQ(q.status, 0u) << c.what;
        EXPECT_EQ(q.Text(b::kStatusText, b::kStatusTextSize), c.status) << c.what;
        EXPECT_EQ(q.Text(b::kFaultText, b::kFaultTextSize), c.fault) << c.what;
    }
}

// Tries a missing unit on a controller that supports one, then a controller without support. Only
// the class of the status is compared, so the two refusals may differ in their detail.
TEST_F(EmulatedBattery, AControllerWithoutAUnitRefusesThePage) {
    Unit().present = false;
    Install(world_);
    EXPECT_EQ(krxStatusClass(ReadPage().status), krxStatusController);
    Unit().supported = false;
    Install(world_);
    EXPECT_EQ(krxStatusClass(ReadPage().status), krxStatusController);
}

}  // namespace
