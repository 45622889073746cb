#include <vemorlib/controller.h>

#include <krxlib/krxcache.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/controller_info.h>

#include <cstring>

using namespace ControllerInfoArea;

CController::CController() : CThreadList(kThreadRecords) {}

CController::CController(int number, int access, const HostInfoBlock& host)
    : CThreadList(kThreadRecords), number_(number), access_(access), host_(host) {
    if (!Refresh() && GetError() != vemorErrFirmwareVersion) number_ = -1;
}

CController::CController(const CController& other) : CThreadList(kThreadRecords) { *this = other; }

CController& CController::operator=(const CController& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    number_ = other.number_;
    access_ = other.access_;
    firmwareLevel_ = other.firmwareLevel_;
    driverVersion_ = other.driverVersion_;
    info_ = other.info_;
    host_ = other.host_;
    edition_ = other.edition_;
    ResumeCopiedThreads();
    return *this;
}

void CController::Clear() {
    info_.fill(0);
    firmwareLevel_ = 0;
}

bool CController::Refresh() {
    Clear();
    const auto controller = static_cast<std::uint16_t>(number_);

    std::uint16_t version = 0;
    if (!Keep(krxGetDriverVersion(controller, &version))) return false;
    if (static_cast<std::int16_t>(version) <= 0) return Fail(vemorErrDriverVersion);
    if (!Keep(krxGetDriverVersion(controller, &version))) return false;
    driverVersion_ = version;

    std::uint8_t cache[krxCacheInfoSize] = {};
    le::put16(cache, 0, controller);
    if (!Keep(krxGetCacheInfo(controller, krxObjectController, cache))) return false;
    firmwareLevel_ = le::get16(cache, rqdx::cacheinfo::kFirmwareLevel);
    std::memcpy(info_.data() + kCacheInfo, cache, kCacheInfoSize);

    if (!Keep(krxGetControllerInfo(controller, info_.data() + kControllerInfo))) return false;

    if (!IsFirmwareSupported()) return Fail(vemorErrFirmwareVersion);

    // The controller record carries the battery bytes. A controller that does
    // not answer it is taken as one without a battery.
    std::uint8_t record[krxControllerRecordSize] = {};
    le::put16(record, ControllerRecordLayout::kLength, krxControllerRecordSize);
    le::put32(record, ControllerRecordLayout::kFlashQuery, 0x200);
    le::put32(record, ControllerRecordLayout::kVersionQuery, 0xFFFFFFFF);
    le::put8(record, ControllerRecordLayout::kFamilyQuery, 0xFF);
    if (krxCmd_0x5F(controller, record) == krxSuccess)
        std::memcpy(info_.data() + kControllerRecord, record, kControllerRecordSize);
    SetError(krxSuccess);
    return true;
}

std::uint32_t CController::GetFirmwareVersion() const {
    return le::get32(info_.data(), kControllerInfo + rqdx::controllerinfo::kFirmwareVersion);
}

bool CController::IsFirmwareSupported() const {
    for (const auto& range : kLevelRanges)
        if (firmwareLevel_ >= range[0] && firmwareLevel_ <= range[1]) return true;
    return false;
}

bool CController::HasBbu() const {
    return (GetFirmwareVersion() & 0xFFFFFF) >= kBbuFirmware &&
           le::get8(info_.data(), kControllerRecord + ControllerRecordLayout::kBbuPresent) != 0;
}
