// A new logical drive from free disks, through the builder of a free drive
// number: the create request, the capacity the operator may lower, and the
// name and host drive the new drive gets.
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include <krxlib/krxdevices.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxextended.h>
#include <rqdx/le_bytes.h>

#include <cstdio>
#include <vector>

#include "drive_common.h"

namespace {

namespace cr = krxCreateLogDriveRequest;

}  // namespace

CLogDriveBuilder::CLogDriveBuilder(int handle, int number, CController* controller)
    : number_(static_cast<std::uint16_t>(number)), controller_(controller), handle_(static_cast<std::uint32_t>(handle)) {}

CLogDriveBuilder::CLogDriveBuilder(const CLogDriveBuilder& other)
    : CVemorBase(other), number_(other.number_), controller_(other.controller_), handle_(other.handle_) {
    // A constructor cannot return a failure, so a copy that runs out of memory shows only in the
    // error state.
    if (!disks_.Assign(other.disks_)) SetError(vemorErrNoMemory);
}

CLogDriveBuilder& CLogDriveBuilder::operator=(const CLogDriveBuilder& other) {
    if (this == &other) return *this;
    // The base comes before the disk list, so that assigning it cannot overwrite an out-of-memory
    // error set below.
    CVemorBase::operator=(other);
    number_ = other.number_;
    controller_ = other.controller_;
    handle_ = other.handle_;
    if (!disks_.Assign(other.disks_)) SetError(vemorErrNoMemory);
    return *this;
}

// Takes an index into the controller's physical drive list. SendCreate checks it against that list
// when the request is built.
int CLogDriveBuilder::AddPhysDrive(int pdIndex) { return drive_common::AppendIndex(disks_, pdIndex, *this); }

int CLogDriveBuilder::RemovePhysDrive(int i) { return drive_common::RemoveIndex(disks_, i, *this); }

bool CLogDriveBuilder::SendExtendedCommand(std::uint8_t* buffer) {
    if (!buffer) return Fail(vemorErrInvalidParameter);
    return Keep(krxExtCmd_1(static_cast<std::uint16_t>(handle_), buffer));
}

// Packs a fixed header and one member per chosen disk into a single request. It goes out only
// after every disk index has been checked, so a bad one creates nothing.
bool CLogDriveBuilder::SendCreate(int type) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    const KRXArray<CPhysDrive>& all = controller_->GetPhysDrives();
    const std::size_t n = static_cast<std::size_t>(disks_.Count());
    std::vector<std::uint8_t> request;
    try {
        // Sized for exactly n members and zeroed, so a byte that is not set below goes out as
        // zero.
        request.assign(cr::kMembers + cr::kMemberSize * n, 0);
    } catch (const std::bad_alloc&) {
        return Fail(vemorErrNoMemory);
    }
    le::put16(request.data(), cr::kController, static_cast<std::uint16_t>(handle_));
    le::put16(request.data(), cr::kDrive, number_);
    le::put16(request.data(), cr::kType, static_cast<std::uint16_t>(type));
    le::put16(request.data(), cr::kCount, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const int d = disks_[static_cast<int>(i)];
        if (d < 0 || d >= all.Count()) return Fail(vemorErrInvalidParameter);
        std::uint8_t* m = request.data() + cr::kMembers + cr::kMemberSize * i;
        le::put16(m, cr::kMemberWord, 0);
        le::put16(m, cr::kMemberChannel, static_cast<std::uint16_t>(all[d].GetChannelIndex()));
        // Members are named by GetTarget, whereas NameNewDrive prefers GetTargetId for the text it
        // shows.
        le::put16(m, cr::kMemberTarget, static_cast<std::uint16_t>(all[d].GetTarget()));
    }
    return Keep(krxCreateLogDriveReq(request.data(), request.size()));
}

// One request supplies both values, so maximum and current are equal here. Neither is written when
// the request fails.
bool CLogDriveBuilder::GetCapacity(std::uint32_t* maximumOut, std::uint32_t* currentOut) {
    if (!maximumOut || !currentOut) return Fail(vemorErrInvalidParameter);
    std::uint8_t word[4] = {};
    if (!Keep(krxCmd_0x1E(static_cast<std::uint16_t>(handle_), number_, word))) return false;
    *maximumOut = *currentOut = le::get32(word, 0);
    return true;
}

bool CLogDriveBuilder::SetCapacity(std::uint32_t sectors) {
    std::uint8_t word[4];
    le::put32(word, 0, sectors);
    return Keep(krxCmd_0x1F(static_cast<std::uint16_t>(handle_), number_, word));
}

// Expects the drive to exist already under number_. Errors from naming, commit and host drive are
// only recorded; the return value depends on the rescan alone, so a caller who cares about them
// has to look at the error state.
bool CLogDriveBuilder::NameNewDrive(bool rescan) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    const KRXArray<CPhysDrive>& all = controller_->GetPhysDrives();
    // Without a valid first disk there is nothing to derive a name from, and the step is skipped.
    if (disks_.Count() > 0 && disks_[0] >= 0 && disks_[0] < all.Count()) {
        const CPhysDrive& first = all[disks_[0]];
        const int id = first.GetTargetId() >= 0 ? first.GetTargetId() : first.GetTarget();
        char text[16];
        // The letter stands for the channel and the digits for the id: channel 1 with id 12 gives
        // PD_B012. The masks keep the text at seven characters, as the id cannot pass 255.
        std::snprintf(text, sizeof text, "PD_%c%03d", 'A' + (first.GetChannelIndex() & 0x1F), id & 0xFF);
        std::uint8_t name[CLogDrive::kNameSize];
        drive_common::PutName(name, text);
        Keep(krxSetLogDriveName(static_cast<std::uint16_t>(handle_), number_, name));
    }
    Keep(drive_common::Commit(*controller_));
    if (drive_common::ReleasesHostDrives(*controller_)) {
        // A temporary drive object with the new number lends its CreateHostDrive. Its error must
        // be copied, because the object is gone after this block.
        CLogDrive drive(static_cast<int>(handle_), number_, 0, 0, 0, controller_, 1);
        if (!drive.CreateHostDrive(number_)) SetError(drive.GetError());
    }
    return rescan ? drive_common::Rescan(*controller_, *this) : true;
}

// The name and host drive are attempted only once the create request has succeeded.
bool CLogDriveBuilder::Create(int type, bool rescan) { return SendCreate(type) && NameNewDrive(rescan); }
