// The enclosure clean-up before an array or mirror drive goes away: the
// drive's disks leave the slot tables of intelligent enclosures and the
// stored configurations of non-intelligent ones.
#pragma once

#include <vemorlib/vemor_base.h>

class CController;
class CLogDrive;

namespace drive_enclosure {

// Above this firmware minor version the controller keeps the enclosures itself.
inline constexpr std::uint8_t kLastCleanupMinor = 41;

// Every disk of the drives that sits in an enclosure of a kind other than the non-intelligent one is
// marked free in that enclosure's slot table; a table is written back when the next disk lies in
// another enclosure and at the end. A failing enclosure call leaves its word in asker.
bool ClearSlotTableEntries(CController& controller, CLogDrive* const* drives, int count, CVemorBase& asker);
// Every disk of the drives that sits in a non-intelligent enclosure loses its entry in that
// enclosure's configuration; the disks of one enclosure that follow each other go in one edit.
bool RemoveConfigEntries(CController& controller, CLogDrive* const* drives, int count, CVemorBase& asker);

}  // namespace drive_enclosure
