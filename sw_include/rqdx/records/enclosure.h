// The enclosure records (opcode family 0x0002xxxx). An enclosure is named by
// its address: the kind in the high 16 bits (1 SAF-TE, 2 the second
// intelligent class, 3 non-intelligent on the fault bus), its id within the
// kind in the low 16 bits. The emulated controller encodes them; the object
// model reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::enclosure {

inline constexpr std::uint32_t kKindShift = 16;
inline constexpr std::uint16_t kKindSafte = 1;
inline constexpr std::uint16_t kKindIntelligent2 = 2;
inline constexpr std::uint16_t kKindFaultBus = 3;
// Asked for a device (channel, target and LUN in the record): the controller
// answers with the enclosure's real address.
inline constexpr std::uint16_t kKindByDevice = 0xFFFF;
inline constexpr std::uint32_t kAddressByDevice = 0xFFFF;

inline constexpr std::uint32_t makeAddress(std::uint16_t kind, std::uint16_t id) {
    return (static_cast<std::uint32_t>(kind) << kKindShift) | id;
}
inline constexpr std::uint16_t kindOf(std::uint32_t address) { return static_cast<std::uint16_t>(address >> kKindShift); }
inline constexpr std::uint16_t idOf(std::uint32_t address) { return static_cast<std::uint16_t>(address); }

}  // namespace rqdx::enclosure

// The enclosure identification (opcode 0x20000, 51 bytes; krxEnclosureInfo).
// Bytes 12 to 43 are repeated in every slot assignment request.
namespace rqdx::enclosureinfo {

inline constexpr std::size_t kChannel = 0;   // u8, sent for an enclosure asked by device
inline constexpr std::size_t kTarget = 1;    // u8
inline constexpr std::size_t kLun = 2;       // u8
inline constexpr std::size_t kBusMark = 3;   // u8, kMatchBySlot: devices are matched by slot number only
inline constexpr std::size_t kAddress = 4;   // u32, kind << 16 | id
inline constexpr std::size_t kKindWord = 6;  // u16, the high half of the address
inline constexpr std::size_t kSlotCount = 8;     // u8
inline constexpr std::size_t kIdentity = 12;     // two u32 words that tell enclosures apart
inline constexpr std::size_t kIdentitySize = 8;
inline constexpr std::size_t kVendor = 20;       // char[8], need not be terminated
inline constexpr std::size_t kVendorSize = 8;
inline constexpr std::size_t kName = 28;         // char[12], need not be terminated
inline constexpr std::size_t kNameSize = 12;
inline constexpr std::size_t kRevision = 40;     // char[4], need not be terminated
inline constexpr std::size_t kRevisionSize = 4;
inline constexpr std::size_t kSize = 51;

// The part of the identification a slot assignment repeats.
inline constexpr std::size_t kSlotCopy = 12;
inline constexpr std::size_t kSlotCopySize = 32;

inline constexpr std::uint8_t kMatchBySlot = 3;

static_assert(kIdentity + kIdentitySize == kVendor);
static_assert(kVendor + kVendorSize == kName);
static_assert(kName + kNameSize == kRevision);
static_assert(kSlotCopy + kSlotCopySize == kRevision + kRevisionSize);
static_assert(kRevision + kRevisionSize <= kSize);

}  // namespace rqdx::enclosureinfo

// The enclosure summary (opcode 0x20001, 10 bytes): the address sent, the
// counts and the two controls back.
namespace rqdx::enclosuresummary {

inline constexpr std::size_t kAddress = 0;  // u32, sent
inline constexpr std::size_t kSlots = 4;    // u8
inline constexpr std::size_t kSupplies = 5; // u8
inline constexpr std::size_t kFans = 6;     // u8
inline constexpr std::size_t kSensors = 7;  // u8, temperature sensors
inline constexpr std::size_t kDoorLock = 8; // u8, a door lock is present
inline constexpr std::size_t kAlarm = 9;    // u8, an audible alarm is present
inline constexpr std::size_t kSize = 10;

static_assert(kAlarm + 1 == kSize);

}  // namespace rqdx::enclosuresummary

// The enclosure page request (opcode 0x20002): the head, then the page's
// data, read or written in place.
namespace rqdx::enclosurepage {

inline constexpr std::size_t kAddress = 0;     // u32
inline constexpr std::size_t kCount = 4;       // u32, entries or bytes asked for
inline constexpr std::size_t kPage = 8;        // u8
inline constexpr std::size_t kDataOffset = 9;  // u8, always kData
inline constexpr std::size_t kData = 12;
inline constexpr std::size_t kHeadSize = kData;

inline constexpr std::uint8_t kAlarm = 0;        // one byte: 0 off, 1 on
inline constexpr std::uint8_t kDoorLock = 1;     // one byte: 0 unlocked, 1 locked
inline constexpr std::uint8_t kSlotDevices = 2;  // one byte per slot: the device id
inline constexpr std::uint8_t kSlotStatus = 3;   // four bytes per slot
inline constexpr std::uint8_t kSupplies = 4;     // one byte per supply
inline constexpr std::uint8_t kFans = 5;         // one byte per fan
inline constexpr std::uint8_t kTemperatures = 6; // three bytes per sensor, then one for the enclosure
inline constexpr std::uint8_t kSetAlarm = 16;    // one byte sent
inline constexpr std::uint8_t kSetDoorLock = 17; // one byte sent

// Slot status: four bytes a slot; bit 0 of the fourth: occupied.
inline constexpr std::size_t kSlotStatusSize = 4;
inline constexpr std::size_t kSlotStatusFlags = 3;
inline constexpr std::uint8_t kSlotOccupied = 0x01;

// Temperatures: u16 degrees Celsius and a status byte a sensor.
inline constexpr std::size_t kSensorSize = 3;
inline constexpr std::size_t kSensorCelsius = 0;
inline constexpr std::size_t kSensorStatus = 2;

}  // namespace rqdx::enclosurepage

// The configuration of a non-intelligent enclosure (opcodes 0x20020 and
// 0x20024 write, 0x20021 read): always exchanged with the length
// kSize(m) for m entries.
namespace rqdx::enclosureconfig {

inline constexpr std::size_t kAddress = 0;   // u32
inline constexpr std::size_t kVendor = 4;    // char[12], up to 11 characters and a terminator
inline constexpr std::size_t kVendorSize = 12;
inline constexpr std::size_t kName = 16;     // char[12], up to 11 characters and a terminator
inline constexpr std::size_t kNameSize = 12;
inline constexpr std::size_t kCount = 28;    // u32, m
inline constexpr std::size_t kEntries = 32;  // m entries
inline constexpr std::size_t kHeadSize = 40; // the length of a record without entries

inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::size_t kEntryEnclosure = 0;  // u32, the enclosure id
inline constexpr std::size_t kEntryMark = 4;       // u8, kEntryMarkValue
inline constexpr std::size_t kEntryChannel = 5;    // u8
inline constexpr std::size_t kEntryTarget = 6;     // u8
inline constexpr std::size_t kEntrySlot = 7;       // u8
inline constexpr std::uint8_t kEntryMarkValue = 3;

// The most entries one command carries (its data length is 16 bits).
inline constexpr std::size_t kMaxEntries = (0xFFFF - kHeadSize) / kEntrySize;

inline constexpr std::size_t size(std::size_t entries) { return kHeadSize + kEntrySize * entries; }
inline constexpr std::size_t entry(std::size_t i) { return kEntries + kEntrySize * i; }

static_assert(kVendor + kVendorSize == kName);
static_assert(kName + kNameSize == kCount);
static_assert(size(kMaxEntries) <= 0xFFFF);

}  // namespace rqdx::enclosureconfig

// The status of a non-intelligent enclosure (opcode 0x20022, 8 bytes).
namespace rqdx::enclosurestatus {

inline constexpr std::size_t kAddress = 0;  // u32, sent
inline constexpr std::size_t kCount = 4;    // u32, the entries of its configuration
inline constexpr std::size_t kSlots = 4;    // u8, the low byte: the slot count the object shows
inline constexpr std::size_t kSize = 8;

}  // namespace rqdx::enclosurestatus
