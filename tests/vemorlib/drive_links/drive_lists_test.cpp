// Changes that ask for it leave the controller's drive lists as the
// controller now holds them; a member inside a mirror identifies through the
// mirror; the drive form of pool access asks without switching.
#include <vemorlib/array_drive.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include <algorithm>

#include "links_fixture.h"

namespace links {
namespace {

class DriveLists : public Test {};

TEST_F(DriveLists, ARaid10ArrayIdentifiesEveryComponentOfItsMirrors) {
    emulated::Install(Raid10World());
    Open();
    ASSERT_TRUE(Array(0).Identify()) << std::hex << Array(0).GetError();
    const std::vector<std::uint32_t> ops = emulated::TakeOpcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x20000054u), 4) << "one request per component logical drive";
}

TEST_F(DriveLists, APlainArrayIdentifiesItsMembers) {
    rqdxemu::World w = MakeWorld();
    AddArray(w, 5, {0, 1, 2});
    emulated::Install(w);
    Open();
    ASSERT_TRUE(Array(0).Identify());
    const std::vector<std::uint32_t> ops = emulated::TakeOpcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x20000054u), 3);
}

// Each change names the drive-list update it asks for; afterwards the lists show the new state.
TEST_F(DriveLists, ChangesThatAskForAnUpdateRebuildTheLists) {
    struct Case {
        const char* name;
        std::function<bool(CArrayDrive&, Test&)> change;
        std::function<void(CController&)> check;
    };
    const Case cases[] = {
        {"remove", [](CArrayDrive& a, Test&) { return a.Remove(false, true); },
         [](CController& c) {
             EXPECT_EQ(c.GetArrayDrives().Count(), 0);
             EXPECT_GE(c.FindHostDrive(1), 0) << "each member carries its own host drive again";
         }},
        {"pool hot fix",
         [](CArrayDrive& a, Test& t) {
             a.AddComponent(t.LogIndex(3));
             return a.AddHotFix(true, true);
         },
         [](CController& c) {
             const int i = c.FindLogDrive(3);
             ASSERT_GE(i, 0);
             EXPECT_TRUE(c.GetLogDrives()[i].IsPoolHotFix());
         }},
        {"replace",
         [](CArrayDrive& a, Test& t) { return a.ReplaceLogDrive(2, t.LogIndex(3), true); },
         [](CController& c) {
             const CArrayDrive& a = c.GetArrayDrives()[c.FindArrayDrive(0)];
             EXPECT_STREQ(a.GetInfo().stateText, "rebuild");
             EXPECT_EQ(c.GetLogDrives()[c.GetArrayDrives()[c.FindArrayDrive(0)].GetMembers()[2]].GetNumber(), 3);
         }},
    };
    for (const Case& k : cases) {
        rqdxemu::World w = MakeWorld();
        AddArray(w, 5, {0, 1, 2});
        emulated::Install(w);
        Open();
        ASSERT_TRUE(k.change(Array(0), *this)) << k.name << " " << std::hex << C().GetError();
        const std::vector<std::uint32_t> ops = emulated::TakeOpcodes();
        EXPECT_NE(std::find(ops.begin(), ops.end(), 0x01u), ops.end()) << k.name << ": the drive count is read again";
        k.check(C());
    }
}

// The update rebuilds the list the array lives in: a failing one is told by the controller's word.
TEST_F(DriveLists, AFailedUpdateIsTheControllersWord) {
    rqdxemu::World w = MakeWorld();
    AddArray(w, 5, {0, 1, 2});
    emulated::Install(w);
    Open();
    emulated::Change([](rqdxemu::World& x) { x.faults.push_back(emulated::CommandFault(0x01, 0xFFFE)); });
    EXPECT_FALSE(Array(0).Remove(false, true));
    EXPECT_EQ(C().GetError(), 0x0100FFFEu);
    EXPECT_TRUE(Now().controllers[0].arrayDrives.empty()) << "the removal itself was made";
}

TEST_F(DriveLists, TheDriveFormOfPoolAccessAsksWithoutSwitching) {
    rqdxemu::World w = MakeWorld();
    AddMirror(w, {0, 4});
    Ctl(w).mirrorDrives[0].poolAccess = true;
    emulated::Install(w);
    Open();
    CMirrorDrive& m = Mirror(0);
    ASSERT_TRUE(m.Refresh());
    EXPECT_EQ(emulated::TakeOpcodes(), (std::vector<std::uint32_t>{0x63})) << "no fall-back to the array form";
    EXPECT_EQ(m.GetPoolAccess(), 1u);
    EXPECT_TRUE(Now().controllers[0].mirrorDrives[0].poolAccess) << "asking does not switch it off";

    ASSERT_TRUE(m.SetHotFixPoolAccess(false));
    EXPECT_FALSE(Now().controllers[0].mirrorDrives[0].poolAccess);
    EXPECT_EQ(m.GetPoolAccess(), 0u);
    // A drive that is no mirror has no such access.
    std::uint8_t word[4];
    le::put32(word, 0, 0xFFFFFFFF);
    EXPECT_EQ(krxGetDrivePoolAccess(0, 5, word), 0x0100FFFEu);
}

}  // namespace
}  // namespace links
