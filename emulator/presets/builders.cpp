#include "presets/builders.h"

#include <rqdx/records/edition_source.h>

#include <algorithm>
#include <cstdio>

#include "records/config_block.h"

namespace rqdxemu::preset {

namespace {

constexpr std::uint16_t kChannelAddressBase = 0x0010;
constexpr std::uint16_t kMakerPciVendor = 0x1C7E;
constexpr auto kMakerEditionId = static_cast<std::uint16_t>(rqdx::editionsource::kMakerEditionId);
constexpr auto kFullEditionRecord = static_cast<std::uint32_t>(rqdx::editionsource::kSize);

std::uint64_t memberCapacity(const Controller& c, const std::vector<std::uint16_t>& members) {
    std::uint64_t smallest = UINT64_MAX;
    for (std::uint16_t m : members)
        for (const auto& ld : c.logicalDrives)
            if (ld.number == m) smallest = std::min(smallest, ld.capacity);
    return members.empty() ? 0 : smallest;
}

}  // namespace

Controller makeController(const std::string& name, std::uint32_t serial, FirmwareLevel fw, std::uint32_t cacheMb) {
    Controller c;
    c.name = name;
    c.serialNumber = serial;
    c.firmware.level = static_cast<std::uint16_t>(fw.major * 256 + fw.minor);
    c.firmware.version =
        (static_cast<std::uint32_t>(fw.major) << 24) | (static_cast<std::uint32_t>(fw.minor) << 16) | fw.subVersion;
    c.firmware.build = fw.build;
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
    ch.number = static_cast<std::uint8_t>(c.channels.size());
    ch.type = type;
    ch.busType = busType;
    ch.targets = targets;
    ch.address = static_cast<std::uint32_t>(kChannelAddressBase + ch.number) << 16;
    c.channels.push_back(ch);
    return c.channels.back();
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
    Channel& ch = c.channels.at(channel);
    ch.devices.push_back(std::move(device));
    sortDevices(ch);
}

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

void addArray(Controller& c, std::uint8_t raidLevel, const std::vector<std::uint16_t>& members) {
    ArrayDrive a;
    a.number = members.front();
    a.raidLevel = raidLevel;
    a.members = members;
    a.identification = c.serialNumber ^ (0x5A000000u | a.number);
    const std::uint64_t each = memberCapacity(c, members);
    const std::uint64_t n = members.size();
    a.capacity = raidLevel == 0 ? each * n : raidLevel == 10 ? each * n / 2 : each * (n - 1);
    char name[16];
    std::snprintf(name, sizeof name, "RAID%u", raidLevel);
    a.name = name;
    c.arrayDrives.push_back(a);
}

void addMirror(Controller& c, const std::vector<std::uint16_t>& components) {
    MirrorDrive m;
    m.number = components.front();
    m.components = components;
    m.capacity = memberCapacity(c, components);
    m.name = "MIRROR";
    c.mirrorDrives.push_back(m);
}

void addHostDrive(Controller& c, std::uint16_t number) {
    HostDrive h;
    h.number = number;
    h.drive = number;
    if (const ArrayDrive* a = findArrayDrive(c, number))
        h.capacity = a->capacity;
    else if (const MirrorDrive* m = findMirrorDrive(c, number))
        h.capacity = m->capacity;
    else if (const LogicalDrive* ld = findLogicalDrive(c, number))
        h.capacity = ld->capacity;
    c.hostDrives.push_back(h);
}

void brandAsMaker(Controller& c) {
    c.branding = Branding{"Zor", "RAID Console", "RAID Storage Manager", kFullEditionRecord};
    c.capabilities.vendor = "Zor";
    c.bus.deviceId = kMakerEditionId;
}

void brandForKelda(Controller& c) {
    c.branding = Branding{"Kelda", "RAID Console", "RAID Console Plus", kFullEditionRecord};
    c.capabilities.vendor = "Kelda";
}

Enclosure& addSafteEnclosure(Controller& c, std::uint8_t channel, std::uint8_t target, const std::string& product,
                             const std::string& serial, std::uint8_t slots, std::uint8_t used) {
    PhysicalDevice processor = makeDisk(target, "TALLIS", product, 0, serial);
    processor.type = kDeviceTypeProcessor;
    addDevice(c, channel, processor);
    c.capabilities.safte = true;
    Enclosure e;
    e.channel = channel;
    e.target = target;
    e.vendor = "TALLIS";
    e.product = product;
    e.revision = "1.10";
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
    for (std::uint8_t t = 0; t < slots; ++t) e.slots.push_back(EnclosureSlot{t, false, DeviceRef{}});
    c.enclosures.push_back(e);
}

void setDefaultConfigBlocks(Controller& c) {
    c.config1 = configblock::defaults(c);
    c.config2 = c.config1;
}

World worldOf(std::vector<Controller> controllers) {
    World w;
    for (Controller& c : controllers) {
        setDefaultConfigBlocks(c);
        w.controllers.push_back(std::move(c));
    }
    return w;
}

}  // namespace rqdxemu::preset
