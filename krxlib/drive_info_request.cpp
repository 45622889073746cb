// krxGetDriveInfoReq: the drive information in the one record layout the
// object model reads, whichever of the two layouts the controller answers in.
#include <krxlib/krxcache.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <span>

namespace {

namespace di = rqdx::driveinfo;
namespace rec = di::record;

struct Move {
    std::size_t to;    // offset in the record
    std::size_t from;  // offset in the controller's answer
    std::size_t width;
};

constexpr Move kCurrentMoves[] = {
    {rec::kHeadName, di::current::kHeadName, di::kNameSize},
    {rec::kWord8, di::current::kWord8, 4},
    {rec::kWord12, di::current::kWord12, 4},
    {rec::kWord16, di::current::kWord16, 4},
    {rec::kByte20, di::current::kByte20, 1},
    {rec::kRemovable, di::current::kRemovable, 1},
    {rec::kReadOnly, di::current::kReadOnly, 1},
    {rec::kState, di::current::kState, 1},
    {rec::kCapacity, di::current::kCapacity, 4},
    {rec::kSectorSize, di::current::kSectorSize, 4},
    {rec::kWord34, di::current::kWord36, 2},
    {rec::kDeviceCount, di::current::kDeviceCount, 2},
    {rec::kName, di::current::kName, di::kNameSize},
    {rec::kWord46, di::current::kWord44, 4},
    {rec::kPool, di::current::kPool, 1},
};

// Version 262 knows no word 16, byte 20, word 46 or pool byte: they stay 0.
constexpr Move kV262Moves[] = {
    {rec::kHeadName, di::v262::kHeadName, di::kNameSize},
    {rec::kWord12, di::v262::kWord8, 4},
    {rec::kRemovable, di::v262::kRemovable, 1},
    {rec::kReadOnly, di::v262::kReadOnly, 1},
    {rec::kState, di::v262::kState, 1},
    {rec::kCapacity, di::v262::kCapacity, 4},
    {rec::kWord34, di::v262::kWord24, 2},
    {rec::kDeviceCount, di::v262::kDeviceCount, 2},
    {rec::kName, di::v262::kName, di::kNameSize},
};

void convert(const std::uint8_t* answer, std::uint8_t* record, std::span<const Move> moves, std::size_t kindAt) {
    // Every field starts cleared, so what a layout lacks reads as 0, never as
    // what the caller's buffer held before.
    std::memset(record, 0, rec::kSize);
    for (const Move& m : moves) std::memcpy(record + m.to, answer + m.from, m.width);
    le::put16(record, rec::kKind, static_cast<std::uint16_t>(le::get32(answer, kindAt) >> di::kKindShift));
}

}  // namespace

krxStatus krxGetDriveInfoReq(std::uint8_t* record) {
    const std::uint16_t controller = le::get16(record, rec::kController);
    const std::uint16_t drive = le::get16(record, rec::kDrive);
    std::uint32_t version = 0;
    krxStatus status = krxReadParameterVersion(controller, &version);
    if (status != krxSuccess) return status;
    std::uint8_t answer[di::kAnswerSize] = {};
    status = krxGetDriveInfo(controller, drive, answer);
    if (status != krxSuccess) return status;
    if (version == rqdx::cacheinfo::kVersion262) {
        convert(answer, record, kV262Moves, di::v262::kKind);
        le::put32(record, rec::kSectorSize, di::v262::kSectorSizeValue);
    } else {
        convert(answer, record, kCurrentMoves, di::current::kKind);
    }
    return krxSuccess;
}
