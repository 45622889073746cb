// Enclosures as the controller names them: by address (kind << 16 | id,
// the id counting the enclosures of one kind in the order the controller
// holds them), through their own processor device, and through the slot
// that holds a disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

// The enclosure an address names, or null.
Enclosure* enclosureAt(Controller& c, std::uint32_t address);
const Enclosure* enclosureAt(const Controller& c, std::uint32_t address);
// The address of an enclosure of the controller.
std::uint32_t enclosureAddress(const Controller& c, const Enclosure& e);
// The intelligent enclosure whose processor is the device at channel index,
// target and LUN, or null.
const Enclosure* enclosureOfProcessor(const Controller& c, std::uint8_t channel, std::uint8_t target,
                                      std::uint8_t lun);
// The two identification words that tell enclosures apart.
std::uint32_t enclosureIdentity1(const Enclosure& e);
std::uint32_t enclosureIdentity2(const Enclosure& e);

// Where a disk sits: the intelligent enclosure and slot assigned to it, or
// the non-intelligent enclosure whose configuration names it.
struct SlotPlace {
    const Enclosure* enclosure = nullptr;
    std::uint32_t address = 0;
    std::size_t slot = 0;
};
SlotPlace slotOfDevice(const Controller& c, DeviceRef device);

// The automatic hot plug of the slot at a device's address, the disk there
// or gone: the mode is the enclosure's kind (1 SAF-TE, 2 the second
// intelligent class, 3 fault bus; 0 in no enclosure), the state 0 idle,
// 1 a failed disk, 2 awaiting a disk.
struct HotPlugSlot {
    std::uint8_t mode = 0;
    bool manualOverride = false;
    std::uint8_t state = 0;
};
inline constexpr std::uint8_t kSlotIdle = 0;
inline constexpr std::uint8_t kSlotFailed = 1;
inline constexpr std::uint8_t kSlotAwaitingDisk = 2;
HotPlugSlot hotPlugSlotOf(const Controller& c, DeviceRef device);

}  // namespace rqdxemu
