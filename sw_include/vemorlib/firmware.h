// Firmware update from an image file: the image format, the candidate-file
// record, the file search and the header check against one controller.
//
// An image file is a 52-byte header of thirteen little-endian words followed
// by a chain of components, each a 36-byte component header and its data.
// Every value of the chain comes from the file, so the chain is walked once
// by ValidateFirmwareImage, which refuses any distance, length or type that
// would lead a later pass outside the file; every later pass walks the list
// it produced, never the raw chain.
//
// The controller is reached only through the values it supplies
// (FirmwareControllerFacts), so that the update can be checked and planned
// without touching the controller object itself.
#pragma once

#include <vemorlib/vemor_base.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The console's progress display. No virtual destructor: whoever creates the
// object deletes it through its own type.
class IFirmwareProgress {
public:
    virtual void Update(int phase, int percent, int reserved) = 0;

protected:
    IFirmwareProgress() = default;
    IFirmwareProgress(const IFirmwareProgress&) = default;
    IFirmwareProgress& operator=(const IFirmwareProgress&) = default;
    ~IFirmwareProgress() = default;
};

inline constexpr int kFirmwarePhaseErase = 1;
inline constexpr int kFirmwarePhaseProgram = 2;

namespace FirmwareFileHeader {
inline constexpr std::size_t kSize = 52;
inline constexpr int kWords = 13;
inline constexpr std::size_t kIdentityA = 0;       // u16, into the boot trailer
inline constexpr std::size_t kIdentityB = 4;       // u16, into the boot trailer
inline constexpr std::size_t kMirrorByte = 6;      // u8, bit 6 mirrors byte 19 of the controller information
inline constexpr std::size_t kIdentityC = 8;       // u16, into the boot trailer
inline constexpr std::size_t kFlags = 12;          // u16, bit 0 cleared in flash, bit 2 update in progress
inline constexpr std::size_t kImageByte18 = 18;    // u8, taken into the flash copy
inline constexpr std::size_t kTrailerByte20 = 20;  // u8
inline constexpr std::size_t kFlashByte21 = 21;    // u8, 0xFF in the flash copy
inline constexpr std::size_t kImageByte22 = 22;    // u8, taken into the flash copy
inline constexpr std::size_t kTrailerByte23 = 23;  // u8
inline constexpr std::size_t kChecksum = 24;       // u32, word 6
inline constexpr std::size_t kVersion = 28;        // u32, word 7: major (image type) << 24 | minor << 16 | sub
inline constexpr std::size_t kLevel = 30;          // u16: major * 256 + minor
inline constexpr std::size_t kBank2Capacity = 36;  // u32, bank-2 copy only
inline constexpr std::size_t kRevision = 40;       // u32, word 10
inline constexpr std::size_t kBank2Marker = 44;    // u32, bank-2 copy only
inline constexpr std::size_t kCorrection = 48;     // u32, word 12
inline constexpr std::uint16_t kFlagCleared = 0x0001;
inline constexpr std::uint16_t kFlagUpdating = 0x0004;
inline constexpr std::uint8_t kMirrorBit = 0x40;
inline constexpr std::uint32_t kBank2MarkerValue = 0xA5B0ADFF;
// The second checksum form is accepted up to this revision.
inline constexpr std::uint32_t kLastRevisionWithCorrection = 2;
static_assert(kCorrection + 4 == kSize);
static_assert(kWords * 4 == static_cast<int>(kSize));
}  // namespace FirmwareFileHeader

namespace FirmwareComponentHeader {
inline constexpr std::size_t kSize = 36;
inline constexpr std::size_t kNext = 0;           // u32, distance to the next component; kLast for the last
inline constexpr std::size_t kDataSize = 24;      // u32
inline constexpr std::size_t kVariantFormat = 31; // u8, type 4 only: 2 or 3
inline constexpr std::size_t kFlags = 32;         // u8, bit 1 cleared by compaction
inline constexpr std::size_t kType = 33;          // u8, 0..kMaxType
inline constexpr std::size_t kHeaderLength = 34;  // u8, data begins this far after the component's start
inline constexpr std::uint32_t kLast = 0xFFFFFFFF;
inline constexpr std::uint8_t kFlagVariants = 0x02;
inline constexpr int kMaxType = 34;
inline constexpr int kTypes = kMaxType + 1;
static_assert(kHeaderLength < kSize);
}  // namespace FirmwareComponentHeader

namespace FirmwareVariantEntry {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kDeviceId = 0;  // u16
inline constexpr std::size_t kKey = 2;       // u16
inline constexpr std::size_t kOffset = 4;    // u32, from the start of the table
inline constexpr std::size_t kLength = 8;    // u32
static_assert(kLength + 4 == kSize);
}  // namespace FirmwareVariantEntry

// Component types with a role of their own.
inline constexpr int kFirmwareTypeVariants = 4;
inline constexpr int kFirmwareTypeBootBlock = 9;
inline constexpr int kFirmwareTypeBios = 21;
inline constexpr int kFirmwareTypeBios2 = 27;

// No image is taken apart into more components than this.
inline constexpr int kFirmwareMaxComponents = 256;

// One component of a validated image, at its place in the file.
struct FirmwareComponent {
    std::uint32_t offset = 0;      // of the component header in the file
    std::uint32_t next = 0;        // as the file gives it; FirmwareComponentHeader::kLast for the last
    std::uint32_t dataSize = 0;    // the data size field
    std::uint32_t dataLength = 0;  // next distance less header length, or the data size for the last
    std::uint8_t variantFormat = 0;
    std::uint8_t flags = 0;
    std::uint8_t type = 0;
    std::uint8_t headerLength = 0;

    bool IsLast() const { return next == FirmwareComponentHeader::kLast; }
    std::uint32_t DataOffset() const { return offset + headerLength; }
};

// Header words by index (0..12) and the 32-bit sum of whole words.
std::uint32_t FirmwareHeaderWord(const std::uint8_t* header, int index);
std::uint32_t FirmwareWordSum(const std::uint8_t* data, std::size_t length);
// Whether sum (of the words after the header) satisfies either checksum
// form of the header.
bool FirmwareChecksumHolds(const std::uint8_t* header, std::uint32_t bodySum);

// Walks the component chain of a whole image once. Refuses (out left empty) with
// vemorErrFileIo an image shorter than its header, a body that is not whole
// words, a component header or data outside the file, a distance that does
// not move forward past the component header, a header length below 36, a
// chain without a last component or longer than kFirmwareMaxComponents;
// with vemorErrUnknownComponent a type above 34; with
// vemorErrComponentMissing a variant table whose entries, terminator or
// entry data lie outside its component. On success out holds the chain.
krxStatus ValidateFirmwareImage(const std::uint8_t* image, std::size_t size,
                                std::vector<FirmwareComponent>* out);

struct FirmwareControllerFacts;

// Fills the 35 component actions (low 7 bits: 0 keep, 1 required, 2 not
// written, 3 optional; bit 7: bank 2) for an image on this controller; false
// when its family selector has no action table.
bool FirmwareActionTable(const FirmwareControllerFacts& facts, std::uint32_t imageVersion, std::uint8_t* actions);

// The checks of a whole image before anything is written: vemorErrFileOpen
// below a header, vemorErrChecksum unless the body is whole words and either
// checksum form holds, the refusals of ValidateFirmwareImage, and
// vemorErrComponentMissing unless every type whose action is exactly 1 is
// present. On success chain holds the components.
krxStatus CheckFirmwareImage(const std::uint8_t* image, std::size_t size, const std::uint8_t* actions,
                             std::vector<FirmwareComponent>* chain);

// What the firmware update needs to know about the controller, named by role.
struct FirmwareControllerFacts {
    static constexpr std::size_t kPatternSize = 16;
    static constexpr std::uint8_t kNoFamily = 0xFF;

    std::uint16_t controller = 0;
    std::uint32_t firmwareVersion = 0;  // of the controller information
    std::uint8_t infoByte19 = 0;        // byte 19 of the controller information
    std::uint8_t busCode = 0;
    std::uint16_t busWordA = 0;
    std::uint16_t busWordD = 0;
    int busClass = 255;                  // 34..37, 255 unknown
    int boardSubType = 0;
    std::uint32_t additionalFlashKb = 0;  // controller record, offset 108
    std::uint32_t boardId = 0;            // offset 184
    std::uint32_t minimumUpdate = 0;      // offset 216; its top byte is the firmware image type
    char pattern[kPatternSize + 1] = {};  // offset 220, terminated
    std::uint8_t familySelector = kNoFamily;
    std::uint32_t area1Size = 0;
    std::uint32_t area1Base = 0;
    std::uint32_t separateBios = 0;       // non-zero: types 21 and 27 have an area of their own
    std::uint32_t area2Base = 0;
    std::uint32_t logWord = 0;

    std::uint32_t Version24() const { return firmwareVersion & 0xFFFFFF; }
    // Older firmware flashes through the handle and knows no banks.
    bool OldFlashProtocol() const { return Version24() < 0x130001; }
    std::uint8_t ImageType() const { return static_cast<std::uint8_t>(minimumUpdate >> 24); }
    bool HasFamily() const { return familySelector != kNoFamily; }
};

// One write of a planned update, at an address of bank 1 or 2.
struct FirmwarePlannedWrite {
    std::uint8_t bank = 1;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;  // at most 2048
    bool counted = false;             // component data, counted by the progress
};

// Everything an update writes, worked out from the image before the flash
// is touched, so that an image that cannot be written whole is refused
// while the controller's firmware is still intact. Only the flash header
// and the parts of the boot trailer taken from it wait for the flash.
struct FirmwarePlan {
    std::vector<FirmwarePlannedWrite> body;  // the components and the kept one, before the headers
    std::vector<FirmwarePlannedWrite> tail;  // the set-aside components, after the headers
    int bootWrite = -1;                      // index in tail of the boot block, whose trailer waits for the header
    std::uint32_t total = 0;                 // data sizes of the components written, for the progress
    std::uint32_t budget = 0;                // the flash budget less the set-aside components
    bool planned = false;
};

// One candidate file. The console owns an array of them.
struct FirmwareFileRecord {
    static constexpr std::size_t kPathSize = 80;
    static constexpr std::size_t kNameSize = 82;
    static constexpr std::size_t kTransferSize = 2092;
    static constexpr std::size_t kTransferPrefix = 44;
    static constexpr std::uint32_t kNoHandle = 0xFFFFFFFF;

    char path[kPathSize + 1] = {};
    char name[kNameSize + 1] = {};
    std::FILE* file = nullptr;
    std::uint32_t header[FirmwareFileHeader::kWords] = {};
    std::uint32_t handle = kNoHandle;
    std::uint32_t budget = 0;
    std::uint32_t bank2Capacity = 0;
    std::unique_ptr<std::uint8_t[]> transfer;
    std::uint8_t keptHeader[FirmwareComponentHeader::kSize] = {};
    std::unique_ptr<std::uint8_t[]> keptData;
    std::uint32_t keptLength = 0;  // of keptData
    std::uint8_t actions[FirmwareComponentHeader::kTypes] = {};
    // The whole file, read once by the preparation; every later pass reads
    // from here, inside the chain the validation walked.
    std::vector<std::uint8_t> image;
    std::vector<FirmwareComponent> chain;
    FirmwarePlan plan;

    // The image version word and level of the header copy.
    std::uint32_t ImageVersion() const { return header[7]; }
    std::uint32_t ImageVersion24() const { return header[7] & 0xFFFFFF; }
    std::uint16_t ImageLevel() const { return static_cast<std::uint16_t>(header[7] >> 16); }
    std::uint8_t ImageMajor() const { return static_cast<std::uint8_t>(header[7] >> 24); }
};

// The firmware update of one controller. Every failure leaves its code in the
// error word and returns false.
class CFirmwareUpdate : public CVemorBase {
public:
    explicit CFirmwareUpdate(const FirmwareControllerFacts& facts) : facts_(facts) {}

    const FirmwareControllerFacts& GetFacts() const { return facts_; }

    // Lists only files that pass the header check when the controller has no
    // family selector, every matching file otherwise. count: capacity in,
    // number found out.
    bool GetFirmwareFiles(const char* directory, const char* pattern, FirmwareFileRecord* records, int* count);
    bool FindValidFirmwareFiles(const char* directory, const char* pattern, FirmwareFileRecord* records,
                                int* count);
    bool FindFirmwareFiles(const char* directory, const char* pattern, FirmwareFileRecord* records, int* count,
                           bool onlyValid);
    // Reads and checks the header; 0 in either bound means no bound.
    bool ReadFirmwareHeader(FirmwareFileRecord* record, std::uint32_t minimum, std::uint32_t maximum);

    // The pattern of the search when the caller gives none.
    const char* DefaultPattern() const;

    // Preparation: the component plan, checksum, kept component, space and
    // every check of the image, then the flash is opened; the old flash
    // protocol transfers the image here. ReleaseFirmware must follow,
    // whatever the outcome.
    bool PrepareFirmware(FirmwareFileRecord* record);
    // Programs the prepared image, reporting through progress (may be null).
    bool UpdateFirmware(FirmwareFileRecord* record, IFirmwareProgress* progress);
    // Closes the flash handle and the file and frees the buffers; always succeeds.
    bool ReleaseFirmware(FirmwareFileRecord* record);

    // Flash opcodes. FlashOpen repeats the request once with the take-over
    // word when the controller answers that another session holds the flash.
    bool FlashOpen(std::uint32_t* handle);
    bool FlashClose(FirmwareFileRecord* record);
    // Commits; after a controller-status failure the flash status is
    // fetched into status44 (44 bytes, may be null). The error word keeps
    // the commit's failure.
    bool FlashWrite(FirmwareFileRecord* record, std::uint8_t* status44);
    // Modes: 0 read area 1, 1 read a component of the current flash, 2
    // write, 3 erase a bank, 4 write into the separate BIOS area.
    bool FlashTransfer(FirmwareFileRecord* record, std::uint8_t* buffer, std::uint32_t address,
                       std::uint32_t length, std::uint32_t parameter, int mode);

    static constexpr int kModeReadArea = 0;
    static constexpr int kModeReadComponent = 1;
    static constexpr int kModeWrite = 2;
    static constexpr int kModeErase = 3;
    static constexpr int kModeWriteBios = 4;

private:
    bool CheckHeader(const FirmwareFileRecord& record, std::uint32_t minimum, std::uint32_t maximum);
    bool ReadImage(FirmwareFileRecord* record);
    bool ReadKeptComponent(FirmwareFileRecord* record);
    bool ProgramFlash(FirmwareFileRecord* record);
    bool WritePlanned(FirmwareFileRecord* record, const FirmwarePlannedWrite& write, std::uint32_t target);
    bool WriteBody(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header);
    bool WriteHeaders(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header);
    bool WriteTail(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header);
    bool WriteFlagWords(FirmwareFileRecord* record, std::uint32_t target, const std::uint8_t* header);
    bool ProgramBiosArea(FirmwareFileRecord* record);
    void Report(int phase, int percent);
    bool OldProtocol() const;

    FirmwareControllerFacts facts_;
    IFirmwareProgress* progress_ = nullptr;
    std::uint32_t written_ = 0;      // component data written, for the progress
    std::uint32_t lastReport_ = 0;   // written_ at the last report
};

class CController;
// What the firmware update needs of a controller, from what its refresh read.
FirmwareControllerFacts FirmwareFactsOf(const CController& controller);

// The variant-table compaction: the entries of table (length bytes, as
// validated) that fit this controller, their terminator and their data, in
// out. Returns the new length, 0 when nothing matched.
std::uint32_t ExtractVariantTable(const FirmwareControllerFacts& facts, const std::uint8_t* table,
                                  std::uint32_t length, std::vector<std::uint8_t>* out);

// The space check over a validated chain; clears bit 7 of the actions of
// components that do not fit bank 2 (all of them without a bank-2 capacity).
krxStatus CheckFlashSpace(const FirmwareControllerFacts& facts, const std::uint8_t* image,
                          const std::vector<FirmwareComponent>& chain, std::uint8_t* actions, std::uint32_t budget,
                          std::uint32_t bank2Capacity, std::uint32_t keptAllowance);

// Plans the programming of a prepared record (image, chain, actions, kept
// component, budget, bank-2 capacity): every write and every check that the
// programming makes, without the flash. On success actions hold what the
// programming leaves (2 for every written type) and plan is filled.
krxStatus PlanFirmware(const FirmwareControllerFacts& facts, FirmwareFileRecord* record);

// Fills the parts of a planned boot block's trailer that come from the
// flash header the programming writes.
void FillBootTrailer(const FirmwareControllerFacts& facts, const std::uint8_t* header, std::uint8_t* boot,
                     std::size_t size);

// Builds the flash header the programming writes from the flash's current
// one and the image header copy.
void BuildFlashHeader(const FirmwareControllerFacts& facts, const FirmwareFileRecord& record,
                      const std::uint8_t* current, std::uint8_t* out);

// Whether name begins with pattern less its last character, ASCII letters
// compared without regard to case.
bool FirmwareNameMatches(const char* name, const char* pattern);
