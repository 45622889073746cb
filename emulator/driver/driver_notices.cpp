// What the host's driver is told and only keeps: the hot-plug identifier
// lists (ioctl 0x4A06) and the configuration-mode announcements (0x4A0D).
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <algorithm>
#include <cerrno>

#include "driver/requests.h"

namespace rqdxemu {

namespace {

namespace hp = rqdx::hotplug;
namespace cm = rqdx::configmode;

constexpr std::uint8_t kOff = 0;
constexpr std::uint8_t kOn = 1;
// The recent list keeps this many announcements; the 33rd pushes out the oldest, while the
// announcements counter goes on.
constexpr std::size_t kRecentAnnouncements = 32;

// Keeps the vector free of duplicates: switching on a present identifier or switching off an
// absent one changes nothing.
void setMember(std::vector<std::uint16_t>& set, std::uint16_t id, bool on) {
    auto it = std::find(set.begin(), set.end(), id);
    if (on && it == set.end()) set.push_back(id);
    if (!on && it != set.end()) set.erase(it);
}

}  // namespace

void describeHotPlug(const void* arg, TraceEntry& t) {
    t.controller = le::get16(arg, hp::kController);
    t.object = le::get8(arg, hp::kService);
}

// The request carries one of two records, told apart only by the size encoded in the ioctl number;
// any other size is EINVAL. All checks come before the first change, so a refused request leaves
// the lists and counters alone.
int serveHotPlug(Request& r) {
    const bool list = r.size == hp::kListSize;
    if (!list && r.size != hp::kEntrySize) return EINVAL;
    r.trace.length = static_cast<std::uint32_t>(r.size);
    Controller* c = findController(r.world, le::get16(r.arg, hp::kController));
    if (!c) return ENXIO;
    const std::uint8_t code = le::get8(r.arg, hp::kService);
    if (code != kOn && code != kOff) return EINVAL;
    const bool on = code == kOn;
    DriverHotPlug& state = c->driverHotPlug;
    if (list) {
        const std::uint8_t count = le::get8(r.arg, hp::kCount);
        if (count > hp::kMaxIdentifiers) return EINVAL;
        // Identifiers are 16 bits wide, hence the step of two: i = 3 reads at kIdentifiers + 6.
        // The count was limited above, which keeps the reads within the list.
        for (std::size_t i = 0; i < count; ++i)
            setMember(state.hostDrives, le::get16(r.arg, hp::kIdentifiers + 2 * i), on);
        // Counts requests, not identifiers: a list of five raises the counter by one.
        ++(on ? state.listOn : state.listOff);
    } else {
        // In the short record the byte at kCount is not a count but the one identifier to switch.
        setMember(state.channels, le::get8(r.arg, hp::kCount), on);
        ++(on ? state.entryOn : state.entryOff);
    }
    r.dirty = true;
    return 0;
}

void describeConfigMode(const void* arg, TraceEntry& t) {
    t.controller = le::get16(arg, cm::kController);
    t.object = le::get8(arg, cm::kMode);
    t.length = cm::kSize;
}

int serveConfigMode(Request& r) {
    Controller* c = findController(r.world, le::get16(r.arg, cm::kController));
    if (!c) return ENXIO;
    ConfigModeAnnouncement a;
    a.mode = le::get8(r.arg, cm::kMode);
    a.phase = le::get8(r.arg, cm::kPhase);
    a.timeout = le::get16(r.arg, cm::kTimeout);
    a.callerValue = le::get16(r.arg, cm::kCallerValue);
    a.time = r.now;
    // Must stay ahead of the changes below, so that an announcement with a bad phase is neither
    // counted nor remembered.
    if (a.phase > 1) return EINVAL;

    ConfigModes& modes = c->configModes;
    ++modes.announcements;
    modes.recent.push_back(a);
    if (modes.recent.size() > kRecentAnnouncements) modes.recent.erase(modes.recent.begin());
    // A mode is one announcement's begin and end with the same mode and caller value.
    auto active = std::find_if(modes.active.begin(), modes.active.end(), [&](const ActiveConfigMode& m) {
        return m.mode == a.mode && m.callerValue == a.callerValue;
    });
    // Phase 1 begins a mode and phase 0 ends it. A repeated begin overwrites the entry with the
    // new timeout and time, so a single end still closes it.
    if (a.phase == 1) {
        if (active == modes.active.end()) active = modes.active.insert(modes.active.end(), ActiveConfigMode{});
        *active = ActiveConfigMode{a.mode, a.callerValue, a.timeout, r.now};
    } else if (active != modes.active.end()) {
        modes.active.erase(active);
    } else {
        // An end without a begin is counted and still succeeds.
        ++modes.unmatchedEnds;
    }
    r.dirty = true;
    return 0;
}

}  // namespace rqdxemu
