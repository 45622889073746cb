// The host-drive object: its list entry, place among its siblings, cluster
// test, statistics samples and background refresh.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>
#include <vemorlib/vemor_memory.h>

#include <krxlib/krxblockrequests.h>
#include <krxlib/krxextended.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "drive_common.h"
#include "host_drive_list.h"

namespace hl = rqdx::hostdrivelist;

namespace {

// The controller as the source of sectors: one block request per sector.
class ControllerBlocks final : public IHostDriveBlocks {
public:
    // The request holds one sector behind its address fields. The caller's buffer is written only
    // on success, so a failed read leaves it as it was.
    krxStatus ReadSector(const CHostDrive& drive, std::uint32_t block, std::uint8_t* sector) override {
        std::uint8_t request[krxBlockRequest::kData + kSectorSize] = {};
        Address(drive, block, request);
        const krxStatus status = krxReadBlocks(request);
        if (status == krxSuccess) std::memcpy(sector, request + krxBlockRequest::kData, kSectorSize);
        return status;
    }
    krxStatus WriteSector(const CHostDrive& drive, std::uint32_t block, const std::uint8_t* sector) override {
        std::uint8_t request[krxBlockRequest::kData + kSectorSize] = {};
        Address(drive, block, request);
        std::memcpy(request + krxBlockRequest::kData, sector, kSectorSize);
        return krxWriteBlocks(request);
    }

private:
    static void Address(const CHostDrive& drive, std::uint32_t block, std::uint8_t* request) {
        le::put16(request, krxBlockRequest::kController, drive.GetHandle());
        le::put16(request, krxBlockRequest::kHostDrive, drive.GetNumber());
        le::put32(request, krxBlockRequest::kFirstBlock, block);
        le::put32(request, krxBlockRequest::kBlockCount, 1);
    }
};

// Serves the drives that have no block source of their own. It keeps no state, since each request
// lives on the stack of its call.
ControllerBlocks g_controllerBlocks;

constexpr std::uint8_t kClusterTestMinor = 23;
// The clock of the statistics time stamps wraps from this bus class on.

}  // namespace

std::uint8_t PartitionRecord::Type(std::size_t i) const {
    return table[i * PartitionLayout::kEntrySize + PartitionLayout::kType];
}
std::uint32_t PartitionRecord::First(std::size_t i) const {
    return le::get32(table, i * PartitionLayout::kEntrySize + PartitionLayout::kFirst);
}
std::uint32_t PartitionRecord::Count(std::size_t i) const {
    return le::get32(table, i * PartitionLayout::kEntrySize + PartitionLayout::kCount);
}

// The entry is copied first because the number and the position are worked out from it. The
// results of FindPosition and Refresh are not passed on, so the object exists even when the
// controller could not be read.
CHostDrive::CHostDrive(std::uint16_t handle, const std::uint8_t* entry, const HostDriveGeometry& geometry,
                       const HostDriveCluster& cluster, std::uint32_t driveKind, CController* controller)
    : CThreadList(1),
      driveKind_(driveKind),
      geometry_(geometry),
      cluster_(cluster),
      controller_(controller),
      handle_(handle) {
    std::memcpy(entry_.data(), entry, kEntrySize);
    number_ = hostentry::Number(entry_.data());
    FindPosition();
    Refresh();
}

// CopyFields comes before CopyChain, since it resets the link that CopyChain then fills. Threads
// resume last, when fields and chain are in place.
CHostDrive::CHostDrive(const CHostDrive& other) : CVemorBase(other), CThreadList(other) {
    CopyFields(other);
    CopyChain(other);
    ResumeCopiedThreads();
}

CHostDrive& CHostDrive::operator=(const CHostDrive& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    // Must precede CopyFields, which clears mbr_.next and would lose the pointer to the old links.
    FreeChain();
    CopyFields(other);
    CopyChain(other);
    ResumeCopiedThreads();
    return *this;
}

CHostDrive::CHostDrive(CHostDrive&& other) noexcept : CVemorBase(other), CThreadList(std::move(other)) {
    CopyFields(other);
    // The chain changes owner without an allocation, and the source ends up with an empty one, so
    // its destructor frees none of these records.
    mbr_.next = std::exchange(other.mbr_.next, nullptr);
}

CHostDrive& CHostDrive::operator=(CHostDrive&& other) noexcept {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(std::move(other));
    FreeChain();
    CopyFields(other);
    mbr_.next = std::exchange(other.mbr_.next, nullptr);
    return *this;
}

// Everything but the bases and the chain, which the callers copy or take.
void CHostDrive::CopyFields(const CHostDrive& other) {
    number_ = other.number_;
    driveKind_ = other.driveKind_;
    entry_ = other.entry_;
    geometry_ = other.geometry_;
    cluster_ = other.cluster_;
    samples_ = other.samples_;
    mbr_ = other.mbr_;
    // A copied link would make two objects own, and later free, the same chain.
    mbr_.next = nullptr;
    dos_ = other.dos_;
    refreshInterval_ = other.refreshInterval_;
    hostDriveCount_ = other.hostDriveCount_;
    position_ = other.position_;
    controller_ = other.controller_;
    ldIndex_ = other.ldIndex_;
    handle_ = other.handle_;
    blocks_ = other.blocks_;
}

CHostDrive::~CHostDrive() { FreeChain(); }

// The head record is a member and is not freed. CopyChain builds the links by placement new in
// VemorAllocate memory, so each needs its destructor call and VemorFree, with next read
// beforehand.
void CHostDrive::FreeChain() {
    PartitionRecord* r = mbr_.next;
    while (r) {
        PartitionRecord* next = r->next;
        r->~PartitionRecord();
        VemorFree(r);
        r = next;
    }
    mbr_.next = nullptr;
}

void CHostDrive::CopyChain(const CHostDrive& other) {
    PartitionRecord** tail = &mbr_.next;
    for (const PartitionRecord* r = other.mbr_.next; r; r = r->next) {
        void* block = VemorAllocate(sizeof(PartitionRecord));
        if (!block) {
            // A copy without memory keeps the links it could take and says it is incomplete.
            mbr_.partitionStatus = kPartitionReadFailed;
            return;
        }
        PartitionRecord* copy = new (block) PartitionRecord(*r);
        // The copy brought the source's link along; cleared at once, the list is terminated even
        // if the next allocation fails.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
}

IHostDriveBlocks& CHostDrive::Blocks() const { return blocks_ ? *blocks_ : g_controllerBlocks; }

std::uint8_t CHostDrive::Minor() const { return controller_ ? controller_->GetFirmwareMinor() : 0; }

std::uint16_t CHostDrive::GetDriveNumber() const { return hostentry::Drive(entry_.data()); }
std::uint64_t CHostDrive::GetSectors() const { return hostentry::Sectors(entry_.data()); }
std::uint64_t CHostDrive::GetStart() const { return hostentry::Start(entry_.data()); }
std::uint8_t CHostDrive::GetAttributes() const { return le::get8(entry_.data(), hl::wide::kAttributes); }

// Counts the steps from the lowest-starting drive to this one. Each step looks for the drive that
// starts at start + sectors + gap, the gap being the lowest start itself. With a lowest drive at
// 63 of 1000 sectors, the next must start at 1126, and a drive there gets position 1. If no drive
// starts at the expected place, current stays and position_ runs up to hostDriveCount_, which
// therefore means not found. A failed list read leaves position_ unchanged.
bool CHostDrive::FindPosition() {
    HostDriveListBuffer list;
    const krxStatus status = list.ReadSmall(handle_, GetDriveNumber());
    if (status == vemorErrNoMemory) return Fail(vemorErrNoMemory);
    if (status != krxSuccess) return false;
    hostDriveCount_ = list.Count();
    position_ = 0;
    if (hostDriveCount_ == 0) return true;
    std::uint32_t first = 0;
    for (std::uint32_t i = 1; i < hostDriveCount_; ++i)
        if (hostentry::Start(list.Entry(i)) < hostentry::Start(list.Entry(first))) first = i;
    const std::uint64_t gap = hostentry::Start(list.Entry(first));
    const std::uint64_t mine = GetStart();
    std::uint32_t current = first;
    if (hostentry::Start(list.Entry(current)) == mine) return true;
    while (position_ < hostDriveCount_ && hostentry::Start(list.Entry(current)) != mine) {
        ++position_;
        const std::uint64_t following =
            hostentry::Start(list.Entry(current)) + hostentry::Sectors(list.Entry(current)) + gap;
        for (std::uint32_t i = 0; i < hostDriveCount_; ++i)
            if (hostentry::Start(list.Entry(i)) == following) {
                current = i;
                break;
            }
    }
    return true;
}

// Frees the chain before the head is overwritten, which would drop the link to it. Drives with
// clusterType 1 and a nonzero clusterWord end here with empty tables, without a sector read.
bool CHostDrive::Refresh() {
    FreeChain();
    mbr_ = PartitionRecord{};
    dos_ = DosAnalysis{};
    if (cluster_.clusterType == 1 && cluster_.clusterWord != 0) return false;
    return ReadPartitionTable();
}

// The answer is in *out, not in the return value, which is true in all cases. Older firmware
// minors, a missing controller (minor 0) and a failed request give 0.
bool CHostDrive::IsClusterDrive(std::uint32_t* out) {
    *out = 0;
    if (Minor() < kClusterTestMinor) return true;
    std::uint8_t byte = 0;
    if (Keep(krxGetHostDriveCluster(handle_, number_, &byte)) && byte != 0) *out = 1;
    return true;
}

bool CHostDrive::SendExtendedCommand2() { return Keep(krxExtCmd_2(handle_, number_)); }

bool CHostDrive::ReleaseAccess() { return Keep(krxCmdClass6(handle_, 0, number_)); }

// samples_[0] is the newest sample. Word 0 is the stamp, and word 1 is replaced by a running total
// of the elapsed stamp divided by 1000: a total of 10 and an elapsed 3500 give 13. Later calls
// shift only the first two slots, so samples_[2] keeps the first sample.
void CHostDrive::AddStatisticsSample(const HostDriveSample& sample, bool first) {
    if (first) {
        HostDriveSample s = sample;
        s[1] = 0;
        samples_ = {s, s, s};
        return;
    }
    const std::uint32_t t = samples_[0][0];
    // The controller knows where its stamp wraps.
    const std::uint32_t elapsed = controller_ ? controller_->StatisticsStampDifference(t, sample[0]) : sample[0] - t;
    HostDriveSample s = sample;
    s[1] = samples_[0][1] + elapsed / 1000;
    samples_[1] = samples_[0];
    samples_[0] = s;
}

void CHostDrive::SetRefreshInterval(int seconds) { drive_common::SwitchRefresh(*this, refreshInterval_, seconds); }

// The callback holds this, so the object must outlive the loop. A Refresh that fails is not
// reported to it.
void CHostDrive::RefreshThread(ThreadRec& thread) {
    drive_common::RefreshLoop(thread, refreshInterval_, [this] { Refresh(); });
}
