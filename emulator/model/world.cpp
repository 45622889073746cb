/*
 * Finds the parts of a world by number, position or address, and gives its enum values their
 * names. The lookups scan linearly and return pointers into the world's own containers, or null
 * when nothing matches, so a pointer must not be kept across a change to the container it points
 * into. Const and non-const callers share one template each. The remaining functions derive facts
 * from the same data, such as the component that stands for a mirror or the drive numbers still
 * free.
 */
#include "model/world.h"

#include <algorithm>

namespace rqdxemu {

namespace {

// The return type follows the constness of Items. The front() call is only inside decltype and
// never runs, so an empty container is fine. If a number occurs twice, the first item wins.
template <class Items>
auto findBy(Items& items, std::uint16_t key) -> decltype(&items.front()) {
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.number == key; });
    return it == items.end() ? nullptr : &*it;
}

// ref.channel is a position in c.channels, not the number that channelByNumber looks for, and is
// checked against the size. Target and LUN are compared with each device's own fields, so the
// order of the devices does not matter.
template <class C>
auto findDeviceIn(C& c, DeviceRef ref) -> decltype(&c.channels.front().devices.front()) {
    if (ref.channel >= c.channels.size()) return nullptr;
    for (auto& d : c.channels[ref.channel].devices)
        if (d.target == ref.target && d.lun == ref.lun) return &d;
    return nullptr;
}

template <class C>
auto channelByNumberIn(C& c, std::uint32_t number) -> decltype(&c.channels.front()) {
    for (auto& ch : c.channels)
        if (ch.number == number) return &ch;
    return nullptr;
}

// The high half of the address selects the channel and the low half the device within it. For
// 0x00030012 a channel must have 0x0003 in the top half of its own address, and the device's
// deviceValue must be 0x0012.
template <class C, class Ch>
auto deviceAtAddressIn(C& c, std::uint32_t address, Ch** channel) -> decltype(&c.channels.front().devices.front()) {
    const std::uint32_t high = address & 0xFFFF0000u;
    for (auto& ch : c.channels) {
        // A high half equal to kUndescribedChannels matches every channel, and the first device in
        // channel order with the right low half is then taken.
        if (high != (ch.address & 0xFFFF0000u) && high != kUndescribedChannels) continue;
        for (auto& d : ch.devices) {
            if (deviceValue(ch, d) != (address & 0xFFFFu)) continue;
            // Written only on a match, so a caller that may get null has to set its own pointer
            // beforehand. Callers that do not need the channel pass null.
            if (channel) *channel = &ch;
            return &d;
        }
    }
    return nullptr;
}

}  // namespace

Channel* channelByNumber(Controller& c, std::uint32_t number) { return channelByNumberIn(c, number); }
const Channel* channelByNumber(const Controller& c, std::uint32_t number) { return channelByNumberIn(c, number); }

PhysicalDevice* deviceAtAddress(Controller& c, std::uint32_t address, Channel** channel) {
    return deviceAtAddressIn(c, address, channel);
}
const PhysicalDevice* deviceAtAddress(const Controller& c, std::uint32_t address, const Channel** channel) {
    return deviceAtAddressIn(c, address, channel);
}

// Orders by target, then by LUN. Sorting moves the devices, so a pointer taken earlier may
// afterwards point at a different one; a DeviceRef still finds the right device.
void sortDevices(Channel& channel) {
    std::sort(channel.devices.begin(), channel.devices.end(), [](const PhysicalDevice& a, const PhysicalDevice& b) {
        return a.target != b.target ? a.target < b.target : a.lun < b.lun;
    });
}

// A controller's number is its position in the list, unlike drives, which carry their number in a
// field.
Controller* findController(World& w, std::uint32_t number) {
    return number < w.controllers.size() ? &w.controllers[number] : nullptr;
}

PhysicalDevice* findDevice(Controller& c, DeviceRef ref) { return findDeviceIn(c, ref); }
const PhysicalDevice* findDevice(const Controller& c, DeviceRef ref) { return findDeviceIn(c, ref); }
LogicalDrive* findLogicalDrive(Controller& c, std::uint16_t number) { return findBy(c.logicalDrives, number); }
const LogicalDrive* findLogicalDrive(const Controller& c, std::uint16_t number) {
    return findBy(c.logicalDrives, number);
}
ArrayDrive* findArrayDrive(Controller& c, std::uint16_t number) { return findBy(c.arrayDrives, number); }
const ArrayDrive* findArrayDrive(const Controller& c, std::uint16_t number) { return findBy(c.arrayDrives, number); }
MirrorDrive* findMirrorDrive(Controller& c, std::uint16_t number) { return findBy(c.mirrorDrives, number); }
const MirrorDrive* findMirrorDrive(const Controller& c, std::uint16_t number) { return findBy(c.mirrorDrives, number); }
HostDrive* findHostDrive(Controller& c, std::uint16_t number) { return findBy(c.hostDrives, number); }

// Members are logical drive numbers. Null means that the drive belongs to no array; if several
// list it, the first is returned.
ArrayDrive* arrayOf(Controller& c, std::uint16_t logical) {
    for (auto& a : c.arrayDrives)
        if (std::find(a.members.begin(), a.members.end(), logical) != a.members.end()) return &a;
    return nullptr;
}

MirrorDrive* mirrorOf(Controller& c, std::uint16_t logical) {
    for (auto& m : c.mirrorDrives)
        if (std::find(m.components.begin(), m.components.end(), logical) != m.components.end()) return &m;
    return nullptr;
}

// A number without a logical drive counts as not present, just like a drive in fault or missing.
bool mirrorComponentPresent(const Controller& c, std::uint16_t logical) {
    const LogicalDrive* ld = findLogicalDrive(c, logical);
    return ld && ld->state == LogicalState::ready;
}

// The order of the components decides: with 2 and 5 listed and drive 2 missing, the head is 5.
// When none is ready the mirror's own number is returned, so the result need not be a component.
std::uint16_t mirrorHead(const Controller& c, const MirrorDrive& m) {
    for (std::uint16_t comp : m.components)
        if (mirrorComponentPresent(c, comp)) return comp;
    return m.number;
}

std::string hotPlugPhaseText(const Controller& c) {
    const HotPlug& h = c.hotPlug;
    // Only the armed phase leaves the switch to have its place described below. A value outside
    // the known phases is shown as a number, not mistaken for idle.
    switch (h.phase) {
    case kHotPlugIdle: return "idle";
    case kHotPlugBegun: return "begun";
    case kHotPlugFinished: return "finished";
    case kHotPlugArmed: break;
    default: return "unknown phase " + std::to_string(h.phase);
    }
    // h.channel is a position, but the text shows the channel's number: position 1 holding channel
    // 4 reads "channel 4". A position past the end is shown itself, after a question mark.
    const std::string channel =
        h.channel < c.channels.size() ? std::to_string(c.channels[h.channel].number) : "?" + std::to_string(h.channel);
    const std::string id = h.target == kHotPlugAnyTarget ? "any ID" : "ID " + std::to_string(h.target);
    return "armed at channel " + channel + ", " + id;
}

// A number is free when neither a logical drive nor a host drive carries it. With limit 5, logical
// drives 0 and 1 and host drive 3, the result is 2 and 4, in ascending order; limit itself is
// excluded.
std::vector<std::uint16_t> freeDriveNumbers(const Controller& c, std::uint16_t limit) {
    std::vector<std::uint16_t> free;
    for (std::uint16_t n = 0; n < limit; ++n) {
        const auto used = [n](const auto& d) { return d.number == n; };
        if (std::none_of(c.logicalDrives.begin(), c.logicalDrives.end(), used) &&
            std::none_of(c.hostDrives.begin(), c.hostDrives.end(), used))
            free.push_back(n);
    }
    return free;
}

namespace {
// Each table pairs the values of one enum with their texts. A new enumerator needs a row here,
// since nothing makes the compiler ask for it.
constexpr EnumEntry<ClockMode> kClockModes[] = {{ClockMode::real, "real"}, {ClockMode::manual, "manual"}};
// The text "not ready" contains a space, so it must be treated as one name and not split into
// words.
constexpr EnumEntry<DeviceState> kDeviceStates[] = {{DeviceState::ready, "ready"},
                                                      {DeviceState::failed, "failed"},
                                                      {DeviceState::notReady, "not ready"}};
constexpr EnumEntry<LogicalKind> kLogicalKinds[] = {
    {LogicalKind::disk, "disk"}, {LogicalKind::raid0, "raid-0"}, {LogicalKind::chain, "chain"}};
constexpr EnumEntry<LogicalState> kLogicalStates[] = {
    {LogicalState::ready, "ready"}, {LogicalState::fault, "fault"}, {LogicalState::missing, "missing"}};
constexpr EnumEntry<ArrayState> kArrayStates[] = {{ArrayState::idle, "idle"},       {ArrayState::build, "build"},
                                                  {ArrayState::ready, "ready"},     {ArrayState::fail, "fail"},
                                                  {ArrayState::rebuild, "rebuild"}, {ArrayState::error, "error"}};
// Several texts also occur in the array table, so a text has meaning only together with the enum
// type whose table is asked.
constexpr EnumEntry<MirrorState> kMirrorStates[] = {{MirrorState::ready, "ready"},
                                                    {MirrorState::build, "build"},
                                                    {MirrorState::degraded, "degraded"},
                                                    {MirrorState::rebuild, "rebuild"},
                                                    {MirrorState::error, "error"}};
}  // namespace

// The specializations stand outside the unnamed namespace because they must belong to the
// namespace of the template. The spans they return stay valid for the whole run, as the tables
// have static storage.
template <>
std::span<const EnumEntry<ClockMode>> enumTable<ClockMode>() {
    return kClockModes;
}
template <>
std::span<const EnumEntry<DeviceState>> enumTable<DeviceState>() {
    return kDeviceStates;
}
template <>
std::span<const EnumEntry<LogicalKind>> enumTable<LogicalKind>() {
    return kLogicalKinds;
}
template <>
std::span<const EnumEntry<LogicalState>> enumTable<LogicalState>() {
    return kLogicalStates;
}
template <>
std::span<const EnumEntry<ArrayState>> enumTable<ArrayState>() {
    return kArrayStates;
}
template <>
std::span<const EnumEntry<MirrorState>> enumTable<MirrorState>() {
    return kMirrorStates;
}

}  // namespace rqdxemu
