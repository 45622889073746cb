// The hot-plug screens: the operator chooses where a disk goes in, the
// controller is prepared, the disk is plugged in and checked, and the
// console asks before it is used, as a free disk or a new logical drive, in
// place of an array member, or as a mirror component. Every road ends the
// controller's hot-plug state.
#pragma once

#include <cstdint>

#include <list/list.h>

class CController;
class CLogDrive;
class CMirrorDrive;

// The values of the last target selection: the channel in the high byte,
// the target ID in the low byte; a Fibre Channel channel stands as a whole
// (low byte 0), since the disk may log in at any ID there.
extern CList<std::uint16_t> lstChnID;

// Fills lstChnID: the preset (when *channel is not -1), the free disks, then
// the free targets of every channel (with clusterOnly, of the cluster
// channels alone). 1.
int HotPlugCreateTargetIDList(CController* controller, int* channel, int* target, int clusterOnly);
// The operator's choice of where the disk goes in; *target -1 on a Fibre
// Channel channel. 1 when a target was chosen, else 0.
int HotPlugGetTargetID(CController* controller, int* channel, int* target, int clusterOnly);

// Brings a new disk in as a free disk, or with makeLogDrive as a new logical
// drive named after its place (*number gets its number). channel -1 asks
// for the place. 1 on success, 0 on failure or a decline.
int HotPlugAddDisk(CController* controller, int makeLogDrive, std::uint32_t* number, int channel, int target);

// The array member drive is replaced by a hot-plugged disk: a member taken
// by a hot fix (its array entry byte 8 set) gets a new dedicated hot fix,
// any other member the new disk in its place. The first asks for the place
// unless the member sits on a Fibre Channel loop; the second takes it
// (channel -1: it asks). 1 on success, 0 on failure or a decline.
int HotPlugReplaceLogDrive(CController* controller, CLogDrive* drive);
int HotPlugReplaceLogDrive2(CController* controller, CLogDrive* drive, int channel, int target);

// A hot-plugged disk becomes a component of the mirror drive; a disk
// smaller than the first component is taken apart again and the operator
// may retry. 1 when the component was linked.
int HotPlugMdrAddMirrorComp(CMirrorDrive* mirror, int channel, int target);

// The failed-member test of an array member whose entry byte 8 is 0: the
// last entry in a failed state whose drive is listed with byte 8 0, and the
// member's own entry (both -1 when there is none).
struct FailedMemberTest {
    int failedEntry = -1;
    int ownEntry = -1;
    // Another member has failed: the member may not be replaced before it.
    bool Blocks() const { return failedEntry >= 0 && failedEntry != ownEntry; }
};
FailedMemberTest HotPlugFailedMemberTest(const CController& controller, const CLogDrive& drive);

// The name of a logical drive that hot plug makes: "PD_A003" for channel 0, target 3.
void HotPlugDriveName(char (&name)[16], int channel, int target);
