/*
 * Saves a world as JSON text and loads it back, refusing text that breaks the world's rules.
 * Records convert field by field through library macros; byte strings and enumerations have their
 * own conversions, to hexadecimal text and to names. Loading parses the text, builds a separate
 * World, writes that back to find values altered by the reading, applies the rules of checkWorld,
 * and only then replaces the caller's world. The checks stop at the first problem and describe it
 * in a text; an empty text means none was found.
 */
#include "model/state_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <utility>

namespace rqdxemu {

using nlohmann::json;

// ---- leaf types ---------------------------------------------------------

void to_json(json& j, const Bytes& b) {
    // Writes two lower-case digits for each byte, the high half first: 0x1F gives 1 from the shift
    // by 4 and f from the mask, so "1f". The text therefore has an even length, which from_json
    // insists on.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(b.bytes.size() * 2);
    for (std::uint8_t byte : b.bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xF]);
    }
    j = text;
}

namespace {
// Upper-case letters are accepted too, though to_json writes lower case; -1 lies outside the digit
// values 0 to 15.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// A value that is not a string makes get_ref throw, and the two tests below throw as well;
// worldFromJson turns these exceptions into its error text. b may be left partly filled then, but
// the World being built is dropped with it.
void from_json(const json& j, Bytes& b) {
    const std::string& text = j.get_ref<const std::string&>();
    // An even length keeps text[i + 1] inside the text on the last round of the loop.
    if (text.size() % 2 != 0) throw std::invalid_argument("byte text of odd length");
    b.bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("byte text with a non-hexadecimal digit");
        b.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
}

// Looks the name up through parseName and throws on one it does not know. firstMismatch passes
// over strings, so an unknown name would go unnoticed if a default were put in its place here.
template <class E>
void enumFromJson(const json& j, E& v) {
    const std::string& text = j.get_ref<const std::string&>();
    if (!parseName(text, v)) throw std::invalid_argument("unknown name \"" + text + "\"");
}

// Non-template overloads, so that they win over the library's numeric form.
#define RQDXEMU_ENUM_JSON(E)                    \
    void to_json(json& j, E v) { j = name(v); } \
    void from_json(const json& j, E& v) { enumFromJson(j, v); }

// An enumeration held in a record needs its line here, along with its name and parseName
// functions. Without one the library would store its number, and a later change in the order of
// the enumerators would give old files another meaning.
RQDXEMU_ENUM_JSON(ClockMode)
RQDXEMU_ENUM_JSON(DeviceState)
RQDXEMU_ENUM_JSON(LoadProfile)
RQDXEMU_ENUM_JSON(LogicalKind)
RQDXEMU_ENUM_JSON(LogicalState)
RQDXEMU_ENUM_JSON(ArrayState)
RQDXEMU_ENUM_JSON(MirrorState)
#undef RQDXEMU_ENUM_JSON

// ---- records of the world -------------------------------------------------
// Missing keys take the field's default, so older state files still load.

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Clock, mode, manualNow)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(IoCounters, readCommands, writeCommands, sectorsRead, sectorsWritten)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ErrorCounters, mediaErrors, otherErrors, retries)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TransferSettings, set, flags, synchronous, disconnect, taggedQueues,
                                                cacheBits, rate, deviceFlags)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SurfaceCheck, running, percent, result, second)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FibrePorts, dualPorted, portA, portB, portBOffset)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PhysicalDevice, target, lun, type, vendor, product, revision, serial,
                                                capacity, sectorSize, state, owner, oldFormat, locked, errors, io,
                                                initialized, removable, writeProtected, transfer, surfaceCheck,
                                                grownDefects, primaryDefects, identifyUntil, deviceByte, lastStatus,
                                                fragment, supportsSettings, ports, smartStatus)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Channel, number, type, busType, address, word, ownId, targets, flag,
                                                faultBus, swapCounter, shelfFault, devices)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DeviceRef, channel, target, lun)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LogicalDrive, number, kind, state, members, capacity, name, hotFix,
                                                removable, readOnly, io, chainSuccessor)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ArrayDrive, number, raidLevel, state, members, hotFixes, identification,
                                                stripe, capacity, name, poolAccess, removable, readOnly,
                                                parityVerifyState, componentStates, flags, expandTarget,
                                                firstFailed, sectorSize, offline, parityDamaged, stateFrozen,
                                                expandHostDrive)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(MirrorDrive, number, state, components, capacity, name, poolAccess)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(HostDrive, number, drive, start, capacity, name, clusterOwned, privateLocal,
                                                configuredElsewhere, onlyThisNode, attributes, io, ownerSerial, mountedElsewhere)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EnclosureSlot, target, used, device, placed, manualOverride)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FaultBusEntry, enclosure, channel, target, slot)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Enclosure, kind, channel, target, vendor, product, revision, slots, fans,
                                                powerSupplies, temperatureSensors, temperature, alarm, hasAlarm,
                                                hasDoorLock, doorLocked, supplyStates, fanStates, sensorTemperatures,
                                                sensorStates, temperatureState, entries)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Battery, supported, present, firmware, manufacturer, chargePercent,
                                                voltage, temperature, designCapacity, cycles, charging)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FlashArea, id, name, sizeKb, imageVersion, bytesWritten)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FlashExtent, bank, address, data)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Flash, baseKb, extensionKb, firmwareBase, secondBase, separateBios,
                                                areas, open, handle,
                                                factoryImage, contents, nextHandle, writes, failWrite, lastStatus,
                                                biosChecks)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Firmware, level, parameterHigh, version, build, minimumUpdate,
                                                imageType, filePattern, family)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(BusIdentity, code, pciBus, pciDevice, pciFunction, deviceId, family,
                                                boardSubType, subsystemVendor, subsystemId, interruptLine)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CacheSettings, cacheOn, delayedWrite)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Hardware, boardCode, forcedType, xorEngine, duplexingModule,
                                                threeChannelModule, cacheExpansion, faultBus, hardwareLevelValid,
                                                hardwareLevel, eccParity)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Locks, configuration, drives, exclusiveLevel, enclosure, strict)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PendingArrival, channel, device)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(HotPlug, active, channel, target, arrivals, phase, fibreNotReady,
                                                fibreTries)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SettingsStore, throughFlash, stagedInFlash, unstored, unconfirmed,
                                                writes, stores)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FaultBusTest, on, channel, code)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DriverHotPlug, hostDrives, channels, listOn, listOff, entryOn, entryOff)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ConfigModeAnnouncement, mode, phase, timeout, callerValue, time)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ActiveConfigMode, mode, callerValue, timeout, since)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ConfigModes, announcements, unmatchedEnds, active, recent)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DriverValue, selector, value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(RaidLevels, chaining, raid0, raid1, raid4, raid5, raid10)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Board, ramType, ramCheck, ramSpeed, memoryBus64, primaryPci64,
                                                secondaryPci64, primaryPciSpeed, secondaryPciSpeed, acpi, processorId,
                                                processorStepping)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Capabilities, safte, cluster, vendor, reservedArea, nonBuildMode,
                                                standalone)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Branding, vendor, title, product, recordLength)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(CacheTuning, eventHit, readAhead, addFlushProcs, useXorEngine, numSets,
                                                blockSize, parityFraction, maxReadAheadProcs, minReadAheadDepth,
                                                maxReadAheadDepth, readAheadFactor, maxBlocks, flushStartRate,
                                                maxTimeStopped, maxAgeDirty, strategy1Threshold, strategy2Length,
                                                strategy2Count, minPercentDirty)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AdvancedCache, active, sets)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FixedLoad, host, reads, writes)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StatisticsLoad, profile, fixed, started, since, stampBase, readHits, writeHits,
                                                parityRequests, parityReadHits, parityWriteHits, recentRequests,
                                                recentParity, recentDirty)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(DriveRequests, commits, released, synced)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ServiceMessage, kind, time, source, text)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Controller, name, serialNumber, firmware, cacheSize, cacheBanks,
                                                hardware, cache, bus, battery, flash, driverValues, channels,
                                                logicalDrives, arrayDrives, mirrorDrives, hostDrives, enclosures,
                                                config1, config2, statistics, statisticsClock, statisticsLoad, locks, hotPlug,
                                                driverHotPlug, configModes, raid, board, capabilities, branding,
                                                advancedCache, audibleAlarm, nonBuild, logWord, driveRequests, settingsStore,
                                                faultBusTest, serviceMessages, hostListHeads, hostListSectorsPerTrack,
                                                eventMask)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Event, id, first, last, count, source, index, application, data, text)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(EventLog, nextId, capacity, delivered, events)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(LongOperation, id, kind, controller, object, start, duration, argument)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Fault, ioctl, matchOpcode, opcode, matchWord, word, error, status, once,
                                                skip)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Driver, version)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(World, format, generation, preset, clock, driver, controllers, eventLog,
                                                nextOperationId, operations, faults, trace)

// ---- the rules the encoders rely on ---------------------------------------

namespace {

// Builds the opening of a problem text, such as "controller 0, channel 2: ". For channels the
// index is the place in the list; for drives the callers pass the drive's number.
std::string where(std::size_t controller, const char* what, std::size_t index) {
    char text[64];
    std::snprintf(text, sizeof text, "controller %zu, %s %zu: ", controller, what, index);
    return text;
}

// Lengths are counted in bytes and a text of exactly the limit passes: a controller name of 16 is
// accepted, one of 17 refused. The result does not name the controller; checkController puts that
// in front.
std::string checkTexts(const Controller& c) {
    struct Limit {
        const std::string* text;
        std::size_t max;
        const char* what;
    };
    const Limit limits[] = {{&c.name, 16, "controller name"},
                            {&c.capabilities.vendor, 64, "vendor text"},
                            {&c.branding.vendor, 32, "branding vendor"},
                            {&c.branding.title, 32, "branding title"},
                            {&c.branding.product, 32, "branding product"},
                            {&c.firmware.filePattern, 16, "firmware file pattern"}};
    for (const auto& l : limits)
        if (l.text->size() > l.max) return std::string(l.what) + " longer than " + std::to_string(l.max);
    for (const auto& ch : c.channels)
        for (const auto& d : ch.devices)
            if (d.vendor.size() > 8 || d.product.size() > 16 || d.revision.size() > 4 || d.serial.size() > 20)
                return "device texts too long at target " + std::to_string(d.target);
    return {};
}

// Demands that addresses and numbers are unique within one controller; two controllers may use the
// same ones. channelIndexByNumber and channelIndexByObject return the first match, so with
// duplicates the later channel could not be reached through them.
std::string checkChannels(std::size_t ci, const Controller& c) {
    std::set<std::uint32_t> addresses;
    std::set<std::uint8_t> numbers;
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
        // 0x00030000 passes; 0x00030001 fails on its low half, 0x00020000 and 0x00000000 on their
        // high half. With the low half at zero, channelIndexByObject can set those 16 bits and
        // still tell the channels apart.
        const Channel& ch = c.channels[i];
        // The access library falls back to 0x20000 when a channel cannot be
        // described, so a real address must never look like that fallback.
        if ((ch.address & 0xFFFF) != 0 || (ch.address >> 16) == 0x0002 || (ch.address >> 16) == 0)
            return where(ci, "channel", i) + "address must have a zero low half and a high half other than 0 and 2";
        if (!addresses.insert(ch.address).second) return where(ci, "channel", i) + "address used twice";
        // Device values carry the channel's number and each device's LUN in 4 bits.
        if (ch.number > kMaxChannelNumber) return where(ci, "channel", i) + "number above 15";
        if (!numbers.insert(ch.number).second) return where(ci, "channel", i) + "number used twice";
        for (std::size_t k = 0; k < ch.devices.size(); ++k) {
            const PhysicalDevice& d = ch.devices[k];
            // targets is a count, so a channel with 16 takes targets 0 to 15.
            if (d.target >= ch.targets) return where(ci, "channel", i) + "device target beyond the channel";
            // Pairs compare by target first and then by LUN, and must rise strictly: (3,0), (3,1),
            // (4,0) passes, while (3,1) before (3,0) is out of order and a second (3,0) is a
            // duplicate. The test on k spares the first device, which has none before it.
            if (k > 0 &&
                std::make_pair(ch.devices[k - 1].target, ch.devices[k - 1].lun) >= std::make_pair(d.target, d.lun))
                return where(ci, "channel", i) + "devices not sorted by target or listed twice";
            if (d.sectorSize == 0) return where(ci, "channel", i) + "device with sector size 0";
            if (d.lun > kMaxLun) return where(ci, "channel", i) + "device LUN above 15";
        }
    }
    return {};
}

// Works in passes because later ones need earlier results: the logical drive numbers are gathered
// first, then device owners, array members and mirror components are looked up among them, and
// last the host drives are matched with the drives below them.
std::string checkDrives(std::size_t ci, const Controller& c) {
    std::set<std::uint16_t> logical;
    for (std::size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const LogicalDrive& ld = c.logicalDrives[i];
        // Recorded before the state is looked at, so drives that are not ready still count as
        // existing for the owners and members checked further down.
        if (!logical.insert(ld.number).second) return where(ci, "logical drive", ld.number) + "number used twice";
        if (ld.name.size() > 8) return where(ci, "logical drive", ld.number) + "name longer than 8";
        // A drive that lost disks keeps their addresses; another disk may sit there by now.
        if (ld.state != LogicalState::ready) continue;
        // For a ready drive the link must hold both ways: the device exists, and its owner is this
        // drive. A disk listed by two ready drives thus fails for at least one of them, since it
        // has a single owner.
        for (const DeviceRef& m : ld.members) {
            const PhysicalDevice* d = findDevice(c, m);
            if (!d) return where(ci, "logical drive", ld.number) + "member device does not exist";
            if (d->owner != ld.number) return where(ci, "logical drive", ld.number) + "member device owned by another";
        }
    }
    // The other direction is looser: the owner must be a known logical drive, but that drive need
    // not list the device.
    for (const auto& ch : c.channels)
        for (const auto& d : ch.devices)
            if (d.owner != kNoDrive && !logical.count(d.owner))
                return "controller " + std::to_string(ci) + ": device owned by a missing logical drive";
    for (const ArrayDrive& a : c.arrayDrives) {
        // The test for no members comes first, as front must not be called on an empty list. An
        // array made of logical drives 2, 3 and 4, in that order, must carry number 2; with number
        // 3 it is refused.
        if (a.members.empty() || a.members.front() != a.number)
            return where(ci, "array drive", a.number) + "number must be its first member's";
        for (std::uint16_t m : a.members)
            if (!logical.count(m)) return where(ci, "array drive", a.number) + "member is no logical drive";
        if (a.name.size() > 8) return where(ci, "array drive", a.number) + "name longer than 8";
    }
    for (const MirrorDrive& m : c.mirrorDrives)
        for (std::uint16_t comp : m.components)
            if (!logical.count(comp)) return where(ci, "mirror drive", m.number) + "component is no logical drive";
    std::set<std::uint16_t> hosts;
    for (const HostDrive& h : c.hostDrives) {
        if (!hosts.insert(h.number).second) return where(ci, "host drive", h.number) + "number used twice";
        // Host-drive list entries carry both numbers in a byte.
        if (h.number > 0xFF || h.drive > 0xFF) return where(ci, "host drive", h.number) + "number above 255";
        // h.drive is a single number that may name a logical, array or mirror drive, and a match
        // in any of the three lists is enough. An array shares its number with its first member,
        // so that number already matches as a logical drive.
        if (!findLogicalDrive(c, h.drive) && !findArrayDrive(c, h.drive) && !findMirrorDrive(c, h.drive))
            return where(ci, "host drive", h.number) + "no drive under it";
    }
    return {};
}

// Goes from the controller's own limits to its parts. Channels come before drives, as the drive
// rules look up member devices in the channels, which by then are known to be sorted and free of
// duplicates.
std::string checkController(std::size_t ci, const Controller& c) {
    if (c.channels.size() > 6) return "controller " + std::to_string(ci) + ": more than 6 channels";
    for (const Bytes* block : {&c.config1, &c.config2})
        if (!block->bytes.empty() && block->bytes.size() != kConfigBlockSize)
            return "controller " + std::to_string(ci) + ": configuration block not 380 bytes";
    if (auto e = checkTexts(c); !e.empty()) return "controller " + std::to_string(ci) + ": " + e;
    if (auto e = checkChannels(ci, c); !e.empty()) return e;
    return checkDrives(ci, c);
}

}  // namespace

// Reads the world without changing it, so it can judge one at any time, not just while loading.
std::string checkWorld(const World& world) {
    for (std::size_t i = 0; i < world.controllers.size(); ++i)
        if (auto e = checkController(i, world.controllers[i]); !e.empty()) return e;
    // raiseEvent already trims new events to these sizes; events from a file have not been through
    // it. A text of 255 bytes passes, one of 256 does not.
    for (const Event& e : world.eventLog.events) {
        if (e.data.bytes.size() > kEventDataSize) return "event " + std::to_string(e.id) + ": more than 20 data bytes";
        if (e.text.size() >= kEventTextSize) return "event " + std::to_string(e.id) + ": text longer than 255";
    }
    // abortLongOperation uses this number as an index into controllers. The kind is not checked,
    // since completeDueOperations drops an operation of a kind it does not know.
    for (const LongOperation& op : world.operations)
        if (op.controller >= world.controllers.size())
            return "long operation " + std::to_string(op.id) + ": no such controller";
    return {};
}

// Indents by one tab a level and ends with a newline. The library keeps object keys sorted, so the
// order in which the macros list the fields does not show in the text. dump throws on text that is
// not valid UTF-8, and that exception goes on to the caller.
std::string worldToJson(const World& world) { return json(world).dump(1, '\t') + "\n"; }

namespace {

// The reading of a value that did not fit its field (300 for a byte, 1.5 for
// a count, -1 for an unsigned word) shows as a difference between what was
// read and what the world writes back. Keys this build does not know are
// left alone.
std::string firstMismatch(const json& given, const json& kept, const std::string& path) {
    // Walks both trees together and extends the path as it goes down, so a problem reads like
    // "/operations/0/duration: 1.5 does not fit". A byte given as 300 is read as 44 (300 - 256),
    // is written back as 44, and so differs.
    if (given.is_object() && kept.is_object()) {
        // Visits the keys of the given text; a field left out of it took its default and has
        // nothing to be compared with.
        for (auto it = given.begin(); it != given.end(); ++it)
            if (kept.contains(it.key()))
                if (auto m = firstMismatch(it.value(), kept.at(it.key()), path + "/" + it.key()); !m.empty()) return m;
        return {};
    }
    // Arrays of unequal length fall through to the comparison at the end and are reported as a
    // whole, not by element.
    if (given.is_array() && kept.is_array() && given.size() == kept.size()) {
        for (std::size_t i = 0; i < given.size(); ++i)
            if (auto m = firstMismatch(given[i], kept[i], path + "/" + std::to_string(i)); !m.empty()) return m;
        return {};
    }
    // Numbers compare by value, so 2.0 given for a count of 2 passes. A wrong enumeration name or
    // malformed byte text has already thrown before this point.
    if (given == kept || given.is_string()) return {};  // byte texts are written back in lower case
    return path + ": " + given.dump() + " does not fit";
}

}  // namespace

// Returns false with the reason in error, and out then keeps what it held; on success error is
// left as it was.
bool worldFromJson(std::string_view text, World& out, std::string& error) {
    try {
        const json given = json::parse(text.begin(), text.end());
        World parsed = given.get<World>();
        // Comes before checkWorld, because a value altered by the reading can satisfy the rules:
        // 260 read into a byte becomes 4, which a limit of 15 would let through.
        if (std::string problem = firstMismatch(given, json(parsed), ""); !problem.empty()) {
            error = problem;
            return false;
        }
        if (std::string problem = checkWorld(parsed); !problem.empty()) {
            error = problem;
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        // Malformed JSON, a value of the wrong type and the exceptions of the byte and enumeration
        // readers end here.
        error = e.what();
        return false;
    }
}

}  // namespace rqdxemu
