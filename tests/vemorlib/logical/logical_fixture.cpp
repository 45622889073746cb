/*
 * Sets up an emulated controller and an object model that agrees with it, so that tests can run
 * drive operations and then inspect both sides. A test makes a world, adds drives to it and
 * installs it; Load then reads the installed world back and fills the model's lists from it. The
 * world sits in a store shared with the emulated driver, so Current and Change go through a
 * transaction on that store. Requests leave their mark in a trace, which both Take functions empty
 * as they read it.
 */
#include "logical_fixture.h"

#include "emulated_driver.h"

#include <algorithm>
#include <cstdlib>

#include "driver/trace.h"
#include "presets/builders.h"
#include "store/state_store.h"

namespace logical {

namespace {

// The state file the shared emulated driver named to the seam.
std::shared_ptr<rqdxemu::StateStore> Store() { return rqdxemu::storeFor(std::getenv("RQDX_DRIVER")); }

// The requests a drive change sends, without the reads around them.
constexpr std::uint32_t kConfigOpcodes[] = {0x03,       0x08,       0x09,       0x0E,       0x0F,       0x10,
                                            0x11,       0x1F,       0x60,       0x61,       0x63,       0x8000000F,
                                            0x10000010, 0x10010003, 0x1001000A, 0x10010004, 0x20000054};

}  // namespace

rqdxemu::World MakeWorld(std::uint8_t minor) {
    using namespace rqdxemu::preset;
    rqdxemu::Controller c = makeController("RX-LOGICAL", 0x00C0FFEE, {2, minor, 1, 0x10}, 64);
    setPciSlot(c, {1, 4, 0x0201, 0x6528, 11});
    addChannel(c, rqdxemu::kChannelScsi, 12);
    addChannel(c, rqdxemu::kChannelScsi, 12);
    // Disks go in by ascending target, so target 3 is also devices[3]; tests that reach into the
    // device list by position rely on this.
    for (std::uint8_t t = 0; t < 6; ++t)
        addDevice(c, 0, makeDisk(t, "KESTREL", "KS3607LW", kDisk, "A" + std::to_string(t)));
    for (std::uint8_t t = 0; t < 4; ++t)
        addDevice(c, 1, makeDisk(t, "TALLIS", "TL7300UW", kDisk, "B" + std::to_string(t)));
    rqdxemu::World w = worldOf({c});
    // A manual clock stands still until a test moves manualNow, which makes the progress of a
    // build repeatable.
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = 1000000;
    return w;
}

void AddDiskDrive(rqdxemu::World& w, std::uint16_t number, std::uint8_t channel, std::uint8_t target) {
    rqdxemu::preset::addDiskDrive(w.controllers[0], number, {channel, target, 0});
}

void AddMirror(rqdxemu::World& w, const std::vector<std::uint16_t>& components) {
    rqdxemu::preset::addMirror(w.controllers[0], components);
}

void Install(rqdxemu::World world) { emulated::Install(std::move(world)); }

// Returns a snapshot: requests sent afterwards do not show in it, so take a new one after each
// operation. The callback returns false because it alters nothing, where Change returns true.
rqdxemu::World Current() {
    rqdxemu::World copy;
    auto store = Store();
    EXPECT_EQ(store->transact([&](rqdxemu::World& w) {
        copy = w;
        return false;
    }),
              0);
    return copy;
}

void Change(const std::function<void(rqdxemu::World&)>& change) {
    auto store = Store();
    EXPECT_EQ(store->transact([&](rqdxemu::World& w) {
        change(w);
        return true;
    }),
              0);
}

std::vector<std::uint32_t> TakeOpcodes() {
    std::vector<std::uint32_t> out;
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace())
        if (e.ioctl == 0x4A00) out.push_back(e.opcode);
    // Entries of other ioctls are dropped here too, not just the ones returned.
    rqdxemu::clearMemoryTrace();
    return out;
}

// Requests outside kConfigOpcodes are thrown away along with the ones returned, so a TakeOpcodes
// call straight after this finds nothing.
std::vector<Request> TakeConfigRequests() {
    std::vector<Request> out;
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace())
        if (e.ioctl == 0x4A00 && std::count(std::begin(kConfigOpcodes), std::end(kConfigOpcodes), e.opcode))
            out.push_back({e.opcode, e.object});
    rqdxemu::clearMemoryTrace();
    return out;
}

void Test::SetUp() { ASSERT_TRUE(root_.Open(0)); }

// The lists are filled in a fixed order, because logical drives look up their disks with PhysIndex
// and mirrors look up their components with LogIndex. The controller is built anew each time, so
// references from an earlier Load, Log or M call must not be used after it.
CController& Test::Load(const std::vector<std::uint16_t>& freeNumbers) {
    const rqdxemu::World w = Current();
    const rqdxemu::Controller& wc = w.controllers[0];
    controller_ = std::make_unique<CController>(0, 0, HostInfoBlock());
    CController& c = *controller_;
    EXPECT_EQ(c.GetError(), 0u);

    // Flattens the channels into one list. With the 6 and 4 disks of MakeWorld, the first disk of
    // channel 1 lands at position 6.
    std::vector<std::pair<int, int>> places;  // channel, list position
    for (std::size_t ch = 0; ch < wc.channels.size(); ++ch)
        for (std::size_t t = 0; t < wc.channels[ch].devices.size(); ++t) places.emplace_back(ch, t);
    c.GetPhysDrives().SetSize(static_cast<int>(places.size()));
    for (std::size_t i = 0; i < places.size(); ++i)
        c.GetPhysDrives()[static_cast<int>(i)] = CPhysDrive(0, places[i].first, places[i].second, 0, &c, 1);

    c.GetLogDrives().SetSize(static_cast<int>(wc.logicalDrives.size()));
    for (std::size_t i = 0; i < wc.logicalDrives.size(); ++i) {
        const rqdxemu::LogicalDrive& ld = wc.logicalDrives[i];
        CLogDrive& obj = c.GetLogDrives()[static_cast<int>(i)];
        obj = CLogDrive(0, ld.number, 0, 0, 0, &c, 1);
        for (const rqdxemu::DeviceRef& ref : ld.members) {
            const int p = PhysIndex(ref.channel, ref.target);
            KRXArray<int>& disks = obj.GetDisks();
            disks.SetSize(disks.Count() + 1);
            disks[disks.Count() - 1] = p;
        }
    }
    c.GetMirrorDrives().SetSize(static_cast<int>(wc.mirrorDrives.size()));
    for (std::size_t i = 0; i < wc.mirrorDrives.size(); ++i) {
        const rqdxemu::MirrorDrive& m = wc.mirrorDrives[i];
        // A component without a logical drive is missing whatever the state. During a copy the
        // component that shares the mirror's number is the source and counts as ready, the others
        // as building: {0, 1, 9} in build without a drive 9 gives one of each.
        std::uint32_t ready = 0, building = 0, missing = 0;
        const bool copying = m.state == rqdxemu::MirrorState::build || m.state == rqdxemu::MirrorState::rebuild;
        for (std::uint16_t n : m.components) {
            if (LogIndex(n) < 0)
                ++missing;
            else if (copying && n != m.number)
                ++building;
            else
                ++ready;
        }
        CMirrorDrive& obj = c.GetMirrorDrives()[static_cast<int>(i)];
        obj = CMirrorDrive(0, m.number, ready, building, missing, &c);
        for (std::uint16_t n : m.components) {
            const int li = LogIndex(n);
            // A missing component was counted above but has no list position to store.
            if (li < 0) continue;
            KRXArray<int>& members = obj.GetMembers();
            members.SetSize(members.Count() + 1);
            members[members.Count() - 1] = li;
            c.GetLogDrives()[li].SetMirrorIndex(static_cast<int>(i));
        }
    }
    std::vector<std::uint16_t> free = freeNumbers;
    // Numbers used by a logical drive or a host drive are skipped. With 0 to 3 taken in both
    // lists, the builders get 4 to 254.
    if (free.empty())
        for (std::uint16_t n = 0; n < 255; ++n)
            if (!rqdxemu::findLogicalDrive(wc, n) &&
                std::none_of(wc.hostDrives.begin(), wc.hostDrives.end(),
                             [n](const rqdxemu::HostDrive& h) { return h.number == n; }))
                free.push_back(n);
    c.GetLogDriveBuilders().SetSize(static_cast<int>(free.size()));
    for (std::size_t i = 0; i < free.size(); ++i)
        c.GetLogDriveBuilders()[static_cast<int>(i)] = CLogDriveBuilder(0, free[i], &c);
    // Drops what loading itself sent, so a test's next Take call starts with its own requests.
    TakeOpcodes();
    return c;
}

// Gives a list position, or -1 for an unknown number. Log uses the result as an index unchecked,
// so it may be called only for a drive that exists.
int Test::LogIndex(std::uint16_t number) const {
    const KRXArray<CLogDrive>& lds = controller_->GetLogDrives();
    for (int i = 0; i < lds.Count(); ++i)
        if (lds[i].GetNumber() == number) return i;
    return -1;
}

// Compares the target the object reports, since Load constructed it from a list position.
int Test::PhysIndex(int channel, int targetId) const {
    const KRXArray<CPhysDrive>& pds = controller_->GetPhysDrives();
    for (int i = 0; i < pds.Count(); ++i)
        if (pds[i].GetChannelIndex() == channel && pds[i].GetTargetId() == targetId) return i;
    return -1;
}

int Test::MirrorIndex(std::uint16_t number) const {
    const KRXArray<CMirrorDrive>& ms = controller_->GetMirrorDrives();
    for (int i = 0; i < ms.Count(); ++i)
        if (ms[i].GetNumber() == number) return i;
    return -1;
}

}  // namespace logical
