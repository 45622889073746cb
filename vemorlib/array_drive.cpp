// The array drive object: construction, copies, the refresh with its texts
// and parity bookkeeping, and the reading operations.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxextended.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <rqdx/le_bytes.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "array_drive_internal.h"

using namespace arraydrive;

// The one thread record serves the refresh loop in ThreadProc1. A constructor has no result, so a
// failed Refresh can be seen only in the object's error state.
CArrayDrive::CArrayDrive(std::uint16_t handle, std::uint16_t number, CController* controller, int refresh)
    : CThreadList(1), number_(number), controller_(controller), handle_(handle) {
    if (refresh) Refresh();
}

CArrayDrive::CArrayDrive(const CArrayDrive& other) : CVemorBase(other), CThreadList(other) {
    *this = other;
    // Comes last because the resumed loop uses number_, handle_ and refreshInterval_, which the
    // assignment above has to fill first.
    ResumeCopiedThreads();
}

CArrayDrive& CArrayDrive::operator=(const CArrayDrive& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    number_ = other.number_;
    info_ = other.info_;
    std::memcpy(name_, other.name_, sizeof name_);
    refreshInterval_ = other.refreshInterval_;
    // Only the pointer is copied, so both objects refer to the same controller.
    controller_ = other.controller_;
    handle_ = other.handle_;
    parityProgress_ = other.parityProgress_;
    // The chain stops at the first list that cannot be copied, leaving the later ones as they
    // were. The return value cannot show this, so the error is set, and after the base assignment,
    // which could otherwise overwrite it.
    if (!pending_.Assign(other.pending_) || !members_.Assign(other.members_) ||
        !hostDrives_.Assign(other.hostDrives_))
        SetError(vemorErrNoMemory);
    return *this;
}

std::uint32_t CArrayDrive::GetIdentification() const { return le::get32(info_.record.data(), ar::kIdentification); }
std::uint64_t CArrayDrive::GetCapacity() const { return le::get64(info_.record.data(), ar::kCapacity); }
// There is no range check: i must lie from 0 up to but not including ar::kMaxEntries. The loops
// below cap the entry count from the record for this reason.
std::uint8_t CArrayDrive::GetComponentDrive(int i) const {
    return info_.record[ar::entryAt(static_cast<std::size_t>(i)) + ar::entry::kDrive];
}
std::uint8_t CArrayDrive::GetComponentState(int i) const {
    return info_.record[ar::entryAt(static_cast<std::size_t>(i)) + ar::entry::kState];
}

namespace {

const char* TypeText(std::uint8_t level) {
    switch (level) {
    case 0: return "RAID-0";
    case 4: return "RAID-4";
    case 5: return "RAID-5";
    // Level 10 lands here, and so does any level not listed above.
    default: return "RAID-10";
    }
}

const char* StateText(std::uint8_t state) {
    switch (state) {
    case ar::kStateIdle: return "idle";
    case ar::kStateBuild: return "build";
    case ar::kStateReady: return "ready";
    case ar::kStateFail: return "fail";
    case ar::kStateRebuild:
    case ar::kStateRebuild2: return "rebuild";
    default: return "error";
    }
}

// Expansion wins over a parity error, which wins over the patch mark.
const char* StateSuffix(std::uint8_t flags) {
    if (flags & ar::kFlagExpanding) return "/expand";
    if (flags & ar::kFlagParityError) return "/p.err";
    if (flags & ar::kFlagPatched) return "/patch";
    return "";
}

bool IsParityRunning(std::uint8_t p) { return p == ar::kParityRunning1 || p == ar::kParityRunning2; }

}  // namespace

// Works from info_.record, so it has to run after a new record is copied in. The offline byte
// counts only from minor version 30 on; below that the text shows the access mode, such as "RO RM"
// for a read-only removable drive.
void CArrayDrive::FormatTexts() {
    const std::uint8_t* r = info_.record.data();
    char text[2 * ArrayDriveInfo::kTextSize];
    if (Minor(controller_) >= 30 && r[ar::kOffline] != 0)
        std::snprintf(text, sizeof text, "offline");
    else
        std::snprintf(text, sizeof text, "%s%s", r[ar::kReadOnly] ? "RO " : "RW ", r[ar::kRemovable] ? "RM" : "");
    le::putText(info_.accessText, 0, sizeof info_.accessText, text);
    le::putText(info_.typeText, 0, sizeof info_.typeText, TypeText(r[ar::kLevel]));
    std::snprintf(text, sizeof text, "%s%s", StateText(r[ar::kState]), StateSuffix(r[ar::kFlags]));
    le::putText(info_.stateText, 0, sizeof info_.stateText, text);
    le::getText(name_, sizeof name_, r, ar::kName, ar::kNameSize - 1);
}

bool CArrayDrive::Refresh() {
    std::uint8_t record[ar::kSize] = {};
    // Reading into a local buffer first means that a failed call leaves the old record and texts
    // untouched. If the pool access call further down fails, the new record and texts stay and
    // poolAccess is 0.
    if (!Keep(krxGetArrayInfo(handle_, number_, record))) return false;
    std::memcpy(info_.record.data(), record, sizeof record);
    FormatTexts();

    info_.poolAccess = 0;
    std::uint8_t word[4];
    le::put32(word, 0, 0xFFFFFFFFu);
    if (!Keep(krxGetArrayPoolAccess(handle_, number_, word))) return false;
    // Any non-zero word counts as enabled, and so would the ones filled in above if the call
    // succeeded without writing an answer.
    info_.poolAccess = le::get32(word, 0) != 0 ? 1 : 0;

    std::uint8_t* r = info_.record.data();
    const std::uint8_t state = r[ar::kState];
    // A running code is kept only while the array is ready. After this line a non-ready array
    // enters the block below only through parityProgress_, that is, when an earlier refresh was
    // following a verification.
    if (IsParityRunning(r[ar::kParityState]) && state != ar::kStateReady) r[ar::kParityState] = ar::kParityNotReady;
    if (IsParityRunning(r[ar::kParityState]) || parityProgress_ >= 0) {
        if (state != ar::kStateReady) {
            r[ar::kParityState] = ar::kParityNotReady;
            parityProgress_ = kParityEndedOtherwise;
        } else {
            std::uint8_t query[4] = {krxArrayProgressWord::kQuery, 0, 0, 0};
            const krxStatus status = krxArrayParityVerify(handle_, number_, query);
            // An answer up to 99, say 42, is stored as the current percentage. With 100 or a
            // failed query the verification counts as over, and the parity state in the record
            // decides which end value is stored.
            if (status == krxSuccess && query[krxArrayProgressWord::kPercent] <= 99)
                parityProgress_ = query[krxArrayProgressWord::kPercent];
            else
                parityProgress_ = r[ar::kParityState] == ar::kParityInOrder ? kParityInOrder : kParityEndedOtherwise;
        }
    }
    // A parity query that failed above belongs to the verification display, not to this refresh:
    // screens read the error word after a successful refresh.
    return Keep(krxSuccess);
}

bool CArrayDrive::WriteRecord(std::uint8_t* record) { return Keep(krxWriteArrayInfo(handle_, number_, record)); }

// members_ and pending_ hold indexes into the controller's logical drives, while the entries of
// the record hold drive numbers. This converts the first into the second and gives -1 when the
// index leads to no drive.
int CArrayDrive::LogDriveNumber(int ldIndex) const {
    const CLogDrive* ld = LogDriveAt(controller_, ldIndex);
    return ld ? ld->GetNumber() : -1;
}

CLogDrive* CArrayDrive::GetFirstMember() {
    return members_.Count() > 0 ? LogDriveAt(controller_, members_[0]) : nullptr;
}

// Gives the place in the record's entry table for a place in members_; the two orders need not
// agree. An unknown drive has number -1, which no 8-bit entry can equal, so it ends in -1 as well.
int CArrayDrive::FindComponentPosition(int memberIndex) const {
    if (memberIndex < 0 || memberIndex >= members_.Count()) return -1;
    const int number = LogDriveNumber(members_[memberIndex]);
    const int entries = GetEntryCount() < ar::kMaxEntries ? GetEntryCount() : static_cast<int>(ar::kMaxEntries);
    for (int i = 0; i < entries; ++i)
        if (GetComponentDrive(i) == number) return i;
    return -1;
}

namespace {
// Only the first link is looked at, and it is null for no controller, no link or an index outside
// the controller's list.
const CHostDrive* FirstHostDrive(const CController* c, const KRXArray<int>& links) {
    if (!c || links.Count() == 0) return nullptr;
    const int i = links[0];
    return i >= 0 && i < c->GetHostDrives().Count() ? &c->GetHostDrives()[i] : nullptr;
}
}  // namespace

bool CArrayDrive::IsClusterDrive() const {
    const CHostDrive* h = FirstHostDrive(controller_, hostDrives_);
    return h && h->IsClusterType1();
}

bool CArrayDrive::HasConfigAccess() const {
    if (Minor(controller_) < 30 || !IsClusterDrive()) return true;
    // No null check is needed: IsClusterDrive() above was true, and that requires this first host
    // drive to exist.
    return FirstHostDrive(controller_, hostDrives_)->GetCluster().thisNodeAccess != 0;
}

bool CArrayDrive::IsAccessedByOtherNodes() const {
    if (Minor(controller_) < 30 || !IsClusterDrive()) return false;
    return FirstHostDrive(controller_, hostDrives_)->GetCluster().otherNodesAccess != 0;
}

// The versions decide first: below minor 30 the answer is yes without looking, and from there on a
// low version under 0x210000, such as 0x20FFFF, gives no. Only newer controllers have their
// members asked one by one.
bool CArrayDrive::HasOldFormatMember() {
    if (Minor(controller_) < 30) return true;
    if (VersionLow(controller_) < 0x210000) return false;
    const int entries = GetEntryCount() < ar::kMaxEntries ? GetEntryCount() : static_cast<int>(ar::kMaxEntries);
    for (int i = 0; i < entries; ++i) {
        const CLogDrive* ld = FindLogDrive(controller_, GetComponentDrive(i));
        if (ld && ld->HasOldFormatMember()) return true;
    }
    return false;
}

bool CArrayDrive::HasMirrorMember() const {
    for (int i = 0; i < members_.Count(); ++i) {
        const CLogDrive* ld = LogDriveAt(controller_, members_[i]);
        if (ld && ld->GetMirrorIndex() >= 0) return true;
    }
    return false;
}

// A member inside a mirror stands for all the mirror's components.
bool CArrayDrive::Identify() {
    // The loop goes on after a failure so that the remaining members are still tried; the error of
    // the last one that failed is kept. An index without a drive is skipped and does not count as
    // a failure.
    bool all = true;
    for (int i = 0; i < members_.Count(); ++i) {
        CLogDrive* ld = LogDriveAt(controller_, members_[i]);
        if (!ld) continue;
        const int m = ld->GetMirrorIndex();
        CMirrorDrive* mirror =
            controller_ && m >= 0 && m < controller_->GetMirrorDrives().Count() ? &controller_->GetMirrorDrives()[m] : nullptr;
        if (mirror ? mirror->Identify() : ld->Identify()) continue;
        SetError(mirror ? mirror->GetError() : ld->GetError());
        all = false;
    }
    if (all) SetError(krxSuccess);
    return all;
}

bool CArrayDrive::ReadMemberDiskList(std::uint8_t* buffer) {
    if (!buffer) return Fail(vemorErrInvalidParameter);
    // The caller states in bytes 22 and 23 how many entries the buffer has room for, and the
    // buffer must really be that large: 36 bytes for one entry and 12 for each more, so 10 entries
    // need 144. Zero is refused because room - 1 would wrap around, and 5459 is the largest count
    // whose length, 65532, fits in 16 bits.
    const std::uint16_t room = le::get16(buffer, 22);
    if (room == 0) return Fail(vemorErrInvalidParameter);
    const std::size_t length = 36 + 12 * (static_cast<std::size_t>(room) - 1);
    if (length > 0xFFFF) return Fail(vemorErrInvalidParameter);
    return Keep(krxGetArrayMemberList(handle_, number_, buffer, static_cast<std::uint16_t>(length)));
}

// Returns the place in pending_, or -1. ldIndex is not checked here; the expansion looks it up
// later and refuses an index without a drive.
int CArrayDrive::AddComponent(int ldIndex) {
    const int count = pending_.Count();
    if (!pending_.SetSize(count + 1)) {
        Fail(vemorErrNoMemory);
        return -1;
    }
    pending_[count] = ldIndex;
    return count;
}

int CArrayDrive::RemoveComponent(int i) {
    const int count = pending_.Count();
    if (i < 0 || i >= count) {
        Fail(vemorErrInvalidParameter);
        return -1;
    }
    const int removed = pending_[i];
    // Later entries move down by one, so places handed out by AddComponent change: removing place
    // 1 from 4, 7, 9 returns 7 and leaves 4, 9.
    for (int k = i; k + 1 < count; ++k) pending_[k] = pending_[k + 1];
    if (!pending_.SetSize(count - 1)) {
        Fail(vemorErrNoMemory);
        return -1;
    }
    return removed;
}

// The leading :: selects the library function; without it the name would find this member itself.
bool CArrayDrive::krxExtCmd_12(std::uint8_t* buffer300) { return Keep(::krxExtCmd_12(handle_, number_, buffer300)); }
bool CArrayDrive::krxExtCmd_10(std::uint8_t* buffer12) { return Keep(::krxExtCmd_10(handle_, number_, buffer12)); }
bool CArrayDrive::krxExtCmd_11(std::uint8_t* buffer8) { return Keep(::krxExtCmd_11(handle_, number_, buffer8)); }

bool CArrayDrive::SetName(const char* name) {
    // A name may fill the field completely, in which case it is sent without a terminating zero;
    // shorter names are padded with zeros. Refresh then reads back what the controller holds.
    if (!name || std::strlen(name) > krxArrayNameSize) return Fail(vemorErrInvalidParameter);
    std::uint8_t field[krxArrayNameSize] = {};
    std::memcpy(field, name, std::strlen(name));
    if (!Keep(krxSetArrayName(handle_, number_, field))) return false;
    return Refresh();
}

bool CArrayDrive::SetHotFixPoolAccess(bool on) {
    const krxStatus status = on ? krxEnableArrayPoolAccess(handle_, number_) : krxDisableArrayPoolAccess(handle_, number_);
    if (!Keep(status)) return false;
    return Refresh();
}

bool CArrayDrive::SetRefreshInterval(int seconds) {
    const int before = refreshInterval_;
    // Negative values are stored as 0, which means no automatic refresh. The new interval is set
    // before StartThread because ThreadProc1 reads it, and the thread is started or stopped only
    // when the value changes between zero and non-zero.
    refreshInterval_ = seconds < 0 ? 0 : seconds;
    if (before == 0 && refreshInterval_ != 0) return StartThread(1, 0, 0) >= 0;
    if (before != 0 && refreshInterval_ == 0) return StopThread(-1, true);
    return true;
}

void CArrayDrive::ThreadProc1(ThreadRec& thread) {
    while (!thread.IsStopRequested()) {
        // Sleeping in steps of one second lets a stop request take effect without waiting out a
        // long interval, and the check after the loop prevents one more refresh once a stop was
        // asked for.
        for (int s = 0; s < refreshInterval_ && !thread.IsStopRequested(); ++s) sleep(1);
        if (thread.IsStopRequested()) break;
        Refresh();
    }
}
