// A physical device's transfer parameters: the whole set, the single-field
// setters over it and the synchronous rate table.
#include <vemorlib/phys_drive.h>

#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace dv = rqdx::deviceinfo;

namespace {
constexpr std::size_t kSyncRateCount = sizeof CPhysDrive::kSyncRates / sizeof CPhysDrive::kSyncRates[0];
}  // namespace

// Takes the values of the last Refresh(). The single-field setters change one of them and send the
// rest back, so whatever was altered on the device since that read is set back as well.
PhysDriveParams CPhysDrive::CurrentParams() const {
    PhysDriveParams p;
    p.transferFlags = info_[dv::kTransferFlags];
    p.disconnect = info_[dv::kDisconnect];
    p.synchronous = info_[dv::kSynchronous];
    p.cacheBits = info_[dv::kCacheBits];
    p.taggedQueues = info_[dv::kTaggedQueues];
    p.transferRate = le::get32(info_.data(), dv::kTransferRate);
    p.flags = le::get32(info_.data(), dv::kFlags);
    p.format = info_[dv::kFormat];
    return p;
}

// The record carries only the parameters: every other byte, the
// initialisation mark at 47 among them, goes out as zero.
bool CPhysDrive::SendParameters(const PhysDriveParams& params) {
    std::uint8_t request[dv::kParamsSize] = {};
    PutDeviceRequest(request);
    // The parameters lie at the same offsets as in the information record, only shifted by the
    // head, so the dv constants serve for both.
    std::uint8_t* record = request + dv::kParamsHead;
    record[dv::kTransferFlags] = params.transferFlags;
    record[dv::kSynchronous] = params.synchronous;
    record[dv::kDisconnect] = params.disconnect;
    record[dv::kTaggedQueues] = params.taggedQueues;
    record[dv::kCacheBits] = params.cacheBits;
    le::put32(record, dv::kTransferRate, params.transferRate);
    le::put32(record, dv::kFlags, params.flags);
    record[dv::kFormat] = params.format;
    record[dv::kInitialized] = 0;
    return Keep(krxSetDeviceParams(request));
}

// Sends the set, settles negotiated flags and rereads the device. A false return doesn't prove
// that nothing changed: the first send may have been accepted before a later step failed, and
// info_ is then not reread.
bool CPhysDrive::SetParameters(const PhysDriveParams& params) {
    PhysDriveParams p = params;
    // A format other than the two known ones is sent as the current one.
    if (p.format != dv::kFormatOld && p.format != dv::kFormatCurrent) p.format = dv::kFormatCurrent;
    if (!SendParameters(p)) return false;
    if (p.transferFlags == kTransferNegotiate) {
        // The controller has chosen the flags: send them back so that they stay.
        std::uint8_t record[dv::kSize] = {};
        PutDeviceRequest(record);
        // Read into a local record, so info_ keeps its old values until the Refresh() at the end.
        if (!Keep(krxGetDeviceInfo(record))) return false;
        p.transferFlags = record[dv::kTransferFlags];
        // If the controller still reports the negotiate value, there is no choice to fix yet and
        // the second send is left out.
        if (p.transferFlags != kTransferNegotiate && !SendParameters(p)) return false;
    }
    Refresh();
    return true;
}

// Passing kTransferNegotiate starts the two-step exchange in SetParameters().
bool CPhysDrive::SetTransferFlags(std::uint8_t flags) {
    PhysDriveParams p = CurrentParams();
    p.transferFlags = flags;
    return SetParameters(p);
}

bool CPhysDrive::SetDisconnect(bool on) {
    PhysDriveParams p = CurrentParams();
    p.disconnect = on ? 1 : 0;
    return SetParameters(p);
}

bool CPhysDrive::SetTaggedQueues(bool on) {
    PhysDriveParams p = CurrentParams();
    p.taggedQueues = on ? 1 : 0;
    return SetParameters(p);
}

bool CPhysDrive::SetCacheBits(bool on) {
    PhysDriveParams p = CurrentParams();
    p.cacheBits = on ? kCacheBitsOn : 0;
    return SetParameters(p);
}

// Index 0 turns synchronous transfer off and leaves the rate as it was; 1 up to kSyncRateCount
// pick from the table, so index 1 means kSyncRates[0]. An index outside that range returns false
// with nothing sent.
bool CPhysDrive::SetSyncRate(int index) {
    if (index < 0 || static_cast<std::size_t>(index) > kSyncRateCount) return false;
    PhysDriveParams p = CurrentParams();
    p.synchronous = index == 0 ? 0 : 1;
    if (index != 0) p.transferRate = kSyncRates[index - 1];
    return SetParameters(p);
}

// The inverse of SetSyncRate(): 0 for asynchronous, otherwise the table position plus one, or
// kSyncRateUnknown when the rate is not in the table.
std::uint8_t CPhysDrive::GetSyncRateIndex() const {
    if (info_[dv::kSynchronous] == 0) return 0;
    const std::uint32_t rate = le::get32(info_.data(), dv::kTransferRate);
    // Rounds to the nearest hundred so that a slightly different reported rate still matches:
    // 19960 becomes 20000, while 19940 becomes 19900.
    const std::uint32_t rounded = (rate + 50) / 100 * 100;
    for (std::size_t i = 0; i < kSyncRateCount; ++i)
        if (kSyncRates[i] == rounded) return static_cast<std::uint8_t>(i + 1);
    return kSyncRateUnknown;
}
