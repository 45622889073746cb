/*
 * Turns a physical device and the channel it sits on into the device information record. encode
 * writes the newest layout into a zeroed record, and encodeFor rearranges that result for versions
 * with an older one, so a new field is filled in encode alone. Transfer settings stored on the
 * device take precedence; without them the values are derived from the channel's type. Several
 * fields apply to disks only and stay zero for other devices.
 */
#include "records/device_info.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace rqdxemu::deviceinfo {

namespace {

namespace r = rqdx::deviceinfo;

constexpr std::uint32_t kRateFibre = 200000;  // thousandths of MB/s
constexpr std::uint32_t kRateSata = 150000;
constexpr std::uint16_t kFrameSize = 2048;
constexpr std::uint8_t kTransferWide = 0x10;
constexpr std::uint8_t kRemovable = 0x01;
constexpr std::uint8_t kMediumUnlocked = 0x04;

// The transfer rate of a parallel SCSI bus by its speed class: classes 8 to
// 10 run at 160 MB/s, 11 and 12 (the chips that report their bus speed) at
// 320 MB/s, as the console sets disks up.
std::uint32_t scsiRate(std::uint8_t busType) {
    constexpr std::uint32_t kRates[] = {5000, 10000, 20000, 40000, 160000, 160000, 160000, 320000, 320000};
    // Clamping comes before the subtraction, so the index stays within the table: class 2 counts
    // as 4 and gives 5000, class 9 gives index 5 and 160000, class 15 counts as 12 and gives
    // 320000.
    const std::size_t i = std::clamp<std::size_t>(busType, 4, 12) - 4;
    return kRates[i];
}

std::uint32_t rateOf(const Channel& ch) {
    if (ch.type == kChannelFibre) return kRateFibre;
    if (ch.type == kChannelSata) return kRateSata;
    return scsiRate(ch.busType);
}

// Text longer than the field is cut, and text that fills it has no terminator; after a shorter one
// the record's zeros remain.
void putText(std::uint8_t* p, std::size_t offset, std::size_t size, const std::string& text) {
    std::memcpy(p + offset, text.data(), std::min(text.size(), size));
}

// A stable world wide name of the disk for fibre channels.
std::uint64_t worldWideName(const PhysicalDevice& d) {
    // This is the 64-bit FNV-1a hash of vendor, product and serial, so the name depends on nothing
    // else and changes when one of them does. The slashes keep "AB" and "C" apart from "A" and
    // "BC".
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : d.vendor + '/' + d.product + '/' + d.serial) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    // The top four bits are replaced by 2, the rest is kept: 0xCBF29CE484222325 would become
    // 0x2BF29CE484222325.
    return (hash & 0x0FFFFFFFFFFFFFFFull) | 0x2000000000000000ull;
}


}  // namespace

std::uint8_t negotiatedFlags(const Channel& ch) {
    return ch.type != kChannelSata && ch.type != kChannelFibre ? kTransferWide : 0;
}

Record encode(const Channel& ch, const PhysicalDevice& d) {
    Record b{};
    std::uint8_t* p = b.data();
    const bool disk = d.type == kDeviceTypeDisk;
    putText(p, r::kVendor, r::kVendorSize, d.vendor);
    putText(p, r::kProduct, r::kProductSize, d.product);
    putText(p, r::kRevision, r::kRevisionSize, d.revision);
    le::put32(p, r::kTransferRate, d.transfer.set ? d.transfer.rate : rateOf(ch));
    le::put32(p, r::kLogicalDrive, d.owner);
    // The field has 32 bits, so a larger capacity is reported as 0xFFFFFFFF instead of wrapping
    // round to a small number.
    le::put32(p, r::kCapacity, static_cast<std::uint32_t>(std::min<std::uint64_t>(d.capacity, 0xFFFFFFFFu)));
    le::put16(p, r::kSectorSize, static_cast<std::uint16_t>(d.sectorSize));
    le::put8(p, r::kReady, d.state == DeviceState::ready);
    le::put8(p, r::kInitialized, disk && d.initialized);
    le::put8(p, r::kType, d.type);
    // A removable device gives 0x01 while locked and 0x05 while unlocked; a fixed one leaves the
    // byte zero.
    if (d.removable) le::put8(p, r::kRemovable, d.locked ? kRemovable : kRemovable | kMediumUnlocked);
    le::put8(p, r::kWriteProtected, d.writeProtected ? 1 : 0);
    le::put8(p, r::kFragment, disk && d.fragment ? 1 : 0);
    le::put8(p, r::kSupportsSettings, disk && d.supportsSettings ? 1 : 0);
    // Stored settings are reported as they are, whatever the channel type. Without them a device
    // on neither SATA nor fibre gets wide, synchronous transfers with disconnect, and tagged
    // queues if it is a disk; on SATA and fibre these bytes stay zero.
    if (d.transfer.set) {
        le::put8(p, r::kTransferFlags, d.transfer.flags);
        le::put8(p, r::kSynchronous, d.transfer.synchronous);
        le::put8(p, r::kDisconnect, d.transfer.disconnect);
        le::put8(p, r::kTaggedQueues, d.transfer.taggedQueues);
        le::put8(p, r::kCacheBits, d.transfer.cacheBits);
    } else if (ch.type != kChannelSata && ch.type != kChannelFibre) {
        le::put8(p, r::kTransferFlags, negotiatedFlags(ch));
        le::put8(p, r::kSynchronous, 1);
        le::put8(p, r::kDisconnect, 1);
        le::put8(p, r::kTaggedQueues, disk);
    }
    le::put32(p, r::kLastStatus, d.lastStatus);
    le::put32(p, r::kCheckResult, d.surfaceCheck.result);
    le::put32(p, r::kCheckSecond, d.surfaceCheck.second);
    le::put8(p, r::kCheckPercent, d.surfaceCheck.percent);
    le::put8(p, r::kCheckState, d.surfaceCheck.running ? r::kCheckRunning : 0);
    le::put32(p, r::kFlags, d.transfer.deviceFlags);
    le::put8(p, r::kTargetId, d.target);
    le::put8(p, r::kLun, d.lun);
    if (ch.type == kChannelFibre) {
        le::put8(p, r::kFibre, 1);
        if (d.ports.dualPorted) {
            le::put8(p, r::kSecondPath, 1);
            le::put8(p, r::kPortA, d.ports.portA ? 1 : 0);
            le::put8(p, r::kPortB, d.ports.portB ? 1 : 0);
            le::put8(p, r::kPortBOffset, d.ports.portBOffset);
        }
        le::put16(p, r::kFrameSize, kFrameSize);
        const std::uint64_t name = worldWideName(d);
        // The high half goes first, although each half is written little-endian by itself.
        le::put32(p, r::kWorldWideName, static_cast<std::uint32_t>(name >> 32));
        le::put32(p, r::kWorldWideName + 4, static_cast<std::uint32_t>(name));
    }
    if (disk && d.initialized) le::put8(p, r::kFormat, d.oldFormat ? r::kFormatOld : r::kFormatCurrent);
    le::put32(p, r::kTotalCapacity, static_cast<std::uint32_t>(std::min<std::uint64_t>(d.capacity, 0xFFFFFFFFu)));
    le::put32(p, r::kSmartStatus, static_cast<std::uint32_t>(disk ? d.smartStatus : kSmartUnknown));
    return b;
}

// Each move copies a field from its place in the newest layout to its place on the wire. No moves
// means the version uses the newest layout as it is. A field without a move is dropped, and wire
// bytes no move reaches stay zero. Reading from one record and writing to another keeps a move
// from overwriting a field that is still to be copied.
Record encodeFor(std::uint32_t version, const Channel& ch, const PhysicalDevice& d) {
    const Record full = encode(ch, d);
    const auto moves = r::olderLayout(version);
    if (moves.empty()) return full;
    Record wire{};
    for (const r::Move& m : moves) std::memcpy(wire.data() + m.wire, full.data() + m.record, m.width);
    return wire;
}

}  // namespace rqdxemu::deviceinfo
