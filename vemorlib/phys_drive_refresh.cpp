// Reading a physical device: its information record, its surface-check
// progress, its label and the enclosure slot that holds it.
#include <vemorlib/controller.h>
#include <vemorlib/phys_drive.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

namespace dv = rqdx::deviceinfo;
namespace sb = rqdx::slotblock;
namespace dr = krxDeviceRequestLayout;

namespace {
// An inquiry answer: the device's id at 1, vendor and product further on.
constexpr std::size_t kInquiryId = 1;
constexpr std::size_t kInquiryVendor = 20;
constexpr std::size_t kInquiryProduct = 28;
// The shortest answer that still holds the whole product field.
constexpr std::size_t kInquirySize = kInquiryProduct + dv::kProductSize;
constexpr std::uint8_t kMaxPercent = 99;
}  // namespace

// Addresses the device by target_, the number given at construction, not by the targetId_ it
// reports. Each value is cut to 16 bits.
void CPhysDrive::PutDeviceRequest(std::uint8_t* record) const {
    le::put16(record, dr::kController, static_cast<std::uint16_t>(handle_));
    le::put16(record, dr::kReserved, 0);
    le::put16(record, dr::kChannel, static_cast<std::uint16_t>(channel_));
    le::put16(record, dr::kTarget, static_cast<std::uint16_t>(target_));
}

// The record carries the request out and the answer back. A failed read returns before info_ is
// touched, so the last good values stay. Progress and label are worked out from the new values and
// must follow the copy.
bool CPhysDrive::Refresh() {
    std::uint8_t record[dv::kSize] = {};
    PutDeviceRequest(record);
    if (!Keep(krxGetDeviceInfo(record))) return false;
    // Only the low half is kept: 0xABCD0003 is stored as 3.
    le::put32(record, dv::kLogicalDrive, le::get32(record, dv::kLogicalDrive) & 0xFFFF);
    targetId_ = record[dv::kTargetId];
    lun_ = record[dv::kLun];
    std::memcpy(info_.data(), record, info_.size());
    TakeProgress();
    MakeLabel();
    if (!ReadSlotBlock()) return false;
    ProbeEnclosure();
    return true;
}

// Both conditions are needed: a state byte that still says running doesn't count once the
// percentage is past 99.
bool CPhysDrive::SurfaceRunning() const {
    return info_[dv::kCheckState] == dv::kCheckRunning && info_[dv::kCheckPercent] <= kMaxPercent;
}

// Follows a running check. Once it has ended, a progress_ of 42 with 100 percent and a result word
// of 0 turns into done; a negative progress_ is left alone until a check runs again.
void CPhysDrive::TakeProgress() {
    const std::uint8_t percent = info_[dv::kCheckPercent];
    if (SurfaceRunning())
        progress_ = percent;
    else if (progress_ >= 0) {
        if (percent > kMaxPercent)
            progress_ = le::get32(info_.data(), dv::kCheckResult) != 0 ? kProgressFailed : kProgressDone;
        else
            progress_ = percent;
    }
}

// A failing slot request only marks the block: a device outside any
// enclosure is still a device.
bool CPhysDrive::ReadSlotBlock() {
    // Only a failed address lookup makes this function, and with it Refresh(), fail.
    std::uint32_t address = 0;
    if (!Keep(krxDeviceAddress(static_cast<std::uint16_t>(handle_), static_cast<std::uint16_t>(channel_),
                               static_cast<std::uint16_t>(target_), &address)))
        return false;
    le::put32(block_.data(), sb::kDeviceAddress, address);
    block_[sb::kCleared] = 0;
    // Filled before the request because block_ is kept between reads and would otherwise send the
    // previous values.
    std::fill_n(block_.begin() + sb::kPreset, sb::kPresetSize, sb::kNone);
    if (!Keep(krxCmd_0x20011(static_cast<std::uint16_t>(handle_), block_.data(),
                             static_cast<std::uint16_t>(block_.size()))))
        block_[sb::kSlotKind] = sb::kNone;
    return true;
}

// Fills in a device from an inquiry answer alone, without a request. A null or short answer leaves
// the object unchanged. The label comes last because it uses the new target id.
void CPhysDrive::SetFromInquiry(const std::uint8_t* inquiry, std::size_t size) {
    if (!inquiry || size < kInquirySize) return;
    targetId_ = inquiry[kInquiryId];
    std::memcpy(info_.data() + dv::kVendor, inquiry + kInquiryVendor, dv::kVendorSize);
    std::memcpy(info_.data() + dv::kProduct, inquiry + kInquiryProduct, dv::kProductSize);
    info_[dv::kType] = dv::kTypeProcessor;
    MakeLabel();
}
