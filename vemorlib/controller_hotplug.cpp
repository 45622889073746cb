// Hot plug of a disk: the driver is prepared (the host drives that must be
// quiet and the channels involved), the controller is told where the disk
// will arrive, the arrived disk is checked, and it becomes a new drive, a
// free disk or the replacement of a failed member. Every road ends the
// controller's hot-plug state; a failure keeps the word that explains it.
#include <vemorlib/controller.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxarrays.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxhostdrives.h>
#include <krxlib/krxmaintenance.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/device_info.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

namespace hp = rqdx::settings::hotplug;
namespace di = rqdx::deviceinfo;
namespace dr = krxDeviceRequestLayout;

constexpr std::uint16_t kAnnounceTimeout = 120;
constexpr std::uint8_t kDriverOn = 1;
constexpr std::uint8_t kDriverOff = 0;
constexpr std::uint8_t kTargetListMinor = 23;
constexpr std::uint32_t kOldFormatFirmware = 0x210000;
constexpr std::uint32_t kDiskSectorSize = 512;
constexpr std::uint8_t kAnyTarget = 0xFF;
// Targets of a channel the device walks look at, at most.
constexpr int kMaxTargetIndex = 128;
constexpr std::size_t kAddRecordSize = hp::kAddDrives + ControllerHotPlug::kHostDrives + 1;

void RealSleep(unsigned milliseconds) {
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

CController::SleepFunction g_sleep = RealSleep;

// The device information of the device at a target index of a channel.
krxStatus DeviceInfoAt(std::uint16_t controller, int channel, int index, std::uint8_t* info) {
    std::memset(info, 0, di::kSize);
    le::put16(info, dr::kController, controller);
    le::put16(info, dr::kChannel, static_cast<std::uint16_t>(channel));
    le::put16(info, dr::kTarget, static_cast<std::uint16_t>(index));
    return krxGetDeviceInfo(info);
}

// The record of a Fibre Channel preparation step (krxHotPlugChannelSize bytes).
void FibreRecord(std::uint8_t* record, std::uint32_t step, std::uint8_t channelNumber) {
    std::memset(record, 0, krxHotPlugChannelSize);
    le::put32(record, hp::kFibreStep, step);
    le::put16(record, hp::kFibreLength, hp::kFibreLengthValue);
    le::put8(record, hp::kFibreChannel, channelNumber);
}

// The record of a finish and of a replacement: the new drive's number and one disk entry.
void FinishRecord(std::uint8_t* record, std::uint32_t number, std::uint8_t channelNumber, int target, int format) {
    std::memset(record, 0, hp::kFinishSize);
    le::put32(record, hp::kFinishNumber, number);
    le::put16(record, hp::kFinishEntries, 1);
    record[hp::kFinishChannel] = channelNumber;
    record[hp::kFinishTarget] = static_cast<std::uint8_t>(target);
    record[hp::kFinishFormat] = static_cast<std::uint8_t>(format);
}

bool AddUnique(std::uint16_t* list, std::uint16_t& count, std::size_t room, std::uint16_t value) {
    if (std::find(list, list + count, value) != list + count) return true;
    if (count >= room) return false;
    list[count++] = value;
    return true;
}

}  // namespace

void CController::SetHotPlugSleep(SleepFunction sleep) { g_sleep = sleep ? sleep : RealSleep; }

// ---- the driver's side ------------------------------------------------------

bool CController::SetHotPlugState(bool on) {
    const std::uint8_t code = on ? kDriverOn : kDriverOff;
    const krxStatus list = krxSetDriverHotPlugList(Address(), code, hotPlug_.hostDriveCount, hotPlug_.hostDrives);
    if (on && !Keep(list)) return false;
    for (std::uint16_t i = 0; i < hotPlug_.channelCount; ++i) {
        const krxStatus entry = krxSetDriverHotPlugEntry(Address(), code, hotPlug_.channels[i]);
        if (on && !Keep(entry)) return false;
    }
    if (!on) SetError(krxSuccess);
    return true;
}

bool CController::UndoDriverHotPlug() {
    SetHotPlugState(false);
    krxSetDriverConfigMode(Address(), krxConfigModeEnd | krxConfigModeHotPlug, 0, 0);
    return true;
}

// The host drives of the top drive above a logical drive: its array drive
// when it has one, else its mirror drive, else the logical drive itself.
void CController::AddTopHostDrives(int logIndex) {
    if (logIndex < 0 || logIndex >= logDrives_.Count()) return;
    const CLogDrive& drive = logDrives_[logIndex];
    const KRXArray<int>* links = &drive.GetHostDrives();
    if (drive.GetArrayIndex() >= 0 && drive.GetArrayIndex() < arrayDrives_.Count())
        links = &arrayDrives_[drive.GetArrayIndex()].GetHostDriveLinks();
    else if (drive.GetMirrorIndex() >= 0 && drive.GetMirrorIndex() < mirrorDrives_.Count())
        links = &mirrorDrives_[drive.GetMirrorIndex()].GetHostDrives();
    for (int link : *links)
        if (link >= 0 && link < hostDrives_.Count())
            AddUnique(hotPlug_.hostDrives, hotPlug_.hostDriveCount, ControllerHotPlug::kHostDrives,
                      hostDrives_[link].GetNumber());
}

bool CController::PrepareHotPlug(int channel, int logIndex, bool exclude) {
    if (!IsChannelIndex(channel)) return Fail(vemorErrInvalidParameter);
    const bool withDrive = logIndex >= 0 && logIndex < logDrives_.Count() && !exclude;
    hotPlug_.hostDriveCount = 0;
    hotPlug_.channelCount = 0;
    for (const CPhysDrive& disk : physDrives_)
        if (disk.GetChannelIndex() == channel && disk.GetDeviceType() == di::kTypeDisk)
            AddTopHostDrives(disk.GetLogDriveLink());
    if (withDrive) AddTopHostDrives(logIndex);

    hotPlug_.channels[0] = static_cast<std::uint16_t>(channel);
    hotPlug_.channelFlags[0] = 1;
    hotPlug_.channelCount = 1;
    if (withDrive) {
        for (int disk : logDrives_[logIndex].GetDisks()) {
            if (disk < 0 || disk >= physDrives_.Count()) continue;
            const int ch = physDrives_[disk].GetChannelIndex();
            if (!IsChannelIndex(ch)) continue;
            const std::uint16_t before = hotPlug_.channelCount;
            AddUnique(hotPlug_.channels, hotPlug_.channelCount, static_cast<std::size_t>(kChannels),
                      static_cast<std::uint16_t>(ch));
            if (hotPlug_.channelCount != before) hotPlug_.channelFlags[before] = 0;
        }
    }
    if (IsFibreChannel(channel) && !PrepareFibreChannels(channel)) return false;
    SetError(krxSuccess);
    return true;
}

// A Fibre Channel loop is first told that a disk is coming, then each
// channel involved until it is ready; the loop may need several tries.
bool CController::PrepareFibreChannels(int channel) {
    std::uint8_t record[krxHotPlugChannelSize];
    FibreRecord(record, hp::kFibreStepLoop, GetChannel(channel).number);
    if (!Keep(krxCmd_0x20000082(Address(), krxChannelObject(GetChannel(channel).address), record))) return false;
    for (std::uint16_t i = 0; i < hotPlug_.channelCount; ++i) {
        const ControllerChannel& ch = GetChannel(hotPlug_.channels[i]);
        krxStatus status = krxSuccess;
        for (int attempt = 1; attempt <= kFibreTries; ++attempt) {
            FibreRecord(record, hp::kFibreStepChannel, ch.number);
            status = krxCmd_0x20000082(Address(), krxChannelObject(ch.address), record);
            if (status == krxSuccess || attempt == kFibreTries) break;
            g_sleep(kFibrePauseMs);
        }
        if (!Keep(status)) return false;
        std::memcpy(hotPlug_.fibreAnswers[i], record + hp::kFibreAnswer, ControllerHotPlug::kFibreAnswerSize);
    }
    return true;
}

// ---- the controller's hot-plug state ---------------------------------------

bool CController::BeginHotPlug(int channel, int logIndex, bool exclude, bool prepare) {
    hotPlug_.prepared = prepare ? 1 : 0;
    if (prepare) {
        krxSetDriverConfigMode(Address(), krxConfigModeHotPlug, kAnnounceTimeout, 0);
        if (!PrepareHotPlug(channel, logIndex, exclude) || !SetHotPlugState(true)) {
            const std::uint32_t error = GetError();
            UndoDriverHotPlug();
            hotPlug_.prepared = 0;
            return Fail(error);
        }
    }
    if (Keep(krxBeginHotPlug(Address()))) return true;
    // A hot-plug state left over from an earlier run is ended and begun afresh.
    krxEndHotPlug(Address());
    if (Keep(krxBeginHotPlug(Address()))) return true;
    const std::uint32_t error = GetError();
    if (hotPlug_.prepared) UndoDriverHotPlug();
    hotPlug_.prepared = 0;
    return Fail(error);
}

// A caller that ends hot plug after a failed step reports that step's
// failure afterwards, so a word already held is kept; only after steps
// that succeeded does the end's own status reach the error word.
bool CController::EndHotPlug() {
    const std::uint32_t earlier = GetError();
    const krxStatus status = krxEndHotPlug(Address());
    if (hotPlug_.prepared) UndoDriverHotPlug();
    hotPlug_.prepared = 0;
    SetError(earlier != krxSuccess ? earlier : status);
    return true;
}

// Ends hot plug after a failure without losing the word of the failure.
void CController::EndHotPlugKeeping(std::uint32_t error) {
    EndHotPlug();
    SetError(error);
}

// ---- the steps of one hot plug ---------------------------------------------

bool CController::HotPlugCreateTargetList(std::uint8_t* targets) {
    if (!targets) return Fail(vemorErrInvalidParameter);
    std::memset(targets + hp::kTargetsBitmap, 0xFF, hp::kMaxTargets / 8);
    targets[hp::kTargetsUsable] = static_cast<std::uint8_t>(std::min<unsigned>(targets[hp::kTargetsCount], hp::kMaxTargets));
    if (GetFirmwareMinor() >= kTargetListMinor) SetError(krxGetHotPlugTargets(Address(), krxObjectController, targets));
    const unsigned usable = std::min<unsigned>(targets[hp::kTargetsUsable], hp::kMaxTargets);
    targets[hp::kTargetsUsable] = static_cast<std::uint8_t>(usable);
    // A target whose disk takes a used enclosure slot is not offered.
    const int channel = targets[hp::kTargetsChannel];
    for (unsigned id = 0; id < usable; ++id) {
        std::uint8_t& byte = targets[hp::kTargetsBitmap + id / 8];
        const auto bit = static_cast<std::uint8_t>(1u << (id % 8));
        if ((byte & bit) == 0) continue;
        const int disk = FindPhysDrive(channel, static_cast<int>(id), 0);
        std::uint32_t used = 0;
        if (disk >= 0 && physDrives_[disk].IsEnclosureSlotUsed(&used) && used != 0)
            byte = static_cast<std::uint8_t>(byte & ~bit);
    }
    SetError(krxSuccess);
    return true;
}

bool CController::HotPlugAddDisk(int channel, int target, int logIndex, bool exclude, bool prepare) {
    // On a Fibre Channel loop the disk may log in at any ID: target -1 goes out as 0xFF.
    const bool anyId = IsChannelIndex(channel) && IsFibreChannel(channel) && target == -1;
    if (!IsChannelIndex(channel) || (!anyId && (target < 0 || target > 0xFF))) return Fail(vemorErrInvalidParameter);
    if (!BeginHotPlug(channel, logIndex, exclude, prepare)) return false;
    std::uint8_t record[kAddRecordSize] = {};
    record[hp::kAddChannel] = GetChannel(channel).number;
    record[hp::kAddTarget] = anyId ? kAnyTarget : static_cast<std::uint8_t>(target);
    const std::uint16_t count = std::min<std::uint16_t>(hotPlug_.hostDriveCount, ControllerHotPlug::kHostDrives);
    record[hp::kAddCount] = static_cast<std::uint8_t>(count);
    for (std::uint16_t i = 0; i < count; ++i) record[hp::kAddDrives + i] = static_cast<std::uint8_t>(hotPlug_.hostDrives[i]);
    const bool withDrive = logIndex >= 0 && logIndex < logDrives_.Count();
    const krxStatus status =
        withDrive ? krxCmd_0x10000003(Address(), logDrives_[logIndex].GetNumber(), record, sizeof record)
                  : krxCmd_0x10000002(Address(), 0xFFFFFFFF, record, sizeof record);
    if (Keep(status)) return true;
    EndHotPlugKeeping(status);
    return false;
}

bool CController::HotPlugCheckDisk(int channel, int* target, std::uint32_t minimum, int format) {
    if (!IsChannelIndex(channel) || !target) return Fail(vemorErrInvalidParameter);
    SetError(krxSuccess);
    const bool fibre = IsFibreChannel(channel);
    if (!fibre || *target != -1) {
        std::uint8_t info[hp::kCheckSize] = {};
        info[hp::kCheckChannel] = GetChannel(channel).number;
        info[hp::kCheckTarget] = static_cast<std::uint8_t>(*target);
        info[hp::kCheckFormat] = static_cast<std::uint8_t>(format);
        const krxStatus status = krxGetHotPlugInfo(Address(), info);
        if (status != krxSuccess) {
            SetError(status);
        } else if (le::get32(info, hp::kCheckWord4) == 0 || le::get32(info, hp::kCheckWord12) == 0 ||
                   info[hp::kCheckByte46] == 0 || info[hp::kCheckByte47] == 0) {
            SetError(vemorErrDiskNotFound);
        } else if (le::get32(info, hp::kCheckSectorSize) != kDiskSectorSize ||
                   (minimum != 0 && le::get32(info, hp::kCheckCapacity) < minimum)) {
            SetError(vemorErrCapacityTooLow);
        }
    }
    // A Fibre Channel disk may log in at another ID than the one expected.
    if (fibre && (*target == -1 || GetError() == vemorErrDiskNotFound)) FindFibreDisk(channel, target, minimum);
    if (GetError() == krxSuccess) return true;
    EndHotPlugKeeping(GetError());
    return false;
}

// Walks the channel from its last device down for a ready disk the object
// lists do not know yet; leaves the result in the error word.
bool CController::FindFibreDisk(int channel, int* target, std::uint32_t minimum) {
    RescanChannel(channel, false);
    std::vector<std::vector<std::uint8_t>> devices;
    std::uint8_t info[di::kSize];
    for (int index = 0; index < kMaxTargetIndex; ++index) {
        const krxStatus status = DeviceInfoAt(Address(), channel, index, info);
        if (status == krxErrMalformed) break;  // beyond the channel's last device
        if (!Keep(status)) return false;
        devices.emplace_back(info, info + di::kSize);
    }
    for (auto it = devices.rbegin(); it != devices.rend(); ++it) {
        const std::uint8_t* d = it->data();
        if (d[di::kType] != di::kTypeDisk || le::get16(d, di::kReady) == 0) continue;
        const int id = d[di::kTargetId];
        if (FindPhysDrive(channel, id, d[di::kLun]) >= 0) continue;
        *target = id;
        const std::uint32_t capacity = le::get32(d, di::kCapacity);
        if (minimum != 0 && capacity != 0 && capacity < minimum) return Fail(vemorErrCapacityTooLow);
        SetError(krxSuccess);
        return true;
    }
    return Fail(vemorErrDiskNotFound);
}

bool CController::HotPlugFinish(int channel, int target, int* number, bool freeDisk, bool rescan, int format) {
    if (!IsChannelIndex(channel) || target < 0 || target > 0xFF) return Fail(vemorErrInvalidParameter);
    if (builders_.Count() == 0) {
        EndHotPlugKeeping(vemorErrNoFreeSpace);
        return false;
    }
    const std::uint16_t drive = builders_[0].GetNumber();
    std::uint8_t record[hp::kFinishSize];
    FinishRecord(record, drive, GetChannel(channel).number, target, format);
    const krxStatus status = krxFinishHotPlug(Address(), record, sizeof record);
    SetError(status);
    EndHotPlug();
    krxStatus result = status;
    if (status == krxSuccess && freeDisk)
        result = FreeNewDisk(drive);
    else if (status == krxSuccess && number)
        *number = drive;
    RescanWhenAsked(rescan);
    return Keep(result);
}

// The new drive of a free-disk finish is taken apart again at once, so that
// the disk stays free; the first failure (the lock, the removal, the
// commit) is the finish's, since the disk is then still a drive of its own.
krxStatus CController::FreeNewDisk(std::uint16_t drive) {
    if (!StartMaintMode(drive)) return GetError();
    krxStatus result = krxDeleteLogDrive(Address(), drive);
    const krxStatus commit = krxCommitConfig(Address(), krxObjectController);
    if (result == krxSuccess) result = commit;
    StopMaintMode(drive);
    return result;
}

int CController::HotPlugFormat(int logIndex) {
    if ((GetFirmwareVersion() & 0xFFFFFF) < kOldFormatFirmware) return hp::kFormatCurrent;
    if (logIndex < 0 || logIndex >= logDrives_.Count()) return hp::kFormatCurrent;
    const CLogDrive& drive = logDrives_[logIndex];
    bool old = false;
    if (drive.GetArrayIndex() >= 0 && drive.GetArrayIndex() < arrayDrives_.Count())
        old = arrayDrives_[drive.GetArrayIndex()].HasOldFormatMember();
    else if (drive.GetMirrorIndex() >= 0 && drive.GetMirrorIndex() < mirrorDrives_.Count())
        old = mirrorDrives_[drive.GetMirrorIndex()].HasOldFormatMember();
    else
        old = drive.HasOldFormatMember();
    return old ? hp::kFormatOld : hp::kFormatCurrent;
}

bool CController::HotPlugReplace(int channel, int target, int logIndex, bool rescan) {
    if (!IsChannelIndex(channel) || target < 0 || target > 0xFF || logIndex < 0 || logIndex >= logDrives_.Count())
        return Fail(vemorErrInvalidParameter);
    const int format = HotPlugFormat(logIndex);
    std::uint8_t record[hp::kFinishSize];
    FinishRecord(record, builders_.Count() > 0 ? builders_[0].GetNumber() : 0xFFFF, GetChannel(channel).number, target,
                 format);
    const krxStatus status =
        krxHotPlugReplaceDrive(Address(), logDrives_[logIndex].GetNumber(), record, sizeof record);
    EndHotPlug();
    RescanWhenAsked(rescan);
    return Keep(status);
}

bool CController::HotPlugReplaceDisk(int channel, int target, int* number, bool freeDisk, bool rescan, int format) {
    int found = target;
    if (!HotPlugCheckDisk(channel, &found, 0, format)) return false;
    return HotPlugFinish(channel, found, number, freeDisk, rescan, format);
}

bool CController::HotPlugCheckAndReplace(int channel, int* target, int logIndex, bool rescan) {
    if (!target) return Fail(vemorErrInvalidParameter);
    if (!HotPlugCheckDisk(channel, target, 0, HotPlugFormat(logIndex))) return false;
    return HotPlugReplace(channel, *target, logIndex, rescan);
}

bool CController::ScanFibreTarget(int channel, int target) {
    if (!IsChannelIndex(channel) || target < 0 || target > 0xFF) return Fail(vemorErrInvalidParameter);
    krxStatus status = krxSuccess;
    if (IsFibreChannel(channel)) {
        std::uint8_t bitmap[krxHotPlugChannelSize] = {};
        bitmap[target / 8] = static_cast<std::uint8_t>(1u << (target % 8));
        status = krxCmd_0x20000082(Address(), krxChannelObject(GetChannel(channel).address), bitmap);
    }
    for (int c = 0; c < summary_.channelCount; ++c) EndHotPlug();
    RescanWhenAsked(true);
    return Keep(status);
}
