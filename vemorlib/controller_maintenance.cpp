// Maintenance (configuration) mode, the enclosure configuration lock and
// exclusive access. Every drive change runs inside one of these brackets;
// the driver is told first, so that it holds back host I/O on what the
// controller is about to change.
#include <vemorlib/controller.h>

#include <krxlib/krxdriver.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxenclosures.h>
#include <krxlib/krxmaintenance.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>

namespace {

// From this minor version on the controller locks single drives.
constexpr std::uint8_t kDriveLockMinor = 23;
// The enclosure lock exists after this firmware version (low 24 bits).
constexpr std::uint32_t kLastVersionWithoutEnclosureLock = 0x200000;
constexpr std::uint16_t kAnnounceTimeout = 120;

std::uint16_t DriveValue(int drive) { return static_cast<std::uint16_t>(drive); }

}  // namespace

bool CController::StartMaintMode(int drive) {
    if (GetFirmwareMinor() < kDriveLockMinor) {
        if (!LockConfiguration()) return false;
        return SyncHostDrives();
    }
    return LockDriveConfiguration(drive);
}

bool CController::StopMaintMode(int drive) {
    return GetFirmwareMinor() < kDriveLockMinor ? UnlockConfiguration() : UnlockDriveConfiguration(drive);
}

bool CController::LockConfiguration() {
    // The announcement only warns the driver; a driver that does not take
    // it does not stop the lock.
    krxSetDriverConfigMode(Address(), krxConfigModeLock, kAnnounceTimeout, 0);
    const krxStatus status = krxBeginMaintenance(Address(), krxObjectController);
    configLock_ = 1;
    return Keep(status);
}

bool CController::UnlockConfiguration() {
    krxSetDriverConfigMode(Address(), krxConfigModeEnd | krxConfigModeLock, 0, 0);
    SetError(krxEndMaintenance(Address(), krxObjectController));
    configLock_ = 0;
    return true;
}

bool CController::LockDriveConfiguration(int drive) {
    krxSetDriverConfigMode(Address(), krxConfigModeDriveLock, kAnnounceTimeout, DriveValue(drive));
    std::uint8_t word[4];
    le::put32(word, 0, static_cast<std::uint32_t>(drive));
    return Keep(krxBeginMaintenanceTimed(Address(), krxObjectController, word));
}

bool CController::UnlockDriveConfiguration(int drive) {
    krxSetDriverConfigMode(Address(), krxConfigModeEnd | krxConfigModeDriveLock, 0, DriveValue(drive));
    std::uint8_t word[4];
    le::put32(word, 0, static_cast<std::uint32_t>(drive));
    SetError(krxEndMaintenanceTimed(Address(), krxObjectController, word));
    return true;
}

bool CController::RenewConfigLock() {
    UnlockConfiguration();
    return LockConfiguration();
}

bool CController::SyncHostDrives() {
    for (const CLogDrive& drive : logDrives_)
        if (drive.GetHostDrives().Count() > 0) SetError(krxCmd_0x12(Address(), drive.GetNumber()));
    return true;
}

// The host drive's writes reach the disks through every logical drive
// under it, so each of those is synchronised; all are asked even when one
// refuses, and the first refusal is kept.
bool CController::SyncDrivesBelow(const CHostDrive& host) {
    const std::uint16_t number = host.GetDriveNumber();
    const KRXArray<int>* members = nullptr;
    if (const int a = FindArrayDrive(number); a >= 0)
        members = &arrayDrives_[a].GetMembers();
    else if (const int m = FindMirrorDrive(number); m >= 0)
        members = &mirrorDrives_[m].GetMembers();
    if (!members) return Keep(krxCmd_0x12(Address(), number));
    krxStatus first = krxSuccess;
    for (int member : *members) {
        if (member < 0 || member >= logDrives_.Count()) continue;
        const krxStatus status = krxCmd_0x12(Address(), logDrives_[member].GetNumber());
        if (first == krxSuccess) first = status;
    }
    return Keep(first);
}

// The lock nests: a change that takes it inside another change's bracket
// sends nothing, and only the outermost release frees the enclosures.
bool CController::LockEnclosureConfig() {
    if ((GetFirmwareVersion() & 0xFFFFFF) <= kLastVersionWithoutEnclosureLock) return Fail(vemorErrFirmwareVersion);
    if (enclosureNesting_ > 0) {
        ++enclosureNesting_;
        SetError(krxSuccess);
        return true;
    }
    std::uint8_t zero = 0;
    if (!Keep(krxCmd_0x20026(Address(), &zero))) return false;
    enclosureNesting_ = 1;
    return true;
}

bool CController::UnlockEnclosureConfig() {
    if ((GetFirmwareVersion() & 0xFFFFFF) <= kLastVersionWithoutEnclosureLock) return Fail(vemorErrFirmwareVersion);
    if (enclosureNesting_ > 1) {
        --enclosureNesting_;
        SetError(krxSuccess);
        return true;
    }
    enclosureNesting_ = 0;
    std::uint8_t zero = 0;
    SetError(krxCmd_0x20027(Address(), &zero));
    return true;
}

bool CController::BeginExclusiveAccess() {
    if (exclusiveNesting_ == 0 && !Keep(krxCmd_0x70(Address(), krxObjectController))) return false;
    ++exclusiveNesting_;
    return true;
}

bool CController::EndExclusiveAccess() {
    if (exclusiveNesting_ == 0) return true;
    if (--exclusiveNesting_ == 0) SetError(krxCmd_0x71(Address(), krxObjectController));
    return true;
}
