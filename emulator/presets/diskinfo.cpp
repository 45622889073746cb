// A controller of firmware 2.42 whose disks show everything the disk
// information screen reads: on the SCSI channel a disk without S.M.A.R.T.
// running wide DT with domain validation and its write cache on, a good
// disk with a last status, errors and defects running narrow ST without
// disconnect, and a disk with S.M.A.R.T. exceptions and synchronous
// transfer off; a disk on a SATA channel; a disk reached over two paths on
// the first of two Fibre Channel loops. A second controller has no disks.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint8_t kWide = 0x10;
constexpr std::uint8_t kDt = 0x20;
constexpr std::uint8_t kNarrowSt = 0x01;  // settings given, neither wide nor DT
constexpr std::uint8_t kReadCache = 0x20;
constexpr std::uint8_t kWriteCache = 0x08;
constexpr std::uint32_t kDomainValidation = 0x0C;
constexpr std::uint8_t kLoopTargets = 126;

TransferSettings transfer(std::uint8_t flags, bool synchronous, std::uint32_t rate, bool disconnect,
                          std::uint8_t cacheBits, std::uint32_t deviceFlags = 0) {
    TransferSettings t;
    t.set = true;
    t.flags = flags;
    t.synchronous = synchronous ? 1 : 0;
    t.rate = rate;
    t.disconnect = disconnect ? 1 : 0;
    t.taggedQueues = 1;
    t.cacheBits = cacheBits;
    t.deviceFlags = deviceFlags;
    return t;
}

}  // namespace

World buildDiskInfoPreset() {
    Controller c = makeController("RX-6842MX", 0x00F20642, {2, 42, 1, 0x1B4}, 256);
    setPciSlot(c, {2, 6, 0x9642, 0x6842, 10});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 9);
    addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addChannel(c, kChannelFibre, 0, kLoopTargets);
    addChannel(c, kChannelFibre, 0, kLoopTargets);

    PhysicalDevice unknown = makeDisk(0, "KESTREL", "KS3607LW", k36GB, "3KL0-0-0");
    unknown.smartStatus = kSmartUnknown;
    unknown.transfer = transfer(kWide | kDt, true, 160000, true, kWriteCache, kDomainValidation);
    addDevice(c, 0, unknown);

    PhysicalDevice worn = makeDisk(1, "TALLIS", "TL7300UW", k73GB, "TL730-0-1");
    worn.lastStatus = 0x00020003;
    worn.errors.retries = 12;
    worn.errors.mediaErrors = 3;
    worn.grownDefects = 5;
    worn.primaryDefects = 117;
    worn.transfer = transfer(kNarrowSt, true, 10000, false, kReadCache);
    addDevice(c, 0, worn);

    PhysicalDevice failing = makeDisk(2, "MERIDIAN", "MD14600LW", k146GB, "MD1460-0-2");
    failing.smartStatus = 3;
    failing.transfer = transfer(kWide, false, 80000, true, kReadCache | kWriteCache);
    addDevice(c, 0, failing);

    addDevice(c, 1, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25D00"));

    PhysicalDevice twoPaths = makeDisk(1, "TALLIS", "TF14600FC", k146GB, "TF1460-2-1");
    twoPaths.ports = FibrePorts{true, true, true, 1};
    addDevice(c, 2, twoPaths);

    Controller diskless = makeController("RX-4810SA", 0x00F20643, {2, 42, 1, 0x1B4}, 128);
    setPciSlot(diskless, {2, 7, 0x9642, 0x4810, 11});
    brandForKelda(diskless);
    addChannel(diskless, kChannelScsi, 9);
    return worldOf({c, diskless});
}

}  // namespace rqdxemu
