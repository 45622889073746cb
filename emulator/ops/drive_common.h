// What the logical-drive and mirror command families share: the drive a
// command names, the 4-byte word of a command, and the host drives and
// member disks that follow a drive when it changes.
#pragma once

#include <cstdint>
#include <string>

#include "ops/ops.h"

namespace rqdxemu {

// The logical drive the command's object names; "no such object" when there is none.
LogicalDrive* commandLogicalDrive(CommandContext& ctx);
// The command's 4-byte word; false (with "invalid request") when the data is shorter.
bool commandWord(CommandContext& ctx, std::uint32_t& word);
// A number a new drive may take: below 255, neither a logical nor a host drive.
bool isFreeNumber(const Controller& c, std::uint32_t number);
// A drive that may join a mirror, the pool or a new drive: present, ready and used by nothing.
bool isUnusedDrive(const Controller& c, const LogicalDrive& ld);
// Drops the host drives that sit on the drive.
void dropHostDrives(Controller& c, std::uint16_t drive);
// Firmware up to x.18 has no request that makes a host drive: a drive it
// makes at the top is at once the host drive of the same number, whole.
void hostNewDriveOnOldFirmware(Controller& c, std::uint16_t drive, std::uint64_t capacity);
// Gives the drive a new number; its disks follow.
void renumberLogicalDrive(Controller& c, LogicalDrive& ld, std::uint16_t number);
// A name of at most 8 characters from an 8-byte field.
std::string nameField(const std::uint8_t* name8);

}  // namespace rqdxemu
