/*
 * Runs the array drive screens: the list of arrays and stand-alone mirrors, the view of an array's
 * components, the fitting of host drives to the array's size, and the creation of arrays from
 * logical drives. SetupArrayDrives is the loop that leads to the others; its last line goes
 * through CreateFromList to CreateArrayDrive, which measures the selection, has a level chosen and
 * confirmed, and only then changes the controller. Changes to drives are bracketed by a start and
 * a stop of maintenance mode, and the drive lists are read again afterwards. The list screen
 * therefore remembers drive numbers, not pointers.
 */
#include "adrive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/controller_summary.h>
#include <rqdx/records/mode_record.h>
#include <vemorlib/controller.h>

#include "adrive_menu.h"
#include "console_options.h"
#include "error_display.h"
#include "ldrive.h"
#include "mdrive.h"
#include "messages.h"
#include "my_menu.h"

namespace {

constexpr int kCtrlP = 16;
// Goes to StartMaintMode and StopMaintMode in place of a drive number. MaintenanceDrive uses -2
// for "no host drive", so the two must stay distinct.
constexpr int kAllDrives = -1;
constexpr int kMaxPoolLines = 35;
constexpr std::uint8_t kClusterFromMinor = 30;
constexpr std::uint8_t kLargeStripeFromMinor = 24;
constexpr std::uint8_t kSendCreateFromMinor = 19;
// Compared with the low 24 bits of the firmware version, and strictly: 0x180002 itself does not
// qualify, 0x180003 does.
constexpr std::uint32_t kDestructiveVersion = 0x180002;
// Added to the RAID level that goes to the controller, so level 5 becomes 0x85. It must be masked
// off wherever the plain level is wanted.
constexpr int kDestructiveBit = 0x80;

// Tags of MenuFixHostSize and MenuADriveType.
constexpr int kFixSetSize = 0;
constexpr int kFixUseFree = 1;
// These tags double as the level handed to the creation calls, so their values cannot be
// renumbered for the menu's sake.
constexpr int kRaid0 = 0;
constexpr int kRaid1 = 1;
constexpr int kRaid4 = 4;
constexpr int kRaid5 = 5;
constexpr int kRaid10 = 10;

std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }
// 2048 sectors of 512 bytes make one megabyte; the shift rounds down, so 4095 sectors show as 1.
long Megabytes(std::uint64_t sectors) { return static_cast<long>(sectors >> 11); }

// Takes the first link only. An array without links, or with a link outside the host drive list,
// gives nullptr, which the callers treat as having no host drive.
CHostDrive* FirstHost(CController& c, const CArrayDrive& a) {
    const KRXArray<int>& links = a.GetHostDriveLinks();
    if (links.Count() == 0) return nullptr;
    const int i = links[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? &c.GetHostDrives()[i] : nullptr;
}

// The drive number for the maintenance calls: kAllDrives when all are wanted, else the number of
// the first host drive, or -2 when there is none to put into the mode.
int MaintenanceDrive(const CArrayDrive& a, int allDrives) {
    if (allDrives != 0) return kAllDrives;
    CController* c = a.GetController();
    const CHostDrive* host = c != nullptr ? FirstHost(*c, a) : nullptr;
    return host != nullptr ? host->GetNumber() : -2;
}

}  // namespace

bool IsNonBuildMode(const CController& controller) {
    const std::uint8_t* mode = controller.GetModeRecord();
    // The flag counts only when the mode word is nonzero; with a zero word the controller is taken
    // as building, whatever the flags say.
    return le::get32(mode, rqdx::moderecord::kModeWord) != 0 &&
           (mode[rqdx::moderecord::kFlags] & rqdx::moderecord::kNonBuild) != 0;
}

const char* GetAdrParent(CController* controller, const CArrayDrive* array) {
    // The result lives in the shared ScratchPad, so a caller that formats anything else there must
    // copy it first, as FillArrayLine does.
    ScratchPad[0] = '\0';
    if (controller == nullptr || array == nullptr) return ScratchPad;
    const CHostDrive* host = FirstHost(*controller, *array);
    if (host != nullptr) return FormatScratch("Host  %d", static_cast<int>(host->GetNumber()));
    return ScratchPad;
}

bool AdrStartMaintMode(CArrayDrive* array, int allDrives) {
    CController* c = array != nullptr ? array->GetController() : nullptr;
    if (c == nullptr) return false;
    const int drive = MaintenanceDrive(*array, allDrives);
    // Without a host drive there is nothing to start, which counts as success so that the caller
    // goes on. AdrStopMaintMode skips the same case.
    if (drive == -2) return true;
    if (c->StartMaintMode(drive)) return true;
    // A mode left behind by an earlier run is ended, and the start tried once more.
    c->StopMaintMode(kAllDrives);
    if (c->StartMaintMode(drive)) return true;
    MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
    return false;
}

bool AdrStopMaintMode(CArrayDrive* array, int allDrives) {
    CController* c = array != nullptr ? array->GetController() : nullptr;
    if (c == nullptr) return true;
    // The drive is worked out afresh from the same arguments, so start and stop must be called
    // with the same allDrives value to address the same drive.
    const int drive = MaintenanceDrive(*array, allDrives);
    if (drive != -2) c->StopMaintMode(drive);
    return true;
}

// ---- host-drive size ----

HostSizeCheck CheckHostSize(const CController& controller, const CArrayDrive& array) {
    HostSizeCheck check;
    check.capacity = array.GetCapacity();
    const KRXArray<int>& links = array.GetHostDriveLinks();
    for (int h : links) {
        // A link outside the host drive list adds nothing, neither to the count nor to the sum.
        if (h < 0 || h >= controller.GetHostDrives().Count()) continue;
        const CHostDrive& host = controller.GetHostDrives()[h];
        ++check.hostDrives;
        check.sum += host.GetSectors();
        // The sum runs over all linked host drives, but start and chain length come from the one
        // at position 0. If none has that position, both keep their initial values.
        if (host.GetPosition() == 0) {
            check.start = host.GetStart();
            check.chain = host.GetHostDriveCount();
        }
    }
    return check;
}

HostSizeFixes AllowedHostSizeFixes(const HostSizeCheck& check) {
    // At most one of the two fixes is taken away, so one remains to be offered. No host drive
    // leaves only useFree; no spare capacity leaves only setSize; spare capacity leaves both for a
    // single host drive but only useFree for several. With capacity 1000 and Used() 800, one host
    // drive may be enlarged or joined by a second, two may only be joined by a third.
    HostSizeFixes fixes{true, true};
    // Only space beyond what the host drives use can become a new one.
    if (check.hostDrives == 0)
        fixes.setSize = false;
    else if (check.capacity <= check.Used())
        fixes.useFree = false;
    else if (check.hostDrives > 1)
        fixes.setSize = false;
    return fixes;
}

bool AdrFixHostSize(CArrayDrive* array) {
    if (array == nullptr || array->GetController() == nullptr) return false;
    CController& c = *array->GetController();
    MBoxAnyKey(MyGetMessage("M5058"), 0, 1);
    CTagMenu menu(&MenuFixHostSize, 1);
    if (!menu.IsValid() || !menu.SetUp()) return false;
    const HostSizeCheck check = CheckHostSize(c, *array);
    const HostSizeFixes fixes = AllowedHostSizeFixes(check);
    if (!fixes.setSize) menu.DisableEntry(kFixSetSize);
    if (!fixes.useFree) menu.DisableEntry(kFixUseFree);
    // The cursor starts on an entry that is still enabled; AllowedHostSizeFixes leaves at least
    // one.
    const int tag = menu.Select(fixes.setSize ? kFixSetSize : kFixUseFree);
    if (tag != kFixSetSize && tag != kFixUseFree) return false;
    if (!MBoxYesNo(MyGetMessage("M3106"), 1)) return false;
    // All questions are answered before this point, so leaving the menu or declining changes
    // nothing on the controller.
    if (!AdrStartMaintMode(array, 0)) return false;
    CHostDrive* host = FirstHost(c, *array);
    // Fetched right after the call that failed, but shown only after maintenance mode has been
    // stopped and the busy box is down.
    std::uint32_t failure = 0;
    MBoxBusyOn(BusyBoxText(), 0);
    bool done = false;
    if (tag == kFixSetSize && host != nullptr) {
        // The host drive starts behind the reserved area: it gets what is left of the array.
        done = host->SetSize(check.capacity - std::min(check.capacity, check.start), false);
        if (!done) failure = host->GetError();
    } else if (host != nullptr) {
        done = host->SplitOff(check.Free(), false, true, true);
        if (!done) failure = host->GetError();
    } else {
        // The array has no host drive to change or split, so one is created under the array's own
        // number.
        done = array->CreateHostDrive(array->GetNumber());
        if (!done) failure = array->GetError();
    }
    // Stopped whether or not the change succeeded, and before the lists are read again.
    AdrStopMaintMode(array, 0);
    // The host drives changed: the lists are read again, so that a second
    // look does not find the old sizes.
    const bool read = !done || c.RefreshDrives();
    MBoxBusyOff();
    if (!done) Error(failure);
    if (!read) Error(c.GetError());
    return done;
}

// ---- components ----

namespace {

const char* ComponentRole(const CLogDrive& d) {
    // The order of the tests matters: bytes 6 and 7 together must be caught before either alone,
    // and byte 8 counts only when both are zero.
    if (d.GetArrayEntryByte6() != 0 && d.GetArrayEntryByte7() != 0) return "Master/Parity";
    if (d.GetArrayEntryByte6() != 0) return "Master";
    if (d.GetArrayEntryByte7() != 0) return "Parity";
    if (d.GetArrayEntryByte8() != 0) return MyGetMessage("M1026");
    return "";
}

const CMirrorDrive* MirrorOf(const CController& c, const CLogDrive& d) {
    const int m = d.GetMirrorIndex();
    // An index outside the mirror list counts as no mirror, so callers fall back to the drive's
    // own data.
    return m >= 0 && m < c.GetMirrorDrives().Count() ? &c.GetMirrorDrives()[m] : nullptr;
}

// The state word of a member: its component bits, else the drive's (or its mirror's) state.
void MemberState(const CController& c, const CArrayDrive& a, int member, const CLogDrive& d, char* out,
                 std::size_t size) {
    // A member that has no position gets no component bits and shows the state of the drive or its
    // mirror. When several bits are set, missing wins over failed and failed over invalid;
    // "/first" is added to the first two only.
    const int position = a.FindComponentPosition(member);
    const std::uint8_t bits = position >= 0 ? a.GetComponentState(position) : 0;
    const bool first = position >= 0 && static_cast<std::uint32_t>(position) ==
                                            le::get32(a.GetRecord(), rqdx::arrayrecord::kFirstFailed);
    const CMirrorDrive* mirror = MirrorOf(c, d);
    if ((bits & rqdx::arrayrecord::kComponentMissing) != 0)
        FormatBuffer(out, size, "missing%s", first ? "/first" : "");
    else if ((bits & rqdx::arrayrecord::kComponentFailed) != 0)
        FormatBuffer(out, size, "fail%s", first ? "/first" : "");
    else if ((bits & rqdx::arrayrecord::kComponentInvalid) != 0)
        FormatBuffer(out, size, "invalid");
    else
        FormatBuffer(out, size, "%s", mirror != nullptr ? mirror->GetInfo().stateText : d.GetStateText());
}

struct ComponentLine {
    // Index into the controller's logical drive list. It holds only until that list is read again.
    int logIndex;
    int member;  // position in the array's member list, -1 for a pool drive
};

std::vector<ComponentLine> ComponentLines(const CController& c, const CArrayDrive& a) {
    std::vector<ComponentLine> lines;
    // Members whose index is out of range get no line, but the others keep their original
    // position: the member list 4, -1, 7 gives the pairs (4, 0) and (7, 2). MemberState needs that
    // position to find the component bits.
    for (int i = 0; i < a.GetMembers().Count(); ++i)
        if (a.GetMembers()[i] >= 0 && a.GetMembers()[i] < c.GetLogDrives().Count())
            lines.push_back({a.GetMembers()[i], i});
    if (a.GetPoolAccess() != 0) {
        int pool = 0;
        // The limit counts pool drives alone; the array's own members are listed however many
        // there are.
        for (int i = 0; i < c.GetLogDrives().Count() && pool < kMaxPoolLines; ++i)
            if (c.GetLogDrives()[i].IsPoolHotFix()) {
                lines.push_back({i, -1});
                ++pool;
            }
    }
    return lines;
}

}  // namespace

int ViewADriveComponents(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return 1;
    CController& c = *controller;
    static const int kHotKeys[] = {kF2, kF4, kF5, -1};
    // Built once and used for the whole view, so a line number in the menu is also the index into
    // this vector.
    const std::vector<ComponentLine> lines = ComponentLines(c, *array);
    CHRollMenu list(&MenuSelDrive, static_cast<int>(lines.size()), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CLogDrive& d = c.GetLogDrives()[lines[i].logIndex];
        const CMirrorDrive* mirror = MirrorOf(c, d);
        char name[kHeadNameSize];
        if (mirror != nullptr)
            MdrHeadName(*mirror, name);
        else
            std::snprintf(name, sizeof name, "%s", d.GetName());
        char state[32];
        if (lines[i].member >= 0)
            MemberState(c, *array, lines[i].member, d, state, sizeof state);
        else
            FormatBuffer(state, "%s", d.GetStateText());
        const char* role = lines[i].member >= 0 ? ComponentRole(d) : MyGetMessage("M1027");
        list.SetMenuEntry(static_cast<int>(i), ' ', ' ', static_cast<int>(d.GetNumber()), name, state,
                          d.GetAccessText(), Megabytes(d.GetCapacity()),
                          mirror != nullptr ? mirror->GetInfo().typeText : d.GetTypeText(), role);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1029"), MyGetMessage("M1021"))) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    int line = 0;
    for (;;) {
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0) return 1;
        line = result;
        // With key still 0 no hot key was pressed, and the list is simply shown again. The range
        // test covers a list without lines, where no index may be used.
        if (key == 0 || line >= static_cast<int>(lines.size())) continue;
        CLogDrive& d = c.GetLogDrives()[lines[static_cast<std::size_t>(line)].logIndex];
        const int m = d.GetMirrorIndex();
        // Looked up here instead of through MirrorOf, which returns a pointer to const.
        CMirrorDrive* mirror = m >= 0 && m < c.GetMirrorDrives().Count() ? &c.GetMirrorDrives()[m] : nullptr;
        if (key == kF5) {
            if (mirror != nullptr)
                mirror->Identify();
            else
                d.Identify();
        } else if (mirror != nullptr) {
            // F2 and F4 arrive here. A mirror takes precedence over the drive itself, and a
            // missing drive is not opened.
            ViewMDriveComponents(&c, mirror);
        } else if (d.GetKind() != LogDriveKind::kMissing) {
            ViewLDriveComponents(&c, &d);
        }
    }
}

// ---- creation ----

ArrayTypeChoices AllowedArrayTypes(const CController& controller, int count, int mirrored) {
    const ControllerSummary& s = controller.GetSummary();
    namespace sm = rqdx::summary;
    ArrayTypeChoices t;
    // Both parity levels need three drives, one drive's worth of space going to parity. RAID 0
    // depends on the type bit alone here; CreateArrayDrive has already refused fewer than two
    // drives.
    t.raid5 = (s.typeCode & sm::kTypeRaid5) != 0 && count >= 3;
    t.raid4 = (s.typeCode & sm::kTypeRaid4) != 0 && count >= 3;
    t.raid0 = (s.typeCode & sm::kTypeRaid0) != 0;
    // Every mirror pair of a RAID-10 needs two drives: the unmirrored ones must pair up too.
    t.raid10 = (s.typeCode & sm::kTypeRaid10) != 0 && count % 2 == 0 && (count - mirrored) % 2 == 0 &&
               !(mirrored == 0 && count < 4) && !(mirrored == 1 && count < 3);
    // A drive that is already mirrored cannot go into a new mirror, so one such drive in the
    // selection rules RAID 1 out.
    t.raid1 = s.summaryByte2 != 0 && mirrored == 0;
    return t;
}

namespace {

struct Selection {
    // Numbers are kept because AddSlaves and the maintenance calls address drives by number.
    std::vector<std::uint16_t> numbers;  // the selected drives, master included, in selection order
    std::uint16_t master = 0;
    std::uint32_t smallest = 0;
    std::uint32_t masterCapacity = 0;
    int mirrored = 0;
};

// Here master is a position within indexes, not a drive number or an index into the drive list:
// with indexes 5, 8, 9 and master 1, the master is the drive at list index 8.
Selection Measure(const CController& c, int count, const int* indexes, int master) {
    Selection s;
    // The highest value lets the first drive set the minimum; the caller guarantees at least two
    // drives.
    s.smallest = UINT32_MAX;
    for (int i = 0; i < count; ++i) {
        const CLogDrive& d = c.GetLogDrives()[indexes[i]];
        s.numbers.push_back(d.GetNumber());
        s.smallest = std::min(s.smallest, d.GetCapacity());
        if (d.GetMirrorIndex() >= 0) ++s.mirrored;
        if (i == master) {
            s.master = d.GetNumber();
            s.masterCapacity = d.GetCapacity();
        }
    }
    return s;
}

// The level chosen from the type menu, or -1.
int ChooseLevel(const CController& c, const Selection& s) {
    CTagMenu menu(&MenuADriveType, 1);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return -1;
    }
    const ArrayTypeChoices t = AllowedArrayTypes(c, static_cast<int>(s.numbers.size()), s.mirrored);
    const struct {
        int tag;
        bool allowed;
    } entries[] = {{kRaid5, t.raid5}, {kRaid4, t.raid4}, {kRaid0, t.raid0}, {kRaid10, t.raid10}, {kRaid1, t.raid1}};
    for (const auto& e : entries)
        if (!e.allowed) menu.DisableEntry(e.tag);
    // Checked after the entries are disabled, because a menu with nothing left to choose must not
    // be opened.
    if (!t.Any()) {
        MBoxAnyKey(MyGetMessage("M5026"), 0, 1);
        return -1;
    }
    const int level = menu.Select(kRaid5);
    return level >= 0 ? level : -1;
}

bool ConfirmCreation(const CController& c, int level) {
    // RAID 1 has its own question regardless of the build mode; the other levels are asked about
    // according to IsNonBuildMode. The level must come without kDestructiveBit.
    const char* id = level == kRaid1 ? "M3012" : IsNonBuildMode(c) ? "M3040" : "M3011";
    return MBoxYesNo(MyGetMessage(id), 1) != 0;
}

// Hands the slaves to the master, each released from the host inside a
// maintenance mode of its own. False when the mode was refused.
bool AddSlaves(CController& c, CLogDrive& master, const Selection& s) {
    bool ok = true;
    MBoxBusyOn(BusyBoxText(), 0);
    for (std::uint16_t number : s.numbers) {
        // The master keeps its place and takes the others on; it is not a component of itself.
        if (number == s.master) continue;
        master.AddComponent(c.FindLogDrive(number));
        if (!c.StartMaintMode(number)) {
            // Slaves handled before the refusal stay released, and the remaining ones are
            // untouched. The caller reads the lists again to show what really holds.
            ok = false;
            break;
        }
        krxCmd_0x10010004(static_cast<std::uint16_t>(c.GetNumber()), number);
        c.StopMaintMode(number);
    }
    MBoxBusyOff();
    return ok;
}

void ReadDriveLists(CController& c) {
    // Callers either return after this or collect their drives afresh, since indexes and pointers
    // from before the reading may no longer fit.
    UnderBusyBox([&] { return c.RefreshDrives(); });
}

// Sends the array's creation, asks its size and finishes it. The result of
// the last creation call.
bool SendArrayCreation(CController& c, CLogDrive& master, int level, std::uint32_t stripe, int* number) {
    int redundant = 0;
    // RAID 10 is made in a single call without a question about the size. The plain comparison
    // works because kDestructiveBit is added to levels 4 and 5 only.
    if (level == kRaid10) {
        const bool made =
            UnderBusyBox([&] { return master.CreateArray(kRaid10, &redundant, number, stripe, false); });
        if (!made) Error(master.GetError());
        return made;
    }
    // The other levels take three steps: send the creation, settle the size, finish. A failure
    // here ends the sequence, since there is nothing to size or finish.
    if (!UnderBusyBox([&] { return master.SendCreateArray(level, &redundant, number, stripe); })) {
        Error(master.GetError());
        return false;
    }
    std::uint64_t largest = 0, proposed = 0;
    // Trouble with the size is reported but does not stop the creation: the array is finished all
    // the same, and only the last step decides the result.
    if (master.GetArrayCapacity(&largest, &proposed)) {
        const long high = static_cast<long>(largest >> 11), now = static_cast<long>(proposed >> 11);
        const long low = LeastDriveSizeMb(c);
        // No number fits between bounds that cross: the proposal stands.
        long chosen = low > high ? now : AskDriveSizeMb(low, high, now, false);
        if (chosen < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            chosen = now;
        }
        // An unchanged size is not sent back, because the conversion to megabytes rounds down: a
        // proposal of 2049999 sectors shows as 1000 MB, and 1000 * 2048 would give up 1999
        // sectors.
        if (chosen != now && !master.SetArrayCapacity(static_cast<std::uint64_t>(chosen) * 2048))
            Error(master.GetError());
    } else {
        Error(master.GetError());
    }
    const bool finished = UnderBusyBox([&] { return master.FinishCreateArray(false); });
    if (!finished) Error(master.GetError());
    return finished;
}

}  // namespace

bool CreateArrayDrive(CController* controller, int count, int* indexes, int master) {
    if (controller == nullptr || indexes == nullptr) return false;
    CController& c = *controller;
    if (count < 2) {
        MBoxAnyKey(MyGetMessage("M5008"), 0, 1);
        return false;
    }
    if (master < 0 || master >= count) {
        MBoxAnyKey(MyGetMessage("M5013"), 0, 1);
        return false;
    }
    // Taken before anything is changed; the level choice, the size test for RAID 1 and AddSlaves
    // all work from this one measurement.
    const Selection s = Measure(c, count, indexes, master);
    int level = ChooseLevel(c, s);
    if (level < 0) return false;
    // The firmware decides the preselected stripe size, 64 below minor version 24 and 256 from
    // there on. RAID 1 skips the menu and does not use the value.
    std::uint32_t stripe = c.GetFirmwareMinor() < kLargeStripeFromMinor ? 64 : 256;
    if (level == kRaid1) {
        // The master may not be larger than any other drive of the mirror: a master of 9000 with a
        // slave of 8000 is refused, equal sizes pass.
        if (s.smallest < s.masterCapacity) {
            MBoxAnyKey(MyGetMessage("M5014"), 0, 1);
            return false;
        }
    } else {
        int tag = static_cast<int>(stripe);
        SelectEntry(&MenuStripingSize, &tag);
        stripe = static_cast<std::uint32_t>(tag);
    }
    if (bDestructive != 0 && LowVersion(c) > kDestructiveVersion && (level == kRaid4 || level == kRaid5) &&
        !IsNonBuildMode(c)) {
        int build = 0;
        SelectEntry(&MenuBuildType, &build);
        if (build == 1) {
            // From here on level may be 0x84 or 0x85. The later comparisons with kRaid1 and
            // kRaid10 stay valid, as neither level can carry the bit.
            level |= kDestructiveBit;
            MBoxAnyKey(MyGetMessage("M5041"), 0, 1);
        }
    }
    // The last exit that leaves the drives as they were; AddSlaves below starts changing them.
    if (!ConfirmCreation(c, level & ~kDestructiveBit)) return false;

    // Points into the logical drive list, so the list must not be read again until the last use of
    // head on each path.
    CLogDrive* head = &c.GetLogDrives()[indexes[master]];
    if (!AddSlaves(c, *head, s)) {
        MBoxAnyKey(MyGetMessage("M5042"), 0, 1);
        ReadDriveLists(c);
        return false;
    }

    bool made = false;
    if (level == kRaid1) {
        // Keeps two failures apart: the master's error is shown only if maintenance mode was
        // entered and the command itself failed.
        bool entered = false;
        MBoxBusyOn(BusyBoxText(), 0);
        if (LdrStartMaintMode(head, 0)) {
            entered = true;
            made = head->LinkComponents(false);
            LdrStopMaintMode(head, 0);
        }
        MBoxBusyOff();
        if (entered && !made) Error(head->GetError());
        ReadDriveLists(c);
        return made;
    }
    // Firmware below minor version 19 gets the whole creation in one call, so the operator is not
    // asked for a size on this path.
    if (c.GetFirmwareMinor() < kSendCreateFromMinor) {
        int redundant = 0, number = 0;
        bool entered = false;
        MBoxBusyOn(BusyBoxText(), 0);
        if (LdrStartMaintMode(head, 1)) {
            entered = true;
            made = head->CreateArray(level, &redundant, &number, stripe, false);
            LdrStopMaintMode(head, 1);
        }
        MBoxBusyOff();
        if (entered && !made) Error(head->GetError());
        ReadDriveLists(c);
        return made;
    }
    // The busy box covers only the start. SendArrayCreation puts up its own boxes around its
    // commands, because the size question between them needs the screen.
    if (!UnderBusyBox([&] { return LdrStartMaintMode(head, 0); })) {
        ReadDriveLists(c);
        return false;
    }
    int number = -1;
    made = SendArrayCreation(c, *head, level, stripe, &number);
    LdrStopMaintMode(head, 0);
    // Only minor versions 19 to 29 get here with the bit set and need this step. The host drive is
    // found by the number the creation returned; if setting its type fails, the error is shown but
    // the array still counts as made.
    if (made && (level & kDestructiveBit) != 0 && c.GetFirmwareMinor() < kClusterFromMinor) {
        const int h = c.FindHostDrive(number);
        if (h >= 0) {
            CHostDrive& host = c.GetHostDrives()[h];
            if (!host.SetClusterType(2, false)) Error(host.GetError());
        }
    }
    ReadDriveLists(c);
    return made;
}

// ---- the list ----

namespace {

// The lines of one pass: the array drives, then the mirror drives that
// stand alone, by number; the create line after them.
struct ArrayListLines {
    std::vector<std::uint16_t> arrays;
    std::vector<std::uint16_t> mirrors;
};

ArrayListLines CollectLines(const CController& c) {
    ArrayListLines lines;
    for (const CArrayDrive& a : c.GetArrayDrives()) lines.arrays.push_back(a.GetNumber());
    for (const CMirrorDrive& m : c.GetMirrorDrives()) {
        const CLogDrive* first = m.GetFirstComponent();
        // A mirror that belongs to an array gets no line of its own. Its first component's array
        // index decides, or the mirror's own index when it has no component.
        if ((first != nullptr ? first->GetArrayIndex() : m.GetArrayIndex()) < 0) lines.mirrors.push_back(m.GetNumber());
    }
    return lines;
}

void FillArrayLine(CHRollMenu& list, int line, CController& c, const CArrayDrive& a) {
    char parent[kScratchPadSize];
    // Copied out of ScratchPad, which GetAdrParent returns, so that later formatting cannot change
    // it; the buffer has the same size.
    std::strcpy(parent, GetAdrParent(&c, &a));
    const ArrayDriveInfo& info = a.GetInfo();
    list.SetMenuEntry(line, ' ', ' ', static_cast<int>(a.GetNumber()), a.GetName(), info.stateText, info.accessText,
                      Megabytes(a.GetCapacity()), info.typeText, parent);
}

void FillMirrorLine(CHRollMenu& list, int line, CController& c, const CMirrorDrive& m) {
    char parent[kScratchPadSize];
    std::strcpy(parent, GetMdrParent(&c, &m));
    char name[kHeadNameSize];
    MdrHeadName(m, name);
    // A mirror without a first component still gets a line, with an empty access text and a size
    // of 0.
    const CLogDrive* first = m.GetFirstComponent();
    list.SetMenuEntry(line, ' ', ' ', static_cast<int>(m.GetNumber()), name, m.GetInfo().stateText,
                      first != nullptr ? first->GetAccessText() : "", Megabytes(first != nullptr ? first->GetCapacity() : 0),
                      m.GetInfo().typeText, parent);
}

void CreateFromList(CController& c) {
    // Has room for every logical drive, and for at least one entry so that data() points to real
    // storage when there are none.
    std::vector<int> indexes(static_cast<std::size_t>(std::max(1, c.GetLogDrives().Count())));
    int count = 0, master = -1;
    if (!SelectLogicalDrives(&c, 0, 0, &count, indexes.data(), &master)) return;
    if (CreateArrayDrive(&c, count, indexes.data(), master)) c.SetChannelScanMode(-1, false);
}

}  // namespace

int SetupArrayDrives(CController* controller) {
    if (controller == nullptr) return 1;
    CController& c = *controller;
    ReadDriveLists(c);
    static const int kHotKeys[] = {kF2, kF4, kF10, kF14, kF16, kF5, kF9, kCtrlP, -1};
    int line = 0;
    for (;;) {
        // Lines are collected and the menu rebuilt on each pass, since the action of the previous
        // pass may have added, removed or changed drives.
        const ArrayListLines lines = CollectLines(c);
        const int na = static_cast<int>(lines.arrays.size()), nm = static_cast<int>(lines.mirrors.size());
        CHRollMenu list(&MenuSelDrive, na + nm + 1, 0);
        for (int i = 0; i < na; ++i)
            FillArrayLine(list, i, c, c.GetArrayDrives()[c.FindArrayDrive(lines.arrays[static_cast<std::size_t>(i)])]);
        for (int i = 0; i < nm; ++i)
            FillMirrorLine(list, na + i, c,
                           c.GetMirrorDrives()[c.FindMirrorDrive(lines.mirrors[static_cast<std::size_t>(i)])]);
        list.SetMenuEntryString(na + nm, MyGetMessage("M1007"));
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1011"), MyGetMessage("M1020"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0) return 1;
        // Kept across passes, so the cursor returns to the line last used.
        line = result;
        CArrayDrive* array =
            line < na ? &c.GetArrayDrives()[c.FindArrayDrive(lines.arrays[static_cast<std::size_t>(line)])] : nullptr;
        CMirrorDrive* mirror =
            line >= na && line < na + nm
                ? &c.GetMirrorDrives()[c.FindMirrorDrive(lines.mirrors[static_cast<std::size_t>(line - na)])]
                : nullptr;
        // Each hot key ends in continue, which starts the next pass of the outer loop; on the
        // create line F2, F4, F5 and F9 find null pointers and do nothing. Only a plain selection
        // reaches the code below the switch.
        switch (key) {
            case kF2:
            case kF4:
                if (array != nullptr) ViewADriveComponents(&c, array);
                if (mirror != nullptr) ViewMDriveComponents(&c, mirror);
                continue;
            case kF5:
                if (array != nullptr) array->Identify();
                if (mirror != nullptr) mirror->Identify();
                continue;
            case kF10:
                ReadDriveLists(c);
                continue;
            case kF9:
                // The fix is offered only with resizing enabled, configuration access to the
                // array, and host drives that do not match it; otherwise the key has no effect.
                if (array != nullptr && bArrayResize != 0 && array->HasConfigAccess() &&
                    !CheckHostSize(c, *array).Consistent())
                    AdrFixHostSize(array);
                continue;
            case kF14:
            case kF16:
            case kCtrlP:
                if (array != nullptr && array->HasConfigAccess()) PatchArrayDrive(array, 0);
                continue;
            default:
                break;
        }
        if (array != nullptr) {
            if (array->HasConfigAccess())
                ConfigureArrayDrive(&c, array, nullptr);
            else
                MBoxAnyKey(MyGetMessage("M4045"), 1, 1);
            continue;
        }
        if (mirror != nullptr) {
            if (mirror->HasConfigAccess()) ConfigureArrayDrive(&c, nullptr, mirror);
            continue;
        }
        // Creation is refused on cluster-capable controllers from minor version 30 on, and the
        // screen is left after the message.
        if (c.GetFirmwareMinor() >= kClusterFromMinor && c.IsClusterCapable()) {
            MBoxAnyKey(MyGetMessage("M5059"), 0, 1);
            return 1;
        }
        CreateFromList(c);
    }
}
