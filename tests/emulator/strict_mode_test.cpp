// The emulated controller's strict maintenance mode: a drive change is
// refused while no maintenance lock at all is held, and passes under any
// lock, also one that names another drive; names and pool-access switches
// are no drive changes.
#include <cstring>

#include "presets/builders.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

using namespace preset;

constexpr std::uint16_t kOk = 1, kIllegal = 0xFFFA;

// Drives 0 to 5 on one disk each: an array RAID-5 over 0 to 2, a mirror over 3 and 4, drive 5 free.
World StrictWorld(bool strict, std::uint8_t minor) {
    Controller c = makeController("RX-ST", 0x00E00002, {2, minor, 0, 0x100}, 128);
    addChannel(c, kChannelScsi, 10, 16);
    for (std::uint8_t t = 0; t < 6; ++t) {
        addDevice(c, 0, makeDisk(t, "MERIDIAN", "MS3600", k36GB, "ST" + std::to_string(t)));
        addDiskDrive(c, t, {0, t, 0});
    }
    addArray(c, 5, {0, 1, 2});
    addMirror(c, {3, 4});
    c.locks.strict = strict;
    return worldOf({c});
}

struct Change {
    const char* name;
    std::uint32_t opcode;
    std::uint32_t object;
    std::vector<std::uint8_t> data;
    bool driveChange;  // refused in strict mode while no lock is held
};

std::vector<std::uint8_t> Name(std::size_t size, const char* text) {
    std::vector<std::uint8_t> name(size, 0);
    std::memcpy(name.data(), text, std::strlen(text));
    return name;
}

const Change kChanges[] = {
    {"array name", 0x10000013, 0, Name(16, "ARRAY"), false},
    {"logical drive name", 0x8000000F, 5, Name(8, "SPARE"), false},
    {"mirror name", 0x08, 3, Name(8, "COPIES"), false},
    {"array pool access on", 0x1000000A, 0, {1, 0, 0, 0}, false},
    {"mirror pool access on", 0x63, 3, {1, 0, 0, 0}, false},
    {"delete a logical drive", 0x0F, 5, {}, true},
    {"reset the logical drives", 0x0B, 0xFFFF, {0}, true},
    {"pool hot fix", 0x60, 0xFFFF, {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, true},
};

// How the maintenance lock stands when the change is asked.
enum class Held { nothing, otherDrive, allDrives, controller };

class StrictMode : public EmulatorTest {
protected:
    CommandResult ask(const Device& d, const Change& k) {
        std::vector<std::uint8_t> data = k.data;
        return command(d, 0, k.opcode, k.object, data.empty() ? nullptr : data.data(),
                       static_cast<std::uint16_t>(data.size()));
    }
    void hold(const Device& d, Held held) {
        std::uint8_t word[4] = {};
        switch (held) {
        case Held::nothing: return;
        case Held::otherDrive: le::put32(word, 0, 30); break;
        case Held::allDrives: le::put32(word, 0, 0xFFFFFFFF); break;
        case Held::controller: ASSERT_EQ(command(d, 0, 0x0C, 0xFFFF, nullptr, 0).status, kOk); return;
        }
        ASSERT_EQ(command(d, 0, 0x72, 0xFFFF, word, sizeof word).status, kOk);
    }
};

TEST_F(StrictMode, ADriveChangeIsRefusedOnlyWhileNoLockIsHeld) {
    const struct {
        bool strict;
        std::uint8_t minor;
        Held held;
        bool driveChangesPass;
    } rows[] = {
        {true, 32, Held::nothing, false},   {true, 32, Held::otherDrive, true}, {true, 32, Held::allDrives, true},
        {true, 22, Held::controller, true}, {false, 32, Held::nothing, true},
    };
    for (const auto& r : rows) {
        for (const Change& k : kChanges) {
            SCOPED_TRACE(std::string(k.name) + (r.strict ? " strict" : "") + " held " +
                         std::to_string(static_cast<int>(r.held)));
            setWorld(StrictWorld(r.strict, r.minor));
            Device d(state_);
            hold(d, r.held);
            const World before = world();
            const std::uint16_t expected = !k.driveChange || r.driveChangesPass ? kOk : kIllegal;
            EXPECT_EQ(ask(d, k).status, expected);
            if (expected == kIllegal) {
                EXPECT_EQ(world().generation, before.generation) << "nothing changed";
            }
        }
    }
}

}  // namespace
}  // namespace rqdxemu::test
