// A rescan the controller refuses or that fails part way, and counts and
// geometry the controller gets wrong.
#include "presets/builders.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

// Each test starts from a successful rescan of two drives with a host drive each. The lists are
// therefore filled, and a test can tell lists that stayed from lists that were emptied.
class Faults : public Test {
protected:
    void SetUp() override {
        // The override hides the base version, so the base has to be called explicitly.
        Test::SetUp();
        rqdxemu::World w = MakeWorld();
        for (std::uint16_t n = 0; n < 2; ++n) {
            AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
            rqdxemu::preset::addHostDrive(w.controllers[0], n);
        }
        Install(w);
        ASSERT_TRUE(Open().Rescan()) << std::hex << C().GetError();
    }
    void Fault(std::uint32_t opcode) {
        // The fault goes into the world already installed, after the controller was opened. It
        // stays there until another world is installed, so several calls add up.
        Change([opcode](rqdxemu::World& w) { w.faults.push_back(CommandFault(opcode, 0xFFFE)); });
    }
    int Total() const {
        // Counts cannot be negative, so a total of 0 means that each of these lists is empty.
        const CController& c = *controller_;
        return c.GetLogDrives().Count() + c.GetHostDrives().Count() + c.GetPhysDrives().Count() +
               c.GetLogDriveBuilders().Count() + c.GetMirrorDrives().Count() + c.GetArrayDrives().Count() +
               c.GetEnclosures().Count();
    }
};

// 1.17 lies below the first supported range, 2.43 above the second.
TEST_F(Faults, UnsupportedLevelsAreRefusedAndTheListsStay) {
    struct Level {
        std::uint8_t major, minor;
    };
    for (const Level level : {Level{1, 17}, Level{2, 43}}) {
        SCOPED_TRACE(std::to_string(level.major) + "." + std::to_string(level.minor));
        Change([level](rqdxemu::World& w) {
            rqdxemu::Firmware& f = w.controllers[0].firmware;
            // The level is major * 256 + minor: 1.17 gives 273 and 2.43 gives 555. The version
            // holds the same pair in its upper two bytes, and its lower 16 bits are kept.
            f.level = static_cast<std::uint16_t>(level.major * 256 + level.minor);
            f.version = (static_cast<std::uint32_t>(level.major) << 24) | (static_cast<std::uint32_t>(level.minor) << 16) |
                        (f.version & 0xFFFF);
        });
        // The open controller has to read the changed firmware again; the assertion below makes
        // sure the new level arrived before the refusal is tested.
        C().Refresh();
        ASSERT_EQ(C().GetFirmwareLevel(), level.major * 256 + level.minor);
        const int before = Total();
        // Taking the opcodes here discards those of the refresh, so the check at the end sees only
        // what Rescan sent. It must be nothing: the level is refused before any command goes out.
        TakeOpcodes();
        EXPECT_FALSE(C().Rescan());
        EXPECT_EQ(C().GetError(), vemorErrLevelUnsupported);
        EXPECT_EQ(Total(), before);
        EXPECT_EQ(C().GetLogDrives().Count(), 2);
        EXPECT_TRUE(TakeOpcodes().empty());
    }
}

TEST_F(Faults, AFailingReadEmptiesEveryList) {
    for (std::uint32_t opcode : {0x01u, 0x02u, 0x07u, 0x10000034u}) {
        SCOPED_TRACE(opcode);
        // A fresh world in each round drops the fault of the previous one, so exactly one opcode
        // fails at a time.
        Install([] {
            rqdxemu::World w = MakeWorld();
            AddDiskDrive(w, 0, 0, 0);
            return w;
        }());
        ASSERT_TRUE(Open().Rescan());
        // Without this the later check for 0 would also pass on lists that had never been filled.
        ASSERT_GT(Total(), 0);
        Fault(opcode);
        EXPECT_FALSE(C().Rescan());
        // The low half is the 0xFFFE that Fault planted, handed through to the caller.
        EXPECT_EQ(C().GetError(), 0x0100FFFEu);
        EXPECT_EQ(Total(), 0);
    }
}

TEST_F(Faults, HostDriveListsThatNeverReadGiveNoHostDrives) {
    // Both ways of reading the host drives must fail, or the second could still fill the list. The
    // rescan as a whole succeeds all the same.
    Fault(0x10010001);
    Fault(0x10010002);
    TakeOpcodes();
    ASSERT_TRUE(C().Rescan()) << std::hex << C().GetError();
    EXPECT_EQ(C().GetHostDrives().Count(), 0);
    EXPECT_EQ(C().GetLogDrives().Count(), 2);
    int tries = 0;
    for (std::uint32_t op : TakeOpcodes()) tries += op == 0x10010001 ? 1 : 0;
    EXPECT_EQ(tries, 2 * 3);  // each drive: 100 entries, 100 again, then 50
    // 255 possible numbers less the logical drives 0 and 1.
    EXPECT_EQ(C().GetLogDriveBuilders().Count(), 253);
}

// The list's own geometry is used only when it names both heads and
// sectors per track; heads alone once divided by zero.
TEST_F(Faults, ListGeometryNeedsHeadsAndSectors) {
    struct Case {
        std::uint8_t heads, sectors;
        bool fromList;
    };
    const Case cases[] = {{16, 0, false}, {0, 32, false}, {0, 0, false}, {16, 32, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.heads) + "/" + std::to_string(k.sectors));
        // Only the two geometry bytes change between the rounds; the same controller is rescanned
        // each time.
        Change([k](rqdxemu::World& w) {
            w.controllers[0].hostListHeads = k.heads;
            w.controllers[0].hostListSectorsPerTrack = k.sectors;
        });
        ASSERT_TRUE(C().Rescan()) << std::hex << C().GetError();
        const CHostDrive& h = C().GetHostDrives()[Host(0)];
        // The expected cylinders are whole divisions by heads and then sectors, done only for the
        // row where neither is zero. With 16 and 32, a drive of 8000000 sectors would have 15625
        // cylinders.
        HostDriveGeometry want;
        if (k.fromList)
            want = {static_cast<std::uint32_t>(h.GetSectors() / k.heads / k.sectors), k.heads, k.sectors};
        else
            CController::CapacityToGeometry(h.GetSectors(), &want);
        EXPECT_EQ(h.GetGeometry().heads, want.heads);
        EXPECT_EQ(h.GetGeometry().sectorsPerTrack, want.sectorsPerTrack);
        EXPECT_EQ(h.GetGeometry().cylinders, want.cylinders);
    }
}

}  // namespace
}  // namespace rescantest
