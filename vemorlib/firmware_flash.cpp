// The firmware update's side towards the controller: preparation, the flash
// requests, programming of the planned writes, the separate BIOS area and
// the release of everything a preparation took.
#include <vemorlib/firmware.h>

#include <krxlib/krxdevices.h>
#include <krxlib/krxflash.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/flash_transfer.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "flash_handle.h"

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace ft = rqdx::flashtransfer;
namespace fl = rqdx::flashhandle;

// Takes a FirmwareFileRecord from a file on disk to programmed flash. PrepareFirmware has to come
// first: it loads the image, reads back a component the controller is to keep, plans the writes
// and opens a handle. UpdateFirmware then programs from that plan, except under the old protocol,
// where the preparation has already sent the writes and the update merely commits them. The data
// requests go through FlashTransfer, which reuses the record's transfer buffer. ReleaseFirmware
// closes the handle and frees what the record holds, at whatever stage the work stopped.
constexpr std::uint32_t kLargeFlash = 0x80000;
constexpr std::uint32_t kFirstBank2Image = 0x170001;
// No image file of this system comes near this; a larger one is refused
// before it is read into memory.
constexpr long kLargestImage = 64L * 1024 * 1024;

std::uint32_t ByteSum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return sum;
}

// Accepts the same types as BiosWithImage in the planner, which handles controllers without a
// separate BIOS area. A change to one needs the same change to the other.
bool BiosAreaType(const FirmwareControllerFacts& facts, int type) {
    if (type == kFirmwareTypeBios2) return true;
    return type == kFirmwareTypeBios && (facts.boardSubType == 0 || facts.boardSubType == 1);
}

}  // namespace

bool CFirmwareUpdate::OldProtocol() const { return facts_.OldFlashProtocol(); }

void CFirmwareUpdate::Report(int phase, int percent) {
    if (progress_) progress_->Update(phase, percent, 0);
}

// ---- flash requests --------------------------------------------------------

bool CFirmwareUpdate::FlashOpen(std::uint32_t* handle) { return Keep(flash_handle::Open(facts_.controller, handle)); }

// The handle is forgotten before the request goes out, so a refused close is not tried again and a
// second call returns true at once.
bool CFirmwareUpdate::FlashClose(FirmwareFileRecord* record) {
    if (record->handle == FirmwareFileRecord::kNoHandle) return true;
    const std::uint32_t handle = record->handle;
    record->handle = FirmwareFileRecord::kNoHandle;
    return Keep(flash_handle::Close(facts_.controller, facts_.logWord, handle));
}

bool CFirmwareUpdate::FlashWrite(FirmwareFileRecord* record, std::uint8_t* status44) {
    return Keep(flash_handle::Commit(facts_.controller, facts_.logWord, record->handle, status44));
}

// What parameter means depends on the mode: the bank for an erase, the component type for a
// component read, the handle for a BIOS write, and for a plain write the bank or, with the old
// protocol, the handle. An area read ignores it. One call makes one request, so longer data has to
// be split by the caller.
bool CFirmwareUpdate::FlashTransfer(FirmwareFileRecord* record, std::uint8_t* buffer, std::uint32_t address,
                                    std::uint32_t length, std::uint32_t parameter, int mode) {
    if (!record->transfer) return Fail(vemorErrInvalidParameter);
    // Leaves before buffer, address and length are looked at, which is why ProgramFlash may pass
    // null and zeros.
    if (mode == kModeErase) {
        std::uint8_t request[fl::kSize];
        flash_handle::FillRecord(request, facts_.logWord, parameter);
        Report(kFirmwarePhaseErase, 1);
        if (!Keep(krxCmd_0x4C(facts_.controller, request))) return false;
        Report(kFirmwarePhaseErase, 100);
        return true;
    }
    // Has to precede the copy into the transfer buffer and the narrowing of the size to 16 bits.
    if (length > ft::kMaxData) return Fail(vemorErrNoFreeSpace);
    std::uint8_t* t = record->transfer.get();
    std::memset(t, 0, ft::kData);
    le::put32(t, ft::kLength, length + ft::kPrefix);
    le::put32(t, ft::kOne, 1);
    le::put32(t, ft::kLogWord, facts_.logWord);
    le::put32(t, ft::kDataOffset, ft::kData);
    le::put32(t, ft::kAddress, address);
    le::put32(t, ft::kDataLength, length);
    le::put8(t, ft::kFlag, 1);
    const auto size = static_cast<std::uint16_t>(length + ft::kPrefix);
    const bool reading = mode == kModeReadArea || mode == kModeReadComponent;
    if (!reading) {
        std::memcpy(t + ft::kData, buffer, length);
        le::put32(t, ft::kByteSum, ByteSum(t + ft::kData, length));
        le::put32(t, ft::kTarget, parameter);
    }
    krxStatus status;
    switch (mode) {
    case kModeReadArea:
        status = krxCmd_0x40(facts_.controller, t, size);
        break;
    case kModeReadComponent:
        le::put32(t, ft::kComponent, parameter);
        status = krxCmd_0x42(facts_.controller, t, size);
        break;
    case kModeWrite:
        if (OldProtocol()) {
            status = krxCmd_0x46(facts_.controller, t, size);
        } else {
            // Planned addresses count from the start of a bank, so the base is added here, over
            // the address stored above: with an area2Base of 0x80000, address 0x800 of bank 2 goes
            // out as 0x80800.
            le::put32(t, ft::kAddress, address + (parameter == 2 ? facts_.area2Base : facts_.area1Base));
            status = krxCmd_0x41(facts_.controller, t, size);
        }
        break;
    case kModeWriteBios:
        status = krxCmd_0x46(facts_.controller, t, size);
        break;
    default:
        return Fail(vemorErrInvalidParameter);
    }
    if (!Keep(status)) return false;
    if (!reading) return true;
    // The sum is checked before the copy, so a damaged read leaves the caller's buffer untouched.
    if (le::get32(t, ft::kByteSum) != ByteSum(t + ft::kData, length)) return Fail(vemorErrChecksum);
    std::memcpy(buffer, t + ft::kData, length);
    return true;
}

// ---- preparation -------------------------------------------------------------

bool CFirmwareUpdate::ReadImage(FirmwareFileRecord* record) {
    // Kept in the record and not closed here; ReleaseFirmware closes it after success and failure
    // alike.
    record->file = std::fopen(record->path, "rb");
    if (!record->file) return Fail(vemorErrFileOpen);
    std::FILE* f = record->file;
    if (std::fseek(f, 0, SEEK_END) != 0) return Fail(vemorErrFileIo);
    const long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return Fail(vemorErrFileIo);
    if (size < static_cast<long>(fh::kSize)) return Fail(vemorErrFileOpen);
    if (size > kLargestImage) return Fail(vemorErrNoFreeSpace);
    try {
        record->image.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return Fail(vemorErrNoMemory);
    }
    // A short read must fail, as the rest of the image would stay zero-filled.
    if (std::fread(record->image.data(), 1, record->image.size(), f) != record->image.size())
        return Fail(vemorErrFileIo);
    // The file is planned from what it holds now, not from the header
    // read when it was listed.
    for (int i = 0; i < fh::kWords; ++i) record->header[i] = FirmwareHeaderWord(record->image.data(), i);
    return true;
}

// Looks for a component type whose action is 0 apart from the bank bit, and reads it from the
// controller before an erase can destroy it. The planner later places it behind the image's own
// parts in bank 1. Finding none is a success; a second one is refused, because the record has room
// for one.
bool CFirmwareUpdate::ReadKeptComponent(FirmwareFileRecord* record) {
    int keep = -1;
    for (int type = 0; type < ch::kTypes; ++type) {
        if ((record->actions[type] & 0x7F) != 0) continue;
        if (keep >= 0) return Fail(vemorErrNoFreeSpace);
        keep = type;
    }
    if (keep < 0) return true;
    const auto type = static_cast<std::uint32_t>(keep);
    std::uint8_t* header = record->keptHeader;
    if (!FlashTransfer(record, header, 0, ch::kSize, type, kModeReadComponent)) return false;
    // The controller's own header is checked like a file's.
    const std::uint8_t headerLength = le::get8(header, ch::kHeaderLength);
    const std::uint32_t next = le::get32(header, ch::kNext);
    if (headerLength < ch::kSize || (next != ch::kLast && next < headerLength)) return Fail(vemorErrChecksum);
    // A next of 1040 behind a header of 40 gives 1000 bytes, and the check above keeps this
    // subtraction from wrapping. The last component has no distance and uses its size field.
    const std::uint32_t length = next == ch::kLast ? le::get32(header, ch::kDataSize) : next - headerLength;
    if (length > ft::kMaxData) return Fail(vemorErrNoFreeSpace);
    // A non-null keptData is how the later steps know that something is kept, so an empty
    // component still gets a byte.
    record->keptData.reset(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(length, 1)]);
    if (!record->keptData) return Fail(vemorErrNoMemory);
    if (!FlashTransfer(record, record->keptData.get(), headerLength, length, type, kModeReadComponent)) {
        record->keptData.reset();
        return false;
    }
    record->keptLength = length;
    // Marks the type as settled, which the final check in PlanFirmware requires.
    record->actions[keep] = 2;
    return true;
}

bool CFirmwareUpdate::PrepareFirmware(FirmwareFileRecord* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    // A record prepared before gives back what it holds first.
    ReleaseFirmware(record);
    // Cleared after the release, which puts the previous error back.
    SetError(0);
    record->transfer.reset(new (std::nothrow) std::uint8_t[FirmwareFileRecord::kTransferSize]);
    if (!record->transfer) return Fail(vemorErrNoMemory);
    if (!ReadImage(record)) return false;
    if (!CheckHeader(*record, 0, 0)) return false;
    if (!FirmwareActionTable(facts_, record->ImageVersion(), record->actions)) return Fail(vemorErrFirmwareUnsuitable);
    krxStatus status =
        CheckFirmwareImage(record->image.data(), record->image.size(), record->actions, &record->chain);
    if (status != krxSuccess) return Fail(status);

    std::uint8_t word[4] = {};
    // Has to come before ReadKeptComponent, whose flash requests carry this log word.
    if (!Keep(krxCmd_0x2000002F(facts_.controller, word))) return false;
    facts_.logWord = le::get32(word, 0);
    if (!ReadKeptComponent(record)) return false;

    record->budget = facts_.area1Size;
    // Worked out in 64 bits and capped: 4194304 KB would be 2^32 bytes and becomes 0xFFFFFFFF.
    const std::uint64_t bank2 = std::uint64_t{facts_.additionalFlashKb} * 1024;
    record->bank2Capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(bank2, 0xFFFFFFFF));
    // A capacity of 0 turns the second bank off for the space check, the plan and the programming.
    // An area1Size of exactly 0x80000 does not yet trigger this.
    if (facts_.area1Size > kLargeFlash || OldProtocol() || record->ImageVersion24() < kFirstBank2Image)
        record->bank2Capacity = 0;
    const std::uint32_t kept = record->keptData ? record->keptLength + ch::kSize : 0;
    // Runs before PlanFirmware because it may move components from bank 2 to bank 1 by changing
    // their actions.
    status = CheckFlashSpace(facts_, record->image.data(), record->chain, record->actions, record->budget,
                             record->bank2Capacity, kept);
    if (status != krxSuccess) return Fail(status);
    status = PlanFirmware(facts_, record);
    if (status != krxSuccess) return Fail(status);

    // Opened last, so a refused image leaves no handle behind.
    if (!FlashOpen(&record->handle)) return false;
    if (OldProtocol() && !ProgramFlash(record)) {
        // Closed without a commit, the controller drops what it was sent.
        const std::uint32_t error = GetError();
        FlashClose(record);
        return Fail(error);
    }
    return true;
}

// ---- programming ---------------------------------------------------------------

bool CFirmwareUpdate::WritePlanned(FirmwareFileRecord* record, const FirmwarePlannedWrite& write,
                                   std::uint32_t target) {
    std::uint8_t* bytes = const_cast<std::uint8_t*>(write.bytes.data());
    const std::uint32_t parameter = OldProtocol() ? target : write.bank;
    if (!FlashTransfer(record, bytes, write.address, static_cast<std::uint32_t>(write.bytes.size()), parameter,
                       kModeWrite))
        return false;
    const std::uint32_t total = record->plan.total;
    // Component headers, the tail and a kept component are planned as uncounted; a zero total
    // would break the division below.
    if (!write.counted || total == 0) return true;
    written_ += static_cast<std::uint32_t>(write.bytes.size());
    // Reports in steps of about one percent: with a total of 500000 the step is 5000 bytes, so
    // writes of 2048 first report after the third.
    if (written_ - lastReport_ >= total / 100) {
        // Padding behind a component's data is written but not in the total, hence the cap at 100;
        // 64 bits keep the product from wrapping.
        const std::uint64_t percent = std::min<std::uint64_t>(std::uint64_t{written_} * 100 / total, 100);
        Report(kFirmwarePhaseProgram, static_cast<int>(percent));
        lastReport_ = written_;
    }
    return true;
}

bool CFirmwareUpdate::WriteBody(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t*) {
    for (const FirmwarePlannedWrite& w : record->plan.body)
        if (!WritePlanned(record, w, target)) return false;
    return true;
}

bool CFirmwareUpdate::WriteHeaders(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header) {
    FirmwarePlannedWrite w;
    w.bank = 1;
    w.bytes.assign(header, header + fh::kSize);
    if (!WritePlanned(record, w, target)) return false;
    if (!record->bank2Capacity || OldProtocol()) return true;
    w.bank = 2;
    le::put32(w.bytes.data(), fh::kBank2Capacity, record->bank2Capacity);
    le::put32(w.bytes.data(), fh::kBank2Marker, fh::kBank2MarkerValue);
    return WritePlanned(record, w, target);
}

bool CFirmwareUpdate::WriteTail(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header) {
    const std::vector<FirmwarePlannedWrite>& tail = record->plan.tail;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (static_cast<int>(i) != record->plan.bootWrite) {
            if (!WritePlanned(record, tail[i], target)) return false;
            continue;
        }
        // Filled in a copy, since the trailer takes values from the header built at programming
        // time; the plan itself stays unchanged.
        FirmwarePlannedWrite boot = tail[i];
        FillBootTrailer(facts_, header, boot.bytes.data(), boot.bytes.size());
        if (!WritePlanned(record, boot, target)) return false;
    }
    return true;
}

// Has to be the last step: the full header went out with its flags as BuildFlashHeader left them,
// and this rewrite of two bytes takes the updating flag off once headers and tail are in place.
bool CFirmwareUpdate::WriteFlagWords(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header) {
    FirmwarePlannedWrite w;
    w.bank = 1;
    w.address = fh::kFlags;
    w.bytes.resize(2);
    le::put16(w.bytes.data(), 0, static_cast<std::uint16_t>(le::get16(header, fh::kFlags) & ~fh::kFlagUpdating));
    if (!WritePlanned(record, w, target)) return false;
    if (!record->bank2Capacity || OldProtocol()) return true;
    w.bank = 2;
    return WritePlanned(record, w, target);
}

bool CFirmwareUpdate::ProgramFlash(FirmwareFileRecord* record) {
    if (!record->plan.planned) return Fail(vemorErrWrongState);
    std::uint8_t current[fh::kSize];
    // Read before the erase, as BuildFlashHeader starts from these bytes. This mode adds no base,
    // so the absolute address is passed.
    if (!FlashTransfer(record, current, facts_.area1Base, fh::kSize, 0, kModeReadArea)) return false;
    std::uint8_t header[fh::kSize];
    BuildFlashHeader(facts_, *record, current, header);
    const std::uint32_t target = OldProtocol() ? record->handle : 1;
    written_ = 0;
    lastReport_ = 0;

    bool body = true;
    if (!OldProtocol()) {
        body = FlashTransfer(record, nullptr, 0, 0, 1, kModeErase) &&
               (!record->bank2Capacity || FlashTransfer(record, nullptr, 0, 0, 2, kModeErase));
    }
    body = body && WriteBody(record, target, header);
    if (!body) {
        // The header marks the flash as holding an unfinished update.
        const std::uint32_t error = GetError();
        FirmwarePlannedWrite w;
        w.bytes.assign(header, header + fh::kSize);
        // If this header is accepted, the body's error is put back; if it is refused too, its own
        // error stands.
        if (WritePlanned(record, w, target)) SetError(error);
        return false;
    }
    if (!WriteHeaders(record, target, header) || !WriteTail(record, target, header) ||
        !WriteFlagWords(record, target, header))
        return false;
    record->budget = record->plan.budget;
    if (record->plan.total) Report(kFirmwarePhaseProgram, 100);
    return true;
}

// Writes the matching components, header first and then the data in pieces of at most one
// transfer, with addresses counted from the component's own start. The finishing command goes out
// only if a component was written.
bool CFirmwareUpdate::ProgramBiosArea(FirmwareFileRecord* record) {
    int written = 0;
    for (const FirmwareComponent& c : record->chain) {
        if (!BiosAreaType(facts_, c.type)) continue;
        std::uint8_t* at = record->image.data() + c.offset;
        if (!FlashTransfer(record, at, 0, c.headerLength, record->handle, kModeWriteBios)) return false;
        for (std::uint32_t done = 0; done < c.dataSize; done += ft::kMaxData) {
            const std::uint32_t n = std::min<std::uint32_t>(ft::kMaxData, c.dataSize - done);
            if (!FlashTransfer(record, at + c.headerLength + done, c.headerLength + done, n, record->handle,
                               kModeWriteBios))
                return false;
        }
        ++written;
    }
    if (written == 0) return true;
    std::uint8_t word[4];
    le::put32(word, 0, facts_.logWord);
    return Keep(krxCmd_0x4D(facts_.controller, word));
}

bool CFirmwareUpdate::UpdateFirmware(FirmwareFileRecord* record, IFirmwareProgress* progress) {
    if (!record || !record->plan.planned || record->handle == FirmwareFileRecord::kNoHandle)
        return Fail(vemorErrWrongState);
    SetError(0);
    progress_ = progress;
    bool ok;
    if (OldProtocol()) {
        std::uint8_t status[fl::kSize];
        ok = FlashWrite(record, status);
    } else {
        ok = ProgramFlash(record);
    }
    // The BIOS area's outcome does not change the update's.
    if (ok && facts_.separateBios) {
        ProgramBiosArea(record);
        SetError(0);
    }
    // Dropped so that the caller's object is not used after the call.
    progress_ = nullptr;
    return ok;
}

// Accepts a null record, a half-prepared one and one already released. The error is saved first so
// that closing the handle cannot replace it.
bool CFirmwareUpdate::ReleaseFirmware(FirmwareFileRecord* record) {
    if (!record) return true;
    // Releasing never hides why an update failed.
    const std::uint32_t error = GetError();
    FlashClose(record);
    if (record->file) std::fclose(record->file);
    record->file = nullptr;
    record->keptData.reset();
    record->keptLength = 0;
    record->transfer.reset();
    record->image.clear();
    record->image.shrink_to_fit();
    record->chain.clear();
    record->plan = FirmwarePlan{};
    SetError(error);
    return true;
}
