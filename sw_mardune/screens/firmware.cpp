/*
 * Asks for a directory, lists the firmware image files found there and programs the chosen one
 * into the controller. FirmwareUpdate drives the flow: a pick passes first through RefusedByRules,
 * which compares the version words of image and controller, then through HeaderAccepted, which has
 * the header of newer images read. A refusal leads back to the list with the same line selected,
 * while an accepted image goes to ProgramImage, whose result ends the screen. One CFirmwareUpdate
 * object and one array of file records serve the listing, the header check and the programming, so
 * both live as long as the loop.
 */
#include "firmware.h"

#include <memory>

#include <pavona/screen.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <vemorlib/controller.h>

#include "error_display.h"
#include "console_options.h"
#include "menu_records.h"
#include "messages.h"
#include "my_menu.h"

namespace {

namespace ci = rqdx::controllerinfo;

constexpr int kFileRecords = 16;
constexpr std::size_t kDirectorySize = 64;
// The text of the controller information that names the board's RAID kind
// when byte 19 is set: 16 bytes, inside the 84-byte record.
constexpr std::size_t kDescription = 48;
constexpr std::size_t kDescriptionSize = 16;
static_assert(kDescription + kDescriptionSize <= ci::kSize);

// Firmware versions (low 24 bits of the version word) the rules compare with.
constexpr std::uint32_t kX23 = 23;                   // minor versions above it need 8 MB of cache
constexpr std::uint32_t kEightMegabytes = 8u << 20;
// These limits end in FFFF so that the whole of a minor version falls at or below them: 0x20FFFF
// covers minor 0x20 (32) with any low 16 bits, and 0x210000 is the first value above it.
constexpr std::uint32_t kLastX33Downgrade = 0x20FFFF;
constexpr std::uint32_t kLastX30 = 0x1EFFFF;
constexpr std::uint32_t kLastX28 = 0x1CFFFF;
constexpr std::uint32_t kLastVjBoard = 0x24;
constexpr int kLastClusterLevel = 29;
constexpr std::uint32_t kLastOldBuild = 0x49;
constexpr int kHighestMinor = 42;

// The header is an array of words holding four bytes each, lowest byte first: offset 7 is word 1
// shifted right by 24.
std::uint8_t HeaderByte(const FirmwareFileRecord& r, std::size_t offset) {
    return static_cast<std::uint8_t>(r.header[offset / 4] >> (8 * (offset % 4)));
}

const std::uint8_t* InfoOf(const CController& c) { return c.GetInfoArea() + ControllerInfoArea::kControllerInfo; }

bool EditDirectory(char* directory) {
    CWinput input(&MenuPathName);
    return input.SetUp("Path: ", nullptr, 0) && input.Do(directory) && input.GetLastKey() != kKeyEscape &&
           directory[0] != '\0';
}

void FillFileList(CHRollMenu& list, const CController& c, const FirmwareFileRecord* records, int count) {
    const std::uint8_t* info = InfoOf(c);
    const std::uint8_t raid = le::get8(info, ci::kForcedType);
    // This text stays when the forced type byte is zero. Otherwise 16 bytes of the record replace
    // it, and the array has a 17th for the terminator.
    char description[kDescriptionSize + 1] = "RAID-1";
    if (raid != 0) le::getText(description, sizeof description, info, kDescription, kDescriptionSize);
    for (int i = 0; i < count; ++i) {
        const FirmwareFileRecord& r = records[i];
        const std::uint32_t version = r.ImageVersion();
        // A non-zero type byte raises the shown major version by one: the word 0x011C0005 is
        // listed as 2, 28, 5 when it is set and as 1, 28, 5 when it is not.
        list.SetMenuEntry(i, r.name, description, (version >> 24) + (raid != 0 ? 1 : 0), (version >> 16) & 0xFF,
                          version & 0xFF, raid != 0 ? 'R' : 'N', FirmwareImageBuild(r));
    }
}

// The first of the console's own rules that refuses the image, shown; false when none does.
bool RefusedByRules(const CController& c, const FirmwareFileRecord& r) {
    const std::uint8_t* info = InfoOf(c);
    const std::uint32_t image = r.ImageVersion24();
    const std::uint32_t firmware = c.GetFirmwareVersion() & 0xFFFFFF;
    const std::uint32_t cache = le::get32(info, ci::kCacheSize);
    const std::uint32_t board = le::get32(info, ci::kBoardCode);
    const std::uint32_t build = le::get32(info, ci::kFirmwareBuild);
    struct Rule {
        bool applies;
        const char* id;
        int isError;
    };
    // All the conditions are worked out first, then the table's order decides which message
    // appears when several apply. In the second rule, a controller at 0x210000 refuses an image at
    // 0x200003, because that would take it back across the limit.
    const Rule rules[] = {
        {((image >> 16) & 0xFF) > kX23 && cache < kEightMegabytes, "M4030", 0},
        {firmware > kLastX33Downgrade && image <= kLastX33Downgrade, "M4055", 1},
        {!bVJUpgrade && image > kLastX30 && board <= kLastVjBoard, "M4056", 1},
        {c.GetFirmwareMinor() <= kLastClusterLevel && c.HasFeatureBits() && image > kLastX28, "M4059", 1},
    };
    for (const Rule& rule : rules)
        if (rule.applies) {
            MBoxAnyKey(MyGetMessage(rule.id), rule.isError, 1);
            return true;
        }
    // Administrator mode lifts this rule and none of those in the table. It stops a controller at
    // or below 0x1EFFFF with a build up to 0x49 from going to an image above 0x1EFFFF.
    if (firmware <= kLastX30 && !bAdminMode && image > kLastX30 && build <= kLastOldBuild) {
        MBoxAnyKey(MyGetMessage("M4060"), 1, 1);
        return true;
    }
    return false;
}

// The header check of the newer images; false (after its message) when it refuses.
bool HeaderAccepted(const CController& c, CFirmwareUpdate& update, FirmwareFileRecord& r) {
    // Images up to 0x1EFFFF pass without their header being read. The facts and the error used
    // below are looked at only after a failed read.
    if (r.ImageVersion24() <= kLastX30 || update.ReadFirmwareHeader(&r, 0, 0)) return true;
    const unsigned major = (c.GetFirmwareVersion() >> 24) & 0xFF;
    const std::uint32_t minimum = update.GetFacts().minimumUpdate;
    const char* text = MyGetMessage("M5079");
    if (update.GetError() == vemorErrFirmwareUnsuitable)
        text = FormatMessageText("M5077", major, (minimum >> 16) & 0xFF, minimum & 0xFF);
    else if (update.GetError() == vemorErrLevelUnsupported)
        text = FormatMessageText("M5078", major, kHighestMinor);
    MBoxAnyKey(text, 1, 1);
    return false;
}

// Preparation, question and programming of the chosen image under the
// configuration lock; the image record is released on every path.
int ProgramImage(CController& c, CFirmwareUpdate& update, FirmwareFileRecord& r) {
    MBoxBusyOn(MyGetMessage("M2006"), 0);
    if (!c.LockConfiguration()) {
        // Taken before the unlock, so that the error shown is that of the refused lock.
        const std::uint32_t error = c.GetError();
        // The refused lock has still announced the configuration mode to
        // the driver and set the lock flag.
        c.UnlockConfiguration();
        MBoxBusyOff();
        Error(error);
        return 0;
    }
    c.SyncHostDrives();
    const bool prepared = update.PrepareFirmware(&r);
    MBoxBusyOff();
    bool programmed = false;
    // Preparation comes before the question, so the operator is asked only about an image that
    // could be prepared. Both a failure and a "no" leave programmed false and still run through
    // the release and the unlock below.
    if (!prepared) {
        Error(update.GetError());
    } else if (MBoxYesNo(MyGetMessage("M3017"), 1) == 1) {
        // Its constructor puts up the erase box, so it is created only after the question has been
        // answered.
        CMarduneFirmwareProgress progress;
        programmed = c.UpdateFirmware(update, &r, &progress);
        if (!programmed) Error(c.GetError());
    }
    update.ReleaseFirmware(&r);
    UnderBusyBox([&c] { return c.UnlockConfiguration(); });
    if (programmed) MBoxAnyKey(MyGetMessage("M5062"), 0, 1);
    return programmed ? 1 : 0;
}

}  // namespace

int FirmwareImageBuild(const FirmwareFileRecord& record) {
    int build = HeaderByte(record, 7);
    // The revision is a whole header word and is compared as such. With byte 7 at 0x2C and byte 18
    // at 0x01 the build is 0x012C, that is 300; at older revisions it is 0x2C alone.
    if (record.header[10] > FirmwareFileHeader::kLastRevisionWithCorrection)
        build |= HeaderByte(record, FirmwareFileHeader::kImageByte18) << 8;
    return build;
}

int FirmwareUpdate(CController* controller) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    static char directory[kDirectorySize + 1] = "";
    if (!EditDirectory(directory)) return 0;

    CFirmwareUpdate update(FirmwareFactsOf(c));
    const auto records = std::make_unique<FirmwareFileRecord[]>(kFileRecords);
    // Goes in as the room in records and comes back as the number of files found. It alone tells
    // whether there is anything to list.
    int count = kFileRecords;
    MBoxBusyOn(MyGetMessage("M2005"), 0);
    update.GetFirmwareFiles(directory, "", records.get(), &count);
    MBoxBusyOff();
    if (count <= 0) {
        MBoxAnyKey(MyGetMessage("M5018"), 1, 1);
        return 0;
    }

    CHRollMenu list(&MenuSelUpdateFile, count, 0);
    if (!list.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return 0;
    }
    FillFileList(list, c, records.get(), count);
    if (!list.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return 0;
    }
    int line = 0;
    for (;;) {
        const int chosen = list.Select(line);
        // A result outside the list ends the screen with 0, and nothing has been locked or
        // prepared by then.
        if (chosen < 0 || chosen >= count) return 0;
        line = chosen;
        FirmwareFileRecord& r = records[chosen];
        if (RefusedByRules(c, r) || !HeaderAccepted(c, update, r)) continue;
        return ProgramImage(c, update, r);
    }
}
