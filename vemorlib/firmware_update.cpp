// Firmware update of one controller: the search for candidate files and the
// header check of one file against the controller.
#include <vemorlib/firmware.h>

#include <rqdx/le_bytes.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fh = FirmwareFileHeader;

// The version limits are masked with this before they are compared, so their top byte has no say:
// 0x05160000 counts as 0x160000.
constexpr std::uint32_t kLow24 = 0xFFFFFF;
// Controller firmware up to this version names its files by bus class.
constexpr std::uint32_t kLastBusPatternFirmware = 0x1EFFFF;
constexpr std::uint8_t kBusCodeZv = 0xFD;
// In bytes, 512 KiB. A flash of exactly this size still counts as small in RuleRefuses.
constexpr std::uint32_t kLargeFlash = 0x80000;
// From this image version on the additional flash counts towards the flash size.
constexpr std::uint32_t kAdditionalFlashImage = 0x170000;
constexpr std::uint8_t kLastFamily = 16;

// Both ends of a range are inclusive: levels 298 and 530 pass, 299 and 529 do not.
constexpr std::uint16_t kLevelRanges[2][2] = {{274, 298}, {530, 554}};

bool LevelSupported(std::uint16_t level) {
    for (const auto& range : kLevelRanges)
        if (level >= range[0] && level <= range[1]) return true;
    return false;
}

// Image type 1 takes the majors 0, 1 and 2; every other type takes only the major equal to itself,
// so type 2 refuses major 1.
bool MajorAccepted(std::uint8_t major, std::uint8_t imageType) {
    if (imageType == 1) return major <= 2;
    return major == imageType;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies a C string into a buffer of size bytes; false (and nothing copied)
// when it does not fit with its terminator.
bool CopyFitting(char* out, std::size_t size, const std::string& text) {
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // vanished file does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The names in directory that match pattern, in name order so that a
// capacity cuts the list the same way every time.
bool MatchingNames(const std::string& directory, const char* pattern, std::vector<std::string>* names) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir))
        if (FirmwareNameMatches(entry->d_name, pattern)) names->emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir gives no fixed order. The comparison is by byte value, so upper case comes before
    // lower case.
    std::sort(names->begin(), names->end());
    return true;
}

// The refusals without a family selector, each by bus class, board sub-type
// or board id, below an image version. -1 matches any value.
struct SuitabilityRule {
    int busClass;
    int subType;
    std::int64_t boardId;
    int flashAbove;  // 1: only when the flash size is above 0x80000, 0: any, -1: only up to 0x80000
    std::uint16_t busWordABits;
    // Both limits are inclusive, which is why the upper ends in the table finish in FFFF: a last
    // version of 0x13FFFF lets 0x140000 through.
    std::uint32_t firstVersion;  // the rule applies from this image version ...
    std::uint32_t lastVersion;   // ... up to this one
};

// One matching row is enough to refuse, so where rows overlap the strictest wins. A controller
// with sub-type 3 and board id 0x107 matches the rows ending at 0x19FFFF, 0x1AFFFF and 0x1BFFFF,
// and so needs at least 0x1C0000. The row that starts at 0x170000 works the other way and keeps
// newer images off a small flash.
constexpr SuitabilityRule kSuitability[] = {
    {36, -1, -1, 1, 0, 0, 0x13FFFF},
    {36, -1, -1, 0, 0x0008, 0, 0x15FFFF},
    {37, -1, -1, 0, 0, 0, 0x14FFFF},
    {-1, -1, -1, -1, 0, 0x170000, kLow24},
    {-1, 6, -1, 0, 0, 0, 0x16FFFF},
    {-1, 3, -1, 0, 0, 0, 0x19FFFF},
    {-1, 5, -1, 0, 0, 0, 0x1BFFFF},
    {-1, 7, -1, 0, 0, 0, 0x1BFFFF},
    {-1, -1, 0x107, 0, 0, 0, 0x1AFFFF},
    {-1, 3, 0x107, 0, 0, 0, 0x1BFFFF},
};

bool RuleRefuses(const SuitabilityRule& rule, const FirmwareControllerFacts& facts, std::uint64_t flashSize,
                 std::uint32_t version) {
    if (rule.busClass >= 0 && facts.busClass != rule.busClass) return false;
    if (rule.subType >= 0 && facts.boardSubType != rule.subType) return false;
    // The negative wildcard is sorted out before the cast, which would otherwise turn -1 into the
    // real id 0xFFFFFFFF.
    if (rule.boardId >= 0 && facts.boardId != static_cast<std::uint32_t>(rule.boardId)) return false;
    if (rule.flashAbove > 0 && flashSize <= kLargeFlash) return false;
    if (rule.flashAbove < 0 && flashSize > kLargeFlash) return false;
    if (rule.busWordABits && !(facts.busWordA & rule.busWordABits)) return false;
    return version >= rule.firstVersion && version <= rule.lastVersion;
}

}  // namespace

// Compares without regard to case and only up to the last pattern character, which is dropped
// whatever it is: "KRX_V9FW.*" asks for the nine characters "KRX_V9FW." at the start, so
// "krx_v9fw.12" matches. A star elsewhere in the pattern is compared literally.
bool FirmwareNameMatches(const char* name, const char* pattern) {
    if (!name || !pattern) return false;
    // An empty pattern (a controller that reports none) offers nothing.
    std::size_t prefix = std::strlen(pattern);
    if (prefix == 0) return false;
    --prefix;
    for (std::size_t i = 0; i < prefix; ++i)
        if (name[i] == '\0' || LowerAscii(name[i]) != LowerAscii(pattern[i])) return false;
    return true;
}

const char* CFirmwareUpdate::DefaultPattern() const {
    if (facts_.Version24() > kLastBusPatternFirmware) return facts_.pattern;
    if (facts_.busClass > 35) return facts_.busCode == kBusCodeZv ? "WYB_VZFW.*" : "KRX_VJFW.*";
    return "KRX_V9FW.*";
}

// With a family selector, files that fail the header check are listed as well, so a returned
// record does not prove that the image suits the controller. Without one, the list is the same as
// from FindValidFirmwareFiles.
bool CFirmwareUpdate::GetFirmwareFiles(const char* directory, const char* pattern, FirmwareFileRecord* records,
                                       int* count) {
    return FindFirmwareFiles(directory, pattern, records, count, !facts_.HasFamily());
}

bool CFirmwareUpdate::FindValidFirmwareFiles(const char* directory, const char* pattern,
                                             FirmwareFileRecord* records, int* count) {
    return FindFirmwareFiles(directory, pattern, records, count, true);
}

// count carries the capacity in and the number of records out. An unreadable directory or a
// missing buffer gives an empty list and still returns true, so callers must look at count.
bool CFirmwareUpdate::FindFirmwareFiles(const char* directory, const char* pattern, FirmwareFileRecord* records,
                                        int* count, bool onlyValid) {
    int capacity = count ? *count : 0;
    if (count) *count = 0;
    SetError(0);
    std::string dir = directory ? directory : "";
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const char* use = (pattern && pattern[0] != '\0') ? pattern : DefaultPattern();
    std::vector<std::string> names;
    // A null count has left capacity at 0 and ends here, so the write through count further down
    // needs no test of its own.
    if (capacity < 1 || !records || !MatchingNames(dir, use, &names)) return true;
    int found = 0;
    for (const std::string& name : names) {
        if (found >= capacity) break;
        // The slot is taken only when found advances; a refused file leaves it to the next
        // candidate. Records from *count on may therefore hold the remains of a refused file.
        FirmwareFileRecord& record = records[found];
        std::string path = dir + name;
        // A name or a joined path that does not fit its field is not offered:
        // a shortened one would name another file.
        if (path.size() > FirmwareFileRecord::kPathSize || name.size() > FirmwareFileRecord::kNameSize) continue;
        if (!IsRegularFile(path)) continue;
        // Clears what a refused predecessor left in the slot, so a file that cannot be read does
        // not show the header of another.
        record = FirmwareFileRecord{};
        CopyFitting(record.path, sizeof record.path, path);
        CopyFitting(record.name, sizeof record.name, name);
        bool valid = ReadFirmwareHeader(&record, 0, 0);
        if (valid || !onlyValid) ++found;
    }
    *count = found;
    SetError(0);
    return true;
}

// Reads only the header; the body and its checksum are the business of CheckFirmwareImage. A file
// shorter than the header ends with the same error as one that cannot be opened.
bool CFirmwareUpdate::ReadFirmwareHeader(FirmwareFileRecord* record, std::uint32_t minimum,
                                         std::uint32_t maximum) {
    SetError(0);
    std::uint8_t header[fh::kSize];
    std::FILE* file = std::fopen(record->path, "rb");
    if (!file) return Fail(vemorErrFileOpen);
    bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read) return Fail(vemorErrFileOpen);
    for (int i = 0; i < fh::kWords; ++i) record->header[i] = FirmwareHeaderWord(header, i);
    return CheckHeader(*record, minimum, maximum);
}

// Takes one of two routes. With a family selector, the action table, the major, the version limits
// and the level decide; without one, the level and the kSuitability rows decide, and minimum and
// maximum are not consulted.
bool CFirmwareUpdate::CheckHeader(const FirmwareFileRecord& record, std::uint32_t minimum,
                                  std::uint32_t maximum) {
    const std::uint32_t version = record.ImageVersion24();
    std::uint64_t flashSize = facts_.area1Size;
    if (version > kAdditionalFlashImage) flashSize += static_cast<std::uint64_t>(facts_.additionalFlashKb) * 1024;

    if (facts_.HasFamily()) {
        // A family without an action table could never be planned.
        std::uint8_t actions[FirmwareComponentHeader::kTypes];
        if (!FirmwareActionTable(facts_, record.ImageVersion(), actions)) return Fail(vemorErrFirmwareUnsuitable);
        if (!MajorAccepted(record.ImageMajor(), facts_.ImageType())) return Fail(vemorErrLevelUnsupported);
        // A limit whose low 24 bits are 0 is no limit; otherwise an image equal to the limit
        // passes.
        if ((minimum & kLow24) && version < (minimum & kLow24)) return Fail(vemorErrFirmwareUnsuitable);
        if ((maximum & kLow24) && version > (maximum & kLow24)) return Fail(vemorErrFirmwareUnsuitable);
        if (!LevelSupported(record.ImageLevel())) return Fail(vemorErrLevelUnsupported);
        if ((facts_.minimumUpdate & kLow24) > version) return Fail(vemorErrFirmwareUnsuitable);
        return true;
    }
    if (!LevelSupported(record.ImageLevel())) return Fail(vemorErrLevelUnsupported);
    for (const SuitabilityRule& rule : kSuitability)
        if (RuleRefuses(rule, facts_, flashSize, version)) return Fail(vemorErrFirmwareUnsuitable);
    return true;
}

namespace {

using ActionRow = std::uint8_t[FirmwareComponentHeader::kTypes];

// Default actions by bus class; entries 30..34 are forced to "not written".
constexpr ActionRow kBusTableA = {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1, 2, 1,
                                  2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0};
// The index is the component type. CheckFirmwareImage demands only types marked with exactly 1, so
// entries such as 129 and 131 do not make a component mandatory.
constexpr ActionRow kBusTableB = {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2,
                                  131, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 0};

// Actions by firmware family selector, rows 0..16.
constexpr ActionRow kFamilyTable[] = {
    {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 1, 2, 1, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1, 2, 1, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 1, 2, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 0, 3, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 1, 2, 1, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 1, 2, 1, 1, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 2, 2, 1, 1, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 131, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 1, 2, 2, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 1, 1, 1, 2, 1},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 1, 1, 1, 2, 1},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2, 1, 1, 2, 2},
    {2, 129, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1},
};
// Ties the row limit in FirmwareActionTable to the table, so a changed row count stops the build.
static_assert(std::size(kFamilyTable) == kLastFamily + 1);

constexpr std::uint32_t kBoardFamily12 = 515;
constexpr std::uint32_t kBoardFamily14 = 516;
constexpr std::uint32_t kLastRow12Image = 0x21FFFF;
constexpr std::uint32_t kLastType34Image = 0x23FFFF;

}  // namespace

// Copies one row and then patches the copy. actions must have room for kTypes entries and is left
// untouched when the function returns false.
bool FirmwareActionTable(const FirmwareControllerFacts& facts, std::uint32_t imageVersion,
                         std::uint8_t* actions) {
    constexpr std::size_t kTypes = FirmwareComponentHeader::kTypes;
    const std::uint32_t version = imageVersion & kLow24;
    if (facts.HasFamily()) {
        unsigned row = facts.familySelector;
        // These two boards ignore their selector, and the override comes before the range test, so
        // even a selector above 16 works for them. Image 0x210000 takes row 12, image 0x220000 row
        // 14.
        if (facts.boardId == kBoardFamily12 || facts.boardId == kBoardFamily14) row = version > kLastRow12Image ? 14 : 12;
        if (row > kLastFamily) return false;
        std::memcpy(actions, kFamilyTable[row], kTypes);
        // Matters from 0x220000 to 0x23FFFF: row 14 has 1 for type 34, and this board gets 2
        // instead. Row 12 already has 2 there.
        if (facts.boardId == kBoardFamily14 && version <= kLastType34Image) actions[34] = 2;
        return true;
    }
    const bool tableA = facts.busClass == 34 || facts.busClass == 35;
    std::memcpy(actions, tableA ? kBusTableA : kBusTableB, kTypes);
    for (std::size_t type = 30; type < kTypes; ++type) actions[type] = 2;
    // Class 35 shares table A with class 34 but swaps the actions of types 17 and 18, which makes
    // 18 the required one.
    if (facts.busClass == 35) {
        actions[17] = 2;
        actions[18] = 1;
    }
    if (facts.busClass == 37) actions[26] = 1;
    return true;
}

// The checks run in the order size, checksum, component walk, required types. chain is emptied
// first and filled only on success, so after an error it holds no half-walked image. actions is a
// table as filled by FirmwareActionTable.
krxStatus CheckFirmwareImage(const std::uint8_t* image, std::size_t size, const std::uint8_t* actions,
                             std::vector<FirmwareComponent>* chain) {
    chain->clear();
    if (!image || size < fh::kSize) return vemorErrFileOpen;
    // The sum is taken over 32-bit words, so the bytes after the header must divide evenly into
    // them.
    if ((size - fh::kSize) % 4 != 0) return vemorErrChecksum;
    if (!FirmwareChecksumHolds(image, FirmwareWordSum(image + fh::kSize, size - fh::kSize))) return vemorErrChecksum;
    std::vector<FirmwareComponent> walked;
    if (krxStatus status = ValidateFirmwareImage(image, size, &walked); status != krxSuccess) return status;
    // Each required type counts once, however often the file holds it, so a
    // repeated component cannot stand in for a missing one.
    bool present[FirmwareComponentHeader::kTypes] = {};
    for (const FirmwareComponent& c : walked) present[c.type] = true;
    for (int type = 0; type < FirmwareComponentHeader::kTypes; ++type)
        if (actions[type] == 1 && !present[type]) return vemorErrComponentMissing;
    *chain = std::move(walked);
    return krxSuccess;
}
