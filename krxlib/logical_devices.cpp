// The logical-drive functions that need device addresses: the member devices
// of a drive by channel and position, the creation of a drive from
// (channel, target) pairs, and the owner of a device.
#include <krxlib/krxcache.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/drive_info.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "command_forms.h"

namespace {

namespace di = rqdx::driveinfo;
// The member list is read as 8-byte entries with the address in the second word, so the address of
// entry 1 sits at 8 * 1 + 4 = 12.
constexpr std::size_t kMemberDeviceSize = 8;      // 0x80000005: {u32, u32 device address}
constexpr std::size_t kMemberDeviceAddress = 4;

// The memory comes from calloc, so the unique_ptr must release it with free and not with its
// default delete.
struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using HeapBytes = std::unique_ptr<std::uint8_t, Free>;

// Gives zeroed memory, or a null pointer if the allocation fails, so each caller tests the result
// before use.
HeapBytes allocate(std::size_t size) { return HeapBytes(static_cast<std::uint8_t*>(std::calloc(1, size))); }

// The drive's device count, from whichever layout its information comes in.
krxStatus driveDeviceCount(std::uint16_t controller, std::uint16_t drive, std::uint32_t* count) {
    // The version is read first because it decides at which offset the count stands in the drive
    // information; the same bytes read with the other layout would give a different field.
    std::uint32_t version = 0;
    krxStatus status = krxReadParameterVersion(controller, &version);
    if (status != krxSuccess) return status;
    std::uint8_t info[di::kAnswerSize] = {};
    status = krxGetDriveInfo(controller, drive, info);
    if (status != krxSuccess) return status;
    *count = le::get32(info, version == rqdx::cacheinfo::kVersion262 ? di::v262::kDeviceCount
                                                                      : di::current::kDeviceCount);
    return krxSuccess;
}

}  // namespace

// The record is both input and output: it arrives with the controller at 0 and the drive at 2, and
// the entries then overwrite it from offset 0. The number of entries is not handed back.
krxStatus krxEnumLogicalDevices(std::uint8_t* record, std::size_t capacity) {
    namespace le6 = krxLogicalDeviceEntry;
    // Four bytes hold the two 16-bit inputs. Both are copied out before the first entry is written
    // over them.
    if (capacity < 4) return krxErrMalformed;
    const std::uint16_t controller = le::get16(record, 0);
    const std::uint16_t drive = le::get16(record, 2);
    std::uint32_t count = 0;
    krxStatus status = driveDeviceCount(controller, drive, &count);
    if (status != krxSuccess) return status;
    // The count is the controller's: the entries stop where the record does,
    // and the device read where one command can carry it.
    const std::size_t devices =
        std::min<std::size_t>({count, capacity / le6::kSize, 0xFFFF / kMemberDeviceSize});
    // Zero comes from a drive without devices or from a record too short for one entry. That
    // counts as success, and the record still holds the caller's input.
    if (devices == 0) return krxSuccess;
    const HeapBytes list = allocate(kMemberDeviceSize * devices);
    if (!list) return krxErrNoMemory;
    // The cast to 16 bits loses nothing: the limit above allows 0xFFFF / 8 = 8191 entries, which
    // is 65528 bytes.
    status = krxCmd_0x80000005(controller, drive, list.get(), static_cast<std::uint16_t>(kMemberDeviceSize * devices));
    if (status != krxSuccess) return status;
    for (std::size_t i = 0; i < devices; ++i) {
        krxDevicePlace place;
        // A failing lookup ends the call with the earlier entries already written. An address
        // without a place is no failure: its entry gets kNotFound for both channel and target.
        status = krxFindDevice(controller, le::get32(list.get(), kMemberDeviceSize * i + kMemberDeviceAddress), &place);
        if (status != krxSuccess) return status;
        std::uint8_t* out = record + le6::kSize * i;
        le::put16(out, le6::kZero, 0);
        le::put16(out, le6::kChannel, place.found ? place.channel : le6::kNotFound);
        le::put16(out, le6::kTarget, place.found ? place.position : le6::kNotFound);
    }
    return krxSuccess;
}

// Turns a request that names its members by channel and target into a record that names them by
// device address. The record is sent only after every member has been resolved, so a bad pair
// creates nothing.
krxStatus krxCreateLogDriveReq(std::uint8_t* request, std::size_t capacity) {
    namespace rq = krxCreateLogDriveRequest;
    namespace rc = krxCreateLogDriveRecord;
    if (capacity < rq::kMembers) return krxErrMalformed;
    const std::uint16_t controller = le::get16(request, rq::kController);
    const std::size_t members = le::get16(request, rq::kCount);
    // Dividing the space left keeps the member count from being multiplied before it is checked.
    // The subtraction cannot wrap, because the capacity was compared with kMembers first.
    if (members > (capacity - rq::kMembers) / rq::kMemberSize) return krxErrMalformed;
    const std::size_t size = rc::kMembers + rc::kMemberSize * members;
    // The command takes its length as 16 bits, so a larger record is refused here and not cut by
    // the cast below.
    if (size > 0xFFFF) return krxErrMalformed;
    const HeapBytes record = allocate(size);
    if (!record) return krxErrNoMemory;
    le::put32(record.get(), rc::kDrive, le::get16(request, rq::kDrive));
    le::put32(record.get(), rc::kCount, static_cast<std::uint32_t>(members));
    // The type is widened to 32 bits before the shift, so the shift is done unsigned.
    le::put32(record.get(), rc::kType, std::uint32_t{le::get16(request, rq::kType)} << rc::kTypeShift);
    for (std::size_t i = 0; i < members; ++i) {
        const std::uint8_t* member = request + rq::kMembers + rq::kMemberSize * i;
        std::uint32_t address = 0;
        const krxStatus status = krxDeviceAddress(controller, le::get16(member, rq::kMemberChannel),
                                                  le::get16(member, rq::kMemberTarget), &address);
        if (status != krxSuccess) return status;
        std::uint8_t* out = record.get() + rc::kMembers + rc::kMemberSize * i;
        le::put32(out, rc::kMemberWord, le::get16(member, rq::kMemberWord));
        le::put32(out, rc::kMemberAddress, address);
    }
    return krxCreateLogDrive(controller, krxform::W, record.get(), static_cast<std::uint16_t>(size));
}

// The owner buffer carries the question and the answer: the device address goes into its first
// four bytes, then the same buffer is passed on. It must have room for krxDeviceOwnerSize bytes.
krxStatus krxGetDeviceOwner(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                            std::uint8_t* owner) {
    std::uint32_t address = 0;
    const krxStatus status = krxDeviceAddress(controller, channel, target, &address);
    if (status != krxSuccess) return status;
    le::put32(owner, 0, address);
    return krxform::back(controller, 0x10010007, krxObjectAllDevices, owner, krxDeviceOwnerSize);
}
