// Look-ups by drive number and device address over the controller's object
// lists, the choice of a free drive number, and the feature tests. The
// lists are rebuilt by every rescan, so callers keep numbers and look the
// objects up again.
#include <vemorlib/controller.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>

#include "drive_common.h"

namespace {

namespace cr = rqdx::controllerrecord;

constexpr std::uint8_t kChannelFibre = 3;
constexpr std::uint8_t kChannelSata = 4;
constexpr std::uint16_t kAdjustedBit = 0x8000;
constexpr int kAdjustment = 32513;
constexpr int kNoneFree = 0xFFFF;

template <class List, class Match>
int IndexOf(const List& list, Match match) {
    int index = 0;
    for (const auto& object : list) {
        if (match(object)) return index;
        ++index;
    }
    return -1;
}

template <class List>
int IndexOfNumber(const List& list, int number) {
    if (number < 0 || number > 0xFFFF) return -1;
    return IndexOf(list, [number](const auto& o) { return o.GetNumber() == number; });
}

}  // namespace

int CController::FindLogDrive(int number) const {
    const auto wanted = static_cast<std::uint16_t>(number);
    return IndexOf(logDrives_, [wanted](const CLogDrive& d) { return d.GetNumber() == wanted; });
}

int CController::FindLogDriveAdjusted(int number) const {
    return IndexOf(logDrives_, [number](const CLogDrive& d) {
        const int stored = d.GetNumber();
        return ((stored & kAdjustedBit) != 0 ? stored - kAdjustment : stored) == number;
    });
}

int CController::FindMirrorDrive(int number) const { return IndexOfNumber(mirrorDrives_, number); }
int CController::FindArrayDrive(int number) const { return IndexOfNumber(arrayDrives_, number); }
int CController::FindHostDrive(int number) const { return IndexOfNumber(hostDrives_, number); }

int CController::FindPhysDrive(int channel, int id, int lun) const {
    return IndexOf(physDrives_, [=](const CPhysDrive& d) {
        return d.GetChannelIndex() == channel && d.GetTargetId() == id && d.GetLun() == lun;
    });
}

int CController::FindIoProcessor(int channel) const {
    return IndexOf(physDrives_, [channel](const CPhysDrive& d) {
        return d.GetChannelIndex() == channel && d.GetDeviceType() == rqdx::deviceinfo::kTypeIoProcessor;
    });
}

int CController::FindFreeDriveNumber(int wanted) const {
    // The same choice an operation makes when it takes several numbers at once.
    const int number = drive_common::FreeNumbers(*this).Take(wanted);
    return number < 0 ? kNoneFree : number;
}

bool CController::IsSataChannel(int channel) const {
    return IsChannelIndex(channel) && GetChannel(channel).type == kChannelSata;
}

bool CController::IsFibreChannel(int channel) const {
    return IsChannelIndex(channel) && GetChannel(channel).type == kChannelFibre;
}

bool CController::IsBbuSupported() const {
    return (GetFirmwareVersion() & 0xFFFFFF) >= kBbuFirmware &&
           le::get8(GetInfoArea(), ControllerInfoArea::kControllerRecord + cr::kBbuSupported) != 0;
}
