// Rescans of a channel or of one device, the channel scan mode of the
// driver and the device value.
#include <vemorlib/controller.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxmaintenance.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>

namespace {

// From this minor version on the controller scans by channel and target itself.
constexpr std::uint8_t kTargetScanMinor = 23;
constexpr int kIds = 128;
constexpr int kLuns = 8;
constexpr std::uint8_t kAllTargets = 0xFF;
constexpr std::uint8_t kScanModeOff = 0;
constexpr std::uint8_t kScanModeOne = 1;
constexpr std::uint8_t kScanModeTwo = 2;

}  // namespace

// A host drive of -1 switches the mode off and sends drive 0 as a placeholder; mode2 is ignored in
// that case. Other values are narrowed to 16 bits and not checked against the host drive list.
bool CController::SetChannelScanMode(int hostDrive, bool mode2) {
    if (hostDrive == -1) return Keep(krxSetChannelScanMode(Address(), 0, kScanModeOff));
    return Keep(krxSetChannelScanMode(Address(), static_cast<std::uint16_t>(hostDrive),
                                      mode2 ? kScanModeTwo : kScanModeOne));
}

bool CController::RescanChannel(int channel, bool rescan) {
    if (!IsChannelIndex(channel)) return Fail(vemorErrInvalidParameter);
    // Older firmware is probed id by id through RescanDevice, which gets false so that the object
    // is read again once at the end and not after each id.
    if (GetFirmwareMinor() < kTargetScanMinor) {
        // The controller's own id on this channel comes from the configuration block and is left
        // out of the probing.
        const int ownId = GetConfigBlock()[rqdx::configblock::kChannelByte + static_cast<std::size_t>(channel)] &
                          rqdx::configblock::kOwnIdMask;
        for (int id = 0; id < kIds; ++id)
            if (id != ownId) RescanDevice(channel, id, false);
        // Results of the single probes are dropped, so this path reports success unless the final
        // Rescan fails.
        SetError(krxSuccess);
    } else {
        // One request covers the whole channel: 0xFF in the target byte stands for all targets.
        std::uint8_t scan[krxScanRecordSize] = {GetChannel(channel).number, kAllTargets, 0, 0};
        if (!Keep(krxScanTarget(Address(), krxObjectController, scan))) return false;
    }
    return RescanWhenAsked(rescan);
}

// LUNs the device list already holds are left alone; a scan that finds
// nothing is no failure.
bool CController::RescanDevice(int channel, int id, bool rescan) {
    if (!IsChannelIndex(channel) || id < 0 || id >= kIds) return Fail(vemorErrInvalidParameter);
    for (int lun = 0; lun < kLuns; ++lun) {
        // Only LUNs missing from the list are probed, so a device known at LUN 0 still gets
        // requests for LUNs 1 to 7.
        if (FindPhysDrive(channel, id, lun) >= 0) continue;
        std::uint8_t scan[krxScanRecordSize] = {GetChannel(channel).number, static_cast<std::uint8_t>(id),
                                               static_cast<std::uint8_t>(lun), 0};
        if (GetFirmwareMinor() < kTargetScanMinor)
            krxScanDeviceAddr(Address(), krxChannelObject(GetChannel(channel).address), scan);
        else
            krxScanTarget(Address(), krxObjectController, scan);
    }
    SetError(krxSuccess);
    return RescanWhenAsked(rescan);
}

bool CController::GetDeviceValue(std::uint32_t address, std::uint32_t* value) {
    if (!value) return Fail(vemorErrInvalidParameter);
    std::uint8_t answer[4] = {};
    // On failure the caller's value stays untouched, since it is written only after the request
    // succeeded.
    if (!Keep(krxCmd_0x20000050(Address(), address, answer))) return false;
    *value = le::get32(answer, 0);
    return true;
}

bool CController::RescanWhenAsked(bool rescan) { return !rescan || Rescan(); }
