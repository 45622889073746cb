// The operations on one physical device: deinitialising, the removal lock,
// the surface check, identification, ownership, error counters, the
// enclosure slot test and sector reads.
#include <vemorlib/controller.h>
#include <vemorlib/phys_drive.h>

#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/disk_requests.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

namespace dv = rqdx::deviceinfo;
namespace dr = krxDeviceRequestLayout;
namespace sr = rqdx::sectorread;

namespace {

// A percentage above this means that the check is no longer under way.
constexpr std::uint8_t kMaxPercent = 99;

// The slot-use record of opcode 0x20000025: the device in, the answer at 3.
constexpr std::size_t kSlotUseChannel = 0;
constexpr std::size_t kSlotUseTarget = 1;
constexpr std::size_t kSlotUseLun = 2;
constexpr std::size_t kSlotUseAnswer = 3;
constexpr std::size_t kSlotUseSize = 4;

// The sectors of one read come back over its head, within a 16-bit data length.
constexpr std::uint32_t kSectorsPerRead = 0xFFFF / sr::kSectorSize;

}  // namespace

// Rereads the device until done() holds, giving up at the time limit or after kSurfaceWaitTries
// reads, whichever comes first. A failed read ends the wait at once. done() looks at info_, which
// each Refresh() replaces.
template <class Done>
bool CPhysDrive::RefreshUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSurfaceWaitMillis);
    for (int tries = 0; tries < kSurfaceWaitTries; ++tries) {
        if (!Refresh()) return false;
        if (done()) return true;
        // Tested after done(), so at least one read is made and a slow read that shows the wanted
        // state still counts.
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return Fail(vemorErrProtocol);
}

// For commands that need only the device's address: the request ends where data would begin. The
// reread brings info_ up to date, but its failure doesn't turn a command that was carried out into
// a failed one.
bool CPhysDrive::SendAndRefresh(krxStatus (*command)(std::uint8_t* request8)) {
    std::uint8_t request[dr::kData] = {};
    PutDeviceRequest(request);
    if (!Keep(command(request))) return false;
    Refresh();
    return true;
}

bool CPhysDrive::Deinitialize() { return SendAndRefresh(krxDeviceCmd_0x20000008); }
bool CPhysDrive::Lock() { return SendAndRefresh(krxLockDevice); }
bool CPhysDrive::Unlock() { return SendAndRefresh(krxUnlockDevice); }

// Starts, queries or stops the check and hands the figures back through op. The early returns
// leave op unfilled; a query that finds the check over returns false but still fills it.
bool CPhysDrive::SurfaceCheck(ArrayOpRequest& op) {
    std::uint8_t request[dr::kData] = {};
    PutDeviceRequest(request);
    bool result = true;
    bool ended = false;
    switch (op.Kind()) {
    case ArrayOpRequest::kStart:
        // Judged by the record of the last Refresh(), without asking the device first.
        if (SurfaceRunning()) return Fail(vemorErrWrongState);
        if (!Keep(krxStartSurfaceCheck(request))) return false;
        if (!RefreshUntil([this] { return info_[dv::kCheckState] == dv::kCheckRunning; })) return false;
        // A value of 0 or more also makes TakeProgress() follow the check to its end in later
        // refreshes.
        progress_ = 0;
        break;
    case ArrayOpRequest::kQuery:
        if (!Refresh()) return false;
        if (info_[dv::kCheckPercent] > kMaxPercent) {
            SetError(vemorErrWrongState);
            result = false;
            // The final state needs the result word, which is read below, so it is only marked
            // here.
            ended = true;
        }
        progress_ = info_[dv::kCheckPercent];
        break;
    case ArrayOpRequest::kStop:
        if (!SurfaceRunning()) return Fail(vemorErrWrongState);
        if (!Keep(krxStopSurfaceCheck(request))) return false;
        if (!RefreshUntil([this] { return info_[dv::kCheckPercent] > kMaxPercent; })) return false;
        // The refresh that saw the check end may have set progress_ to done or failed, so the
        // stopped mark must come after it.
        progress_ = kProgressStopped;
        break;
    default:
        return Fail(vemorErrInvalidParameter);
    }
    const std::uint32_t resultWord = le::get32(info_.data(), dv::kCheckResult);
    op.SetState(resultWord);
    op.SetValue(info_[dv::kCheckPercent]);
    op.SetCapacity(le::get32(info_.data(), dv::kCheckSecond));
    // Replaces the raw percentage stored by the query: at 100 percent a result word of 0 gives
    // done, any other value failed.
    if (ended) progress_ = resultWord != 0 ? kProgressFailed : kProgressDone;
    return result;
}

// A caller's buffer must hold id::size(1) bytes; it is cleared and used for the request itself.
// With null a local record takes its place.
bool CPhysDrive::Identify(std::uint8_t* buffer) {
    namespace id = rqdx::identify;
    std::uint8_t own[id::size(1)] = {};
    std::uint8_t* record = buffer ? buffer : own;
    std::memset(record, 0, id::size(1));
    record[id::kMarks] = 1;
    record[id::kMark2] = 1;
    record[id::kMark3] = 1;
    le::put32(record, id::kCount, 1);
    le::put32(record, id::kSeconds, id::kConsoleSeconds);
    record[id::kEntries + id::kEntryChannel] = static_cast<std::uint8_t>(channel_);
    record[id::kEntries + id::kEntryTarget] = static_cast<std::uint8_t>(targetId_);
    record[id::kEntries + id::kEntryLun] = static_cast<std::uint8_t>(lun_);
    return Keep(krxCmd_0x20000054(static_cast<std::uint16_t>(handle_), record, id::size(1)));
}

bool CPhysDrive::ReadOwnerInfo() {
    // Clears the previous owner, so its values are not carried into this read.
    owner_.fill(0);
    return Keep(krxGetDeviceOwner(static_cast<std::uint16_t>(handle_), static_cast<std::uint16_t>(channel_),
                                  static_cast<std::uint16_t>(target_), owner_.data()));
}

// stored is the member that caches this selector's count. A non-zero cached returns it without a
// request. Otherwise it is reset first, so a device that is no disk, a disk that isn't ready and a
// failed request all give 0, the same as a true count of zero.
std::uint32_t CPhysDrive::GetErrorCount(std::uint16_t selector, std::uint32_t& stored, int cached) {
    if (cached) return stored;
    stored = 0;
    if (GetDeviceType() != dv::kTypeDisk || !IsReady()) return 0;
    std::uint8_t request[dr::kData + krxDeviceErrorCountSize] = {};
    PutDeviceRequest(request);
    le::put16(request, dr::kData + krxErrorCountSelector, selector);
    // The answer comes back in the same buffer, behind the address head.
    if (Keep(krxGetDeviceErrorCount(request))) stored = le::get32(request, dr::kData + krxErrorCountValue);
    return stored;
}

std::uint32_t CPhysDrive::GetErrorCount8(int cached) { return GetErrorCount(krxErrorCountGrown, errorCount8_, cached); }
std::uint32_t CPhysDrive::GetErrorCount16(int cached) {
    return GetErrorCount(krxErrorCountPrimary, errorCount16_, cached);
}

// out must not be null. It starts as 1, so the slot counts as used for the controller's own
// processor and also when the request fails; only an answer of 0 clears it.
bool CPhysDrive::IsEnclosureSlotUsed(std::uint32_t* out) {
    *out = 1;
    if (GetDeviceType() == dv::kTypeIoProcessor) return true;
    std::uint8_t record[kSlotUseSize] = {};
    record[kSlotUseChannel] = static_cast<std::uint8_t>(channel_);
    record[kSlotUseTarget] = static_cast<std::uint8_t>(targetId_);
    record[kSlotUseLun] = static_cast<std::uint8_t>(lun_);
    if (!Keep(krxChannelCmd_0x20000025(static_cast<std::uint16_t>(handle_), record))) return false;
    if (record[kSlotUseAnswer] == 0) *out = 0;
    return true;
}

// Splits the range into reads of at most kSectorsPerRead sectors. On failure the buffer keeps the
// sectors of the reads that had already succeeded.
bool CPhysDrive::ReadSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer, std::size_t bufferSize) {
    if (GetDeviceType() != dv::kTypeDisk) return Fail(vemorErrNotSupported);
    // Comes before the buffer test, so reading nothing succeeds even with a null buffer.
    if (count == 0) return true;
    // Dividing the size avoids the overflow that multiplying count by the sector size could bring.
    if (!buffer || bufferSize / sr::kSectorSize < count) return Fail(vemorErrInvalidParameter);
    const std::uint32_t chunk = count < kSectorsPerRead ? count : kSectorsPerRead;
    // The address head, the two-byte data length, then room for the largest read.
    const std::size_t capacity = dr::kData + 2 + chunk * sr::kSectorSize;
    std::unique_ptr<std::uint8_t[]> request(new (std::nothrow) std::uint8_t[capacity]);
    if (!request) return Fail(vemorErrNoMemory);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t n = count - done < chunk ? count - done : chunk;
        // The sectors of the previous read have overwritten the command fields, so the request is
        // cleared and built anew each time.
        std::memset(request.get(), 0, capacity);
        PutDeviceRequest(request.get());
        std::uint8_t* data = request.get() + dr::kData + 2;
        // Fits in 16 bits because n never exceeds kSectorsPerRead.
        le::put16(request.get(), dr::kData, static_cast<std::uint16_t>(n * sr::kSectorSize));
        le::put32(data, sr::kBlock, first + done);
        le::put16(data, sr::kSectors, static_cast<std::uint16_t>(n));
        le::put16(data, sr::kMode, sr::kModeDirect);
        if (!Keep(krxReadDeviceSectors(request.get(), capacity))) return false;
        std::memcpy(buffer + static_cast<std::size_t>(done) * sr::kSectorSize, data, n * sr::kSectorSize);
        // With 5 sectors more than two full reads, the third pass asks for just those 5.
        done += n;
    }
    return true;
}

bool CPhysDrive::SendDeviceByte(std::uint8_t value) {
    std::uint8_t request[dr::kData + 1] = {};
    PutDeviceRequest(request);
    request[dr::kData] = value;
    return Keep(krxDeviceCmd_0x20000012(request));
}
