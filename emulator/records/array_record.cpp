/*
 * Translates between the model's array drives and their byte layouts. The full record is written
 * by one function and read back into a request by another, which checks only the buffer's length
 * and leaves judging the values to its caller. A list entry is found the other way round, by
 * searching the arrays for a drive number. The capacity calculation writes no bytes; it works from
 * the sizes of the drives a number refers to.
 */
#include "records/array_record.h"

#include <rqdx/le_bytes.h>

#include <algorithm>

namespace rqdxemu::arrayrecord {

namespace ar = rqdx::arrayrecord;
namespace al = rqdx::arraylist;

namespace {

// The mirror drive is looked up before the logical drive, so a number known as both counts with
// the mirror's capacity. An unknown number gives 0, which pulls the whole array's possible
// capacity down to 0.
std::uint64_t memberCapacity(const Controller& c, std::uint16_t number) {
    if (const MirrorDrive* m = findMirrorDrive(c, number)) return m->capacity;
    if (const LogicalDrive* ld = findLogicalDrive(c, number)) return ld->capacity;
    return 0;
}

void putEntry(std::uint8_t* at, std::uint32_t identification, std::uint8_t drive, std::uint8_t state) {
    le::put32(at, ar::entry::kIdentification, identification);
    le::put8(at, ar::entry::kDrive, drive);
    le::put8(at, ar::entry::kState, state);
}

// A hot fix entry tells whether its drive is still there.
std::uint8_t hotFixState(const Controller& c, std::uint16_t number) {
    // A hot fix whose logical drive can't be found is reported like one in the missing state.
    // States other than missing and fault give 0.
    const LogicalDrive* ld = findLogicalDrive(c, number);
    if (!ld || ld->state == LogicalState::missing) return ar::kComponentMissing;
    return ld->state == LogicalState::fault ? ar::kComponentFailed : 0;
}

}  // namespace

// Members of 100, 120 and 90 give 90 * 3 = 270 at level 0, and 90 * 2 = 180 at level 5.
std::uint64_t possibleCapacity(const Controller& c, std::uint8_t level, const std::vector<std::uint16_t>& members) {
    if (members.empty()) return 0;
    std::uint64_t smallest = UINT64_MAX;
    for (std::uint16_t m : members) smallest = std::min(smallest, memberCapacity(c, m));
    const std::uint64_t n = members.size();
    switch (level) {
    case 0: return smallest * n;
    case 10: return smallest * n;  // members are mirror drives already
    // Every other level gives up one member's worth of space, so a single member leaves nothing.
    default: return n > 1 ? smallest * (n - 1) : 0;
    }
}

std::array<std::uint8_t, ar::kSize> encode(const Controller& c, const ArrayDrive& a, std::uint8_t expandPhase) {
    std::array<std::uint8_t, ar::kSize> r{};
    std::uint8_t* p = r.data();
    const std::size_t members = a.members.size();
    le::put8(p, ar::kLevel, a.raidLevel);
    // Level 4 counts its data members only: four members are reported as 3, though all four get an
    // entry below. The test for members keeps an empty array from wrapping round to 255.
    le::put8(p, ar::kComponentCount,
             static_cast<std::uint8_t>(a.raidLevel == 4 && members > 0 ? members - 1 : members));
    le::put8(p, ar::kState, static_cast<std::uint8_t>(a.state));
    le::put8(p, ar::kNumber, static_cast<std::uint8_t>(a.number));
    le::put32(p, ar::kIdentification, a.identification);
    le::put32(p, ar::kStripe, a.stripe);
    le::put32(p, ar::kSectorSize, a.sectorSize);
    le::put32(p, ar::kFirstFailed, a.firstFailed);
    le::putText(p, ar::kName, ar::kNameSize, a.name.c_str());
    le::put8(p, ar::kRemovable, a.removable ? 1 : 0);
    le::put8(p, ar::kReadOnly, a.readOnly ? 1 : 0);
    // This index runs on through both loops, so the hot fix entries follow the last member without
    // a gap and share the same upper limit.
    std::size_t e = 0;
    for (std::size_t i = 0; i < members && e < ar::kMaxEntries; ++i, ++e) {
        // The list of component states may be shorter than the member list; members beyond its end
        // report 0.
        const std::uint8_t state = i < a.componentStates.size() ? a.componentStates[i] : 0;
        putEntry(p + ar::entryAt(e), a.identification, static_cast<std::uint8_t>(a.members[i]), state);
    }
    for (std::size_t i = 0; i < a.hotFixes.size() && e < ar::kMaxEntries; ++i, ++e)
        putEntry(p + ar::entryAt(e), a.identification, static_cast<std::uint8_t>(a.hotFixes[i]),
                 hotFixState(c, a.hotFixes[i]));
    le::put8(p, ar::kEntryCount, static_cast<std::uint8_t>(e));
    // The end marker is written after the count and isn't included in it. A full record has no
    // room for one, so there the count alone ends the list.
    if (e < ar::kMaxEntries) putEntry(p + ar::entryAt(e), 0, ar::entry::kEndDrive, ar::entry::kEndState);
    le::put8(p, ar::kParityState, a.parityVerifyState);
    le::put8(p, ar::kFlags, a.flags);
    // Outside an expansion the caller's phase is ignored and 0 is reported.
    le::put8(p, ar::kExpandPhase, (a.flags & ar::kFlagExpanding) ? expandPhase : 0);
    le::put8(p, ar::kOffline, a.offline ? 1 : 0);
    le::put64(p, ar::kCapacity, a.capacity);
    return r;
}

bool decode(std::span<const std::uint8_t> data, Request& out) {
    if (data.size() < ar::kSize) return false;
    const std::uint8_t* p = data.data();
    out.level = le::get8(p, ar::kLevel);
    out.componentCount = le::get8(p, ar::kComponentCount);
    out.state = le::get8(p, ar::kState);
    out.number = le::get8(p, ar::kNumber);
    out.identification = le::get32(p, ar::kIdentification);
    out.stripe = le::get32(p, ar::kStripe);
    char name[ar::kNameSize];
    // Reading one byte less than the field leaves space for the terminator, which the string
    // assignment needs.
    le::getText(name, sizeof name, p, ar::kName, ar::kNameSize - 1);
    out.name = name;
    out.flags = le::get8(p, ar::kFlags);
    // The caller may reuse a request, so entries from an earlier decode must go first.
    out.entries.clear();
    // The count comes from the sender; the limit keeps the loop within the record's entry area.
    const std::size_t count = std::min<std::size_t>(le::get8(p, ar::kEntryCount), ar::kMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* at = p + ar::entryAt(i);
        if (at[ar::entry::kDrive] == ar::entry::kEndDrive && at[ar::entry::kState] == ar::entry::kEndState) break;
        out.entries.push_back({le::get32(at, ar::entry::kIdentification), at[ar::entry::kDrive], at[ar::entry::kState]});
    }
    return true;
}

// The caller provides kEntrySize writable bytes. A drive that belongs to no array keeps the array
// number 0xFFFF and zeros elsewhere; otherwise the first array that holds it decides the entry.
void encodeListEntry(const Controller& c, std::uint16_t number, std::uint8_t* at) {
    std::fill(at, at + al::kEntrySize, std::uint8_t{0});
    le::put16(at, al::kArray, 0xFFFF);
    for (const ArrayDrive& a : c.arrayDrives) {
        const auto member = std::find(a.members.begin(), a.members.end(), number);
        const bool hotFix = std::find(a.hotFixes.begin(), a.hotFixes.end(), number) != a.hotFixes.end();
        if (member == a.members.end() && !hotFix) continue;
        le::put16(at, al::kArray, a.number);
        le::put8(at, al::kComponent, 1);
        if (member == a.members.begin()) le::put8(at, al::kMaster, 1);
        // With level 4 over drives 0, 2 and 4, drive 4 is marked as parity. The check against the
        // end must come before the step to the next member.
        if (a.raidLevel == 4 && member != a.members.end() && member + 1 == a.members.end())
            le::put8(at, al::kParity, 1);
        if (hotFix) le::put8(at, al::kHotFix, 1);
        return;
    }
}

}  // namespace rqdxemu::arrayrecord
