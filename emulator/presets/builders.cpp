/*
 * Assembles emulated controllers in memory from the bottom up: a base controller, then channels,
 * devices, logical drives, arrays or mirrors over them, and host drives on top. Each step looks up
 * what earlier steps stored in the same Controller and copies capacities from it, so lower layers
 * must be complete first; a later change to a disk does not reach the drives above it. References
 * returned by the add functions point into the controller's lists and should be used before the
 * next element is added to the same list. worldOf comes last and writes the default configuration
 * blocks.
 */
#include "presets/builders.h"

#include <rqdx/records/edition_source.h>

#include <algorithm>
#include <cstdio>

#include "records/array_record.h"
#include "records/config_block.h"

namespace rqdxemu::preset {

namespace {

constexpr std::uint16_t kChannelAddressBase = 0x0010;
constexpr std::uint16_t kMakerPciVendor = 0x1C7E;
constexpr auto kMakerEditionId = static_cast<std::uint16_t>(rqdx::editionsource::kMakerEditionId);
constexpr auto kFullEditionRecord = static_cast<std::uint32_t>(rqdx::editionsource::kSize);

// A mirror can hold no more than its smallest component: drives of 100 and 80 sectors give 80. The
// search starts from the largest value so that the first match replaces it, and an empty list
// gives 0.
std::uint64_t memberCapacity(const Controller& c, const std::vector<std::uint16_t>& members) {
    std::uint64_t smallest = UINT64_MAX;
    for (std::uint16_t m : members)
        for (const auto& ld : c.logicalDrives)
            if (ld.number == m) smallest = std::min(smallest, ld.capacity);
    return members.empty() ? 0 : smallest;
}

// Searched from the top layer down, because an array or mirror takes the number of its first
// member. With an array over drives 0, 1 and 2, number 0 names both the array and a logical drive,
// and the array's capacity is the one wanted.
std::uint64_t topmostCapacity(const Controller& c, std::uint16_t number) {
    if (const ArrayDrive* a = findArrayDrive(c, number)) return a->capacity;
    if (const MirrorDrive* m = findMirrorDrive(c, number)) return m->capacity;
    if (const LogicalDrive* ld = findLogicalDrive(c, number)) return ld->capacity;
    return 0;
}

}  // namespace

Controller makeController(const std::string& name, std::uint32_t serial, FirmwareLevel fw, std::uint32_t cacheMb) {
    Controller c;
    c.name = name;
    c.serialNumber = serial;
    // The level packs major and minor into 16 bits, the version adds the subversion below them:
    // 2.42 with subversion 1 gives level 0x022A and version 0x022A0001.
    c.firmware.level = static_cast<std::uint16_t>(fw.major * 256 + fw.minor);
    c.firmware.version =
        (static_cast<std::uint32_t>(fw.major) << 24) | (static_cast<std::uint32_t>(fw.minor) << 16) | fw.subVersion;
    c.firmware.build = fw.build;
    // Firmware past x.30 names the image files its update takes.
    if ((c.firmware.version & 0xFFFFFF) > 0x1EFFFF) c.firmware.filePattern = "KRX_VJFW.*";
    // Megabytes to bytes: 256 becomes 268435456. The shift is done in 32 bits, so cacheMb has to
    // stay below 4096.
    c.cacheSize = cacheMb << 20;
    c.flash.baseKb = 1024;
    c.flash.areas.push_back(FlashArea{0, "firmware", 1024, c.firmware.version, 0});
    return c;
}

void setPciSlot(Controller& c, PciSlot slot) {
    c.bus.pciBus = slot.bus;
    c.bus.pciDevice = slot.device;
    c.bus.deviceId = slot.deviceId;
    c.bus.subsystemVendor = kMakerPciVendor;
    c.bus.subsystemId = slot.subsystemId;
    c.bus.interruptLine = slot.interruptLine;
}

Channel& addChannel(Controller& c, std::uint8_t type, std::uint8_t busType, std::uint8_t targets) {
    Channel ch;
    // The number equals the index in the list, which is why addDevice can use a channel number
    // with at().
    ch.number = static_cast<std::uint8_t>(c.channels.size());
    ch.type = type;
    ch.busType = busType;
    ch.targets = targets;
    // The channel sits in the high half of the address: channel 0 gets 0x00100000, channel 1 gets
    // 0x00110000. The statistics commands compare this half with the object of a request.
    ch.address = static_cast<std::uint32_t>(kChannelAddressBase + ch.number) << 16;
    c.channels.push_back(ch);
    return c.channels.back();
}

TransferSettings sataTransfer() {
    TransferSettings t;
    t.set = true;
    t.flags = kSataTransferFlags;
    t.synchronous = 1;
    t.taggedQueues = 1;
    t.cacheBits = kSataCacheBits;
    t.rate = kSataRate;
    return t;
}

PhysicalDevice makeDisk(std::uint8_t target, const std::string& vendor, const std::string& product,
                        std::uint64_t capacity, const std::string& serial) {
    PhysicalDevice d;
    d.target = target;
    d.vendor = vendor;
    d.product = product;
    d.revision = "A10";
    d.serial = serial;
    d.capacity = capacity;
    return d;
}

void addDevice(Controller& c, std::uint8_t channel, PhysicalDevice device) {
    // at() throws for a channel that has not been added yet.
    Channel& ch = c.channels.at(channel);
    // Settings already marked as set are kept, so a preset can give a disk its own before adding
    // it. Processor devices get none.
    if (ch.type == kChannelSata && device.type == kDeviceTypeDisk && !device.transfer.set)
        device.transfer = sataTransfer();
    ch.devices.push_back(std::move(device));
    // Sorting can move devices within the list, so a reference from diskAt should not be kept
    // across another addDevice on the channel.
    sortDevices(ch);
}

void addDisks(Controller& c, std::uint8_t channel, const DiskModel& model, const std::vector<std::uint8_t>& targets) {
    for (std::uint8_t t : targets) {
        char serial[24];
        // Prefix, low 16 bits of the controller's serial in hex, channel, target: "1KL" on
        // controller 0x00D70233, channel 1, target 3 gives "1KL0233103".
        std::snprintf(serial, sizeof serial, "%s%04X%X%02u", model.serialPrefix,
                      static_cast<unsigned>(c.serialNumber & 0xFFFF), channel, t);
        addDevice(c, channel, makeDisk(t, model.vendor, model.product, model.capacity, serial));
    }
}

// The disk must already be on the channel with LUN 0, since the lookup result is dereferenced
// directly.
PhysicalDevice& diskAt(Controller& c, std::uint8_t channel, std::uint8_t target) {
    return *findDevice(c, DeviceRef{channel, target, 0});
}

// Add the disk first: its capacity is copied and its owner set here. If it is not found, the drive
// is still created, with capacity 0.
void addDiskDrive(Controller& c, std::uint16_t number, DeviceRef disk) {
    PhysicalDevice* d = findDevice(c, disk);
    LogicalDrive ld;
    ld.number = number;
    ld.kind = LogicalKind::disk;
    ld.members.push_back(disk);
    ld.capacity = d ? d->capacity : 0;
    if (d) d->owner = number;
    c.logicalDrives.push_back(ld);
}

void addDiskDrives(Controller& c, std::uint16_t first, std::uint8_t channel, const std::vector<std::uint8_t>& targets) {
    // Numbers follow the order of the targets: first 4 with three targets gives drives 4, 5 and 6.
    for (std::uint8_t t : targets) addDiskDrive(c, first++, DeviceRef{channel, t, 0});
}

void addMultiDiskDrive(Controller& c, std::uint16_t number, LogicalKind kind, std::uint8_t channel,
                       const std::vector<std::uint8_t>& targets) {
    LogicalDrive ld;
    ld.number = number;
    ld.kind = kind;
    std::uint64_t smallest = UINT64_MAX, sum = 0;
    for (std::uint8_t t : targets) {
        const DeviceRef ref{channel, t, 0};
        ld.members.push_back(ref);
        if (PhysicalDevice* d = findDevice(c, ref)) {
            d->owner = number;
            smallest = std::min(smallest, d->capacity);
            sum += d->capacity;
        }
    }
    // A chain uses each disk in full, the other kinds only as much of each as the smallest has:
    // disks of 100, 100 and 80 sectors give 280 chained and 240 striped.
    ld.capacity = kind == LogicalKind::chain ? sum : targets.empty() ? 0 : smallest * targets.size();
    c.logicalDrives.push_back(ld);
}

void addPoolHotFix(Controller& c, std::uint16_t number, DeviceRef disk) {
    addDiskDrive(c, number, disk);
    // back() is the drive addDiskDrive has just appended, so nothing may be added in between.
    c.logicalDrives.back().hotFix = true;
}

// Needs at least one member, whose number the array takes over. The members should exist already,
// as the capacity is worked out from the controller as it stands.
ArrayDrive& addArray(Controller& c, std::uint8_t raidLevel, const std::vector<std::uint16_t>& members) {
    ArrayDrive a;
    a.number = members.front();
    a.raidLevel = raidLevel;
    a.members = members;
    a.componentStates.assign(members.size(), 0);
    // Mixing in the number keeps the arrays of one controller apart: serial 0x00D70233 gives
    // 0x5AD70233 for array 0 and 0x5AD70231 for array 2.
    a.identification = c.serialNumber ^ (0x5A000000u | a.number);
    a.capacity = arrayrecord::possibleCapacity(c, raidLevel, members);
    char name[16];
    std::snprintf(name, sizeof name, "RAID%u", raidLevel);
    a.name = name;
    c.arrayDrives.push_back(a);
    return c.arrayDrives.back();
}

void addDedicatedHotFix(Controller& c, std::uint16_t array, std::uint16_t number, DeviceRef disk) {
    addDiskDrive(c, number, disk);
    // The link is held by the array, as a drive number; the drive itself does not get the hotFix
    // flag that addPoolHotFix sets. Add the array first, or the drive stays an ordinary one.
    if (ArrayDrive* a = findArrayDrive(c, array)) a->hotFixes.push_back(number);
}

MirrorDrive& addMirror(Controller& c, const std::vector<std::uint16_t>& components) {
    MirrorDrive m;
    m.number = components.front();
    m.components = components;
    m.capacity = memberCapacity(c, components);
    m.name = "MIRROR";
    c.mirrorDrives.push_back(m);
    return c.mirrorDrives.back();
}

void addHostDrive(Controller& c, std::uint16_t number) { splitIntoHostDrives(c, {number}); }

void splitIntoHostDrives(Controller& c, const std::vector<std::uint16_t>& numbers) {
    // Guards both front() and the division by the number of parts.
    if (numbers.empty()) return;
    const std::uint16_t drive = numbers.front();
    const std::uint64_t whole = topmostCapacity(c, drive), part = whole / numbers.size();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        HostDrive h;
        h.number = numbers[i];
        h.drive = drive;
        h.start = part * i;
        // The last part takes what the division left over, so the parts cover the drive exactly:
        // 100 sectors in three give starts 0, 33, 66 and sizes 33, 33, 34.
        h.capacity = i + 1 == numbers.size() ? whole - h.start : part;
        c.hostDrives.push_back(h);
    }
}

void brandAsMaker(Controller& c) {
    c.branding = Branding{"Zor", "RAID Console", "RAID Storage Manager", kFullEditionRecord};
    c.capabilities.vendor = "Zor";
    // Replaces the device id that setPciSlot wrote, so call this after setPciSlot. brandForKelda
    // leaves the id alone.
    c.bus.deviceId = kMakerEditionId;
}

void brandForKelda(Controller& c) {
    c.branding = Branding{"Kelda", "RAID Console", "RAID Console Plus", kFullEditionRecord};
    c.capabilities.vendor = "Kelda";
}

Enclosure& addSafteEnclosure(Controller& c, std::uint8_t channel, std::uint8_t target, const std::string& product,
                             const std::string& serial, std::uint8_t slots, std::uint8_t used) {
    PhysicalDevice processor = makeDisk(target, "TALLIS", product, 0, serial);
    // Set before addDevice, which would otherwise treat the processor as a disk and give it SATA
    // settings on a SATA channel.
    processor.type = kDeviceTypeProcessor;
    addDevice(c, channel, processor);
    c.capabilities.safte = true;
    Enclosure e;
    e.channel = channel;
    e.target = target;
    e.vendor = "TALLIS";
    e.product = product;
    e.revision = "1.10";
    // Slot and target numbers run together, so slot 3 refers to target 3. With 4 slots and 3 used,
    // slots 0 to 2 are occupied and slot 3 is empty, but it still names its target.
    for (std::uint8_t t = 0; t < slots; ++t) e.slots.push_back(EnclosureSlot{t, t < used, DeviceRef{channel, t, 0}});
    c.enclosures.push_back(e);
    return c.enclosures.back();
}

void addFaultBusEnclosure(Controller& c, std::uint8_t channel, const std::string& vendor, const std::string& product,
                          std::uint8_t slots) {
    c.channels.at(channel).faultBus = true;
    Enclosure e;
    e.kind = kEnclosureFaultBus;
    e.channel = channel;
    e.vendor = vendor;
    e.product = product;
    // The slots start empty and refer to no particular device; unlike a SAF-TE enclosure, no
    // processor device is put on the channel.
    for (std::uint8_t t = 0; t < slots; ++t) e.slots.push_back(EnclosureSlot{t, false, DeviceRef{}});
    c.enclosures.push_back(e);
}

void setDefaultConfigBlocks(Controller& c) {
    // The defaults are derived from the controller as it is now, so finish building it first. Both
    // blocks start out equal, as after a store.
    c.config1 = configblock::defaults(c);
    c.config2 = c.config1;
}

Controller wideSataController() {
    Controller c = makeController("RX-4810SA", 0x00D70233, {2, 42, 1, 0x112}, 256);
    setPciSlot(c, {2, 1, 0x0301, 0x4810, 10});
    brandForKelda(c);
    for (int i = 0; i < 4; ++i) addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addDevice(c, 0, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25S00"));
    addDevice(c, 1, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25S01"));
    addDevice(c, 2, makeDisk(0, "MERIDIAN", "MS5000AS", k500GB, "MS50S02"));
    // Only the disk on channel 0 gets a drive; those on channels 1 and 2 stay without an owner,
    // and channel 3 stays empty.
    addDiskDrive(c, 0, {0, 0, 0});
    addHostDrive(c, 0);
    return c;
}

void setClusterChannels(Controller& c, std::uint8_t channels) {
    // A block too short to hold the mask is skipped without notice. A value of 0x05 marks channels
    // 0 and 2.
    for (Bytes* block : {&c.config1, &c.config2})
        if (block->bytes.size() > rqdx::configblock::kClusterMask) block->bytes[rqdx::configblock::kClusterMask] = channels;
}

World worldOf(std::vector<Controller> controllers) {
    World w;
    for (Controller& c : controllers) {
        // Overwrites whatever blocks a controller brought along, so changes to them belong after
        // this call, on the controllers in the returned world.
        setDefaultConfigBlocks(c);
        w.controllers.push_back(std::move(c));
    }
    return w;
}

}  // namespace rqdxemu::preset
