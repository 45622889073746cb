// The logical drive section of the Save Information report: array drives,
// mirror drives and plain logical drives with their components, then the
// hot fix pool.
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/drive_info.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report_common.h"

namespace {

namespace ar = rqdx::arrayrecord;
namespace ml = rqdx::memberlist;

// Goes through the logical drive list twice, first for array, mirror and plain drives, then for
// the hot fix pool. A list entry that belongs to an array or mirror starts that drive's block only
// if it carries the same number, which keeps the other members from repeating it. Blocks nest:
// array components are written as mirrors, as plain drives or from a list read through the array
// drive, and mirror components as plain drives. The lists refer to each other by index, and each
// index is looked up through At before use.
constexpr std::uint16_t kHighNumberBit = 0x8000;
// The member-disk list request: where the caller says its entries begin.
constexpr std::size_t kEntryOffset = 20;
// Turns sectors into MB on the footing of 512-byte sectors: 2048 * 512 is 2^20. Array drives do
// not use it, since their record brings its own sector size.
constexpr std::uint32_t kSectorsPerMb = 2048;

// An index into a list, or null when the rescan left it pointing nowhere.
template <class T>
const T* At(const KRXArray<T>& list, int i) {
    return i >= 0 && i < list.Count() ? &list[i] : nullptr;
}
// The variant for callers that need to change the element, such as ReportArrayDrive, which takes
// its drive by non-const reference. The pointer leads into the list itself, so it must not be kept
// once the list changes.
template <class T>
T* At(KRXArray<T>& list, int i) {
    return i >= 0 && i < list.Count() ? &list[i] : nullptr;
}

// Missing outranks failed, and failed outranks invalid, when several state bits are set. A
// component without a position has state 0 and falls through to the member's own state text, or to
// "" without a member. With position 2, a first-failed word of 2 and the failed bit set, the
// result is "FAIL/FIRST".
std::string ComponentStatus(const CArrayDrive& array, const CLogDrive* member, int position) {
    const std::uint8_t state = position >= 0 ? array.GetComponentState(position) : 0;
    // The sign is tested before the cast, because -1 would turn into 0xFFFFFFFF and could match a
    // record word holding that value.
    const bool first =
        position >= 0 && static_cast<std::uint32_t>(position) == le::get32(array.GetRecord(), ar::kFirstFailed);
    if ((state & ar::kComponentMissing) != 0) return first ? "MISSING/FIRST" : "MISSING";
    if ((state & ar::kComponentFailed) != 0) return first ? "FAIL/FIRST" : "FAIL";
    if ((state & ar::kComponentInvalid) != 0) return "INVALID";
    return member ? member->GetStateText() : "";
}

// The master and parity bytes are looked at before the hot fix byte, so a component with either
// role is never shown as "Hot Fix".
const char* ComponentProperty(const CLogDrive* member) {
    if (!member) return "Component";
    const bool master = member->GetArrayEntryByte6() != 0;
    const bool parity = member->GetArrayEntryByte7() != 0;
    if (master && parity) return "Master/Parity";
    if (master) return "Master";
    if (parity) return "Parity";
    if (member->GetArrayEntryByte8() != 0) return "Hot Fix";
    return "Component";
}

// Prepares a member-disk list request for room entries.
void PrepareMemberList(std::vector<std::uint8_t>& buffer, int position, std::uint16_t room) {
    // Clears what an earlier answer left and sizes the buffer for the header plus room entries.
    // The storage may move when room grows, so callers have to fetch data() again after this call.
    buffer.assign(ml::kEntries + ml::kEntrySize * room, 0);
    le::put16(buffer.data(), ml::kPosition, static_cast<std::uint16_t>(position));
    le::put16(buffer.data(), kEntryOffset, static_cast<std::uint16_t>(ml::kEntries));
    le::put16(buffer.data(), ml::kRoom, room);
}

}  // namespace

void CController::ReportLogDrives(CReportText& report) {
    report.WriteEmptyLines(2);
    report.WriteHeading("Logical Drive Information", 2, true);
    for (int i = 0; i < logDrives_.Count(); ++i) {
        const CLogDrive& drive = logDrives_[i];
        // Left for ReportHotFixPool, which prints these drives under their own heading at the end.
        if (drive.IsPoolHotFix()) continue;
        // The array is tested before the mirror because a drive can belong to both, as a mirror
        // used as an array component; it is then shown inside the array only.
        if (drive.GetArrayIndex() >= 0) {
            CArrayDrive* array = At(arrayDrives_, drive.GetArrayIndex());
            // An array index that leads nowhere writes nothing; the drive is not shown as a plain
            // one instead.
            if (array && array->GetNumber() == drive.GetNumber()) ReportArrayDrive(report, *array, true);
        } else if (drive.GetMirrorIndex() >= 0) {
            const CMirrorDrive* mirror = At(mirrorDrives_, drive.GetMirrorIndex());
            if (mirror && mirror->GetNumber() == drive.GetNumber()) ReportMirrorDrive(report, *mirror, true);
        } else {
            ReportLogDrive(report, drive, true);
        }
    }
    ReportHotFixPool(report);
}

void CController::ReportHotFixPool(CReportText& report) {
    bool first = true;
    for (int i = 0; i < logDrives_.Count(); ++i) {
        if (!logDrives_[i].IsPoolHotFix()) continue;
        // The heading waits for the first pool drive, so a controller without any gets no empty
        // section.
        if (first) {
            report.WriteEmptyLines(1);
            report.WriteHeading("Pool Hot Fix Drives", 2, false);
            first = false;
        }
        ReportLogDrive(report, logDrives_[i], true);
    }
}

void CController::ReportArrayDrive(CReportText& report, CArrayDrive& drive, bool withHeading) {
    const ArrayDriveInfo& info = drive.GetInfo();
    const std::uint8_t* record = drive.GetRecord();
    if (withHeading) {
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Logical Drive %d (Array Drive)", drive.GetNumber()).c_str(), 1, false);
    }
    report.WriteColumns("Drive Number:", report::Format("%d", drive.GetNumber()).c_str(), "Type:", info.typeText);
    // The capacity is a 64-bit count in the record's own sectors, hence the conversion by sector
    // size; a size of 0 shows "--".
    report.WriteColumns(
        "Capacity:",
        report::MegabytesOfBlocks(le::get64(record, ar::kCapacity), le::get32(record, ar::kSectorSize)).c_str(),
        "Status:", info.stateText);
    report.WriteColumns("Name:", drive.GetName(), "Attributes:", info.accessText);
    // The stored stripe is halved to get KB, so 128 prints as "64 KB".
    report.WriteColumns(
        "HotFix Pool acc.:", report::EnabledDisabled(drive.GetPoolAccess() != 0), "Striping size:",
        report::Format("%lu KB", static_cast<unsigned long>(le::get32(record, ar::kStripe) / 2)).c_str());
    report.Indent();
    const KRXArray<int>& members = drive.GetMembers();
    for (int i = 0; i < members.Count(); ++i) {
        const CLogDrive* member = At(logDrives_, members[i]);
        // The member index i and the component position are different numberings: headings and
        // members go by i, component states by position. A negative position means there is no
        // component state to ask for.
        const int position = drive.FindComponentPosition(i);
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Array Drive Component #%d", i).c_str(), 1, false);
        report.WriteColumns("Component Status:", ComponentStatus(drive, member, position).c_str(),
                            "Property:", ComponentProperty(member));
        const bool missing = position >= 0 && (drive.GetComponentState(position) & ar::kComponentMissing) != 0;
        // A missing component is described from the member-disk list, looked up by position, even
        // if a logical drive is still known for it. With neither a missing state nor a member, the
        // component keeps just its status line.
        if (missing) {
            ReportLogDriveComponents(report, drive, position);
        } else if (member) {
            // A member outside any mirror has a negative mirror index, for which At gives null, so
            // the plain drive branch is taken.
            const CMirrorDrive* mirror = At(mirrorDrives_, member->GetMirrorIndex());
            if (mirror)
                ReportMirrorDrive(report, *mirror, false);
            else
                ReportLogDrive(report, *member, false);
        }
    }
    // The rule is written before the indent is taken back, so it closes the block at the level of
    // the components. Each Indent needs its Unindent, or everything that follows in the report
    // shifts.
    report.WriteRule();
    report.Unindent();
}

void CController::ReportMirrorDrive(CReportText& report, const CMirrorDrive& drive, bool withHeading) {
    const MirrorDriveInfo& info = drive.GetInfo();
    const KRXArray<int>& members = drive.GetMembers();
    // The first member stands for the whole mirror in capacity and attributes. An empty member
    // list or a stale index gives 0 MB and an empty attribute text.
    const CLogDrive* first = members.Count() > 0 ? At(logDrives_, members[0]) : nullptr;
    if (withHeading) {
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Logical Drive %d (Mirror Drive)", drive.GetNumber()).c_str(), 1, false);
    }
    report.WriteColumns("Drive Number:", report::Format("%d", drive.GetNumber()).c_str(), "Type:", "Mirror");
    report.WriteColumns(
        "Capacity:",
        report::Format("%lu MB", static_cast<unsigned long>(first ? first->GetCapacity() / kSectorsPerMb : 0)).c_str(),
        "Status:", info.stateText);
    char name[rqdx::driveinfo::kNameSize + 1];
    drive.GetName(name);
    report.WriteColumns("Name:", name, "Attributes:", first ? first->GetAccessText() : "");
    report.WriteKeyValue("HotFix Pool acc.:", report::EnabledDisabled(drive.GetPoolAccess() != 0));
    report.WriteColumns(
        "Missing drives:", report::Format("%lu", static_cast<unsigned long>(info.missingCount)).c_str(),
        "Invalid drives:", report::Format("%lu", static_cast<unsigned long>(info.buildingCount)).c_str());
    report.Indent();
    for (int i = 0; i < members.Count(); ++i) {
        const CLogDrive* member = At(logDrives_, members[i]);
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Mirror Drive Component #%d", i).c_str(), 1, false);
        // The status comes from the building bit in the member's own state byte, so a copy that is
        // still being built shows as "invalid".
        const bool building = member && (le::get8(member->GetInfo(), rqdx::driveinfo::record::kState) &
                                         rqdx::driveinfo::kStateBuilding) != 0;
        report.WriteKeyValue("Component Status:", building ? "invalid" : "valid");
        if (member) ReportLogDrive(report, *member, false);
    }
    report.WriteRule();
    report.Unindent();
}

// The innermost block, reached directly for plain and pool drives and without a heading for array
// and mirror components, whose callers have already written one.
void CController::ReportLogDrive(CReportText& report, const CLogDrive& drive, bool withHeading) {
    const std::uint16_t number = drive.GetNumber();
    if (withHeading) {
        report.WriteEmptyLines(1);
        // A number with the top bit set is headed by an "s" and its lower bits: 0x8003 becomes
        // "Logical Drive s3". The "Drive Number:" line below prints the whole value, 32771.
        report.WriteHeading((number & kHighNumberBit) != 0
                                ? report::Format("Logical Drive s%d", number & ~kHighNumberBit).c_str()
                                : report::Format("Logical Drive %d", number).c_str(),
                            1, false);
    }
    report.WriteColumns("Drive Number:", report::Format("%u", number).c_str(), "Type:", drive.GetTypeText());
    report.WriteColumns(
        "Capacity:", report::Format("%lu MB", static_cast<unsigned long>(drive.GetCapacity() / kSectorsPerMb)).c_str(),
        "Status:", drive.GetStateText());
    report.WriteColumns("Name:", drive.GetName(), "Attributes:", drive.GetAccessText());
    report.Indent();
    const KRXArray<int>& disks = drive.GetDisks();
    for (int i = 0; i < disks.Count(); ++i) {
        const CPhysDrive* disk = At(physDrives_, disks[i]);
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Logical Drive Component #%d", i).c_str(), 1, false);
        // A disk index that leads nowhere keeps its numbered heading, so the component numbers
        // still match the disk list.
        if (!disk) continue;
        report.WriteKeyValue("Disk Name:", report::DeviceName(disk->GetInfo(), true).c_str());
        const int channel = disk->GetChannelIndex();
        // SATA disks have no LUN to show: target 4 on channel index 1 prints as "B:4", while
        // target 4, LUN 0 on another kind of channel prints as "4/0".
        if (IsSataChannel(channel))
            report.WriteColumns("Channel:", report::ChannelName(*this, channel), "ID:",
                                report::Format("%c:%d", report::ChannelLetter(channel), disk->GetTargetId()).c_str());
        else
            report.WriteColumns("Channel:", report::ChannelName(*this, channel),
                                "ID/LUN:", report::Format("%d/%d", disk->GetTargetId(), disk->GetLun()).c_str());
    }
    report.WriteRule();
    report.Unindent();
}

// Asks twice, since the number of disks is known only from an answer: first with room for one
// entry, then with room for the count it told. Both early returns come before anything is written
// or indented, so a failed read leaves the report as it was.
void CController::ReportLogDriveComponents(CReportText& report, CArrayDrive& drive, int position) {
    std::vector<std::uint8_t> list;
    std::uint16_t room = 1;
    PrepareMemberList(list, position, room);
    if (!drive.ReadMemberDiskList(list.data())) return;
    const std::uint16_t count = le::get16(list.data(), ml::kCount);
    // A count of 0 or 1 already fits the first request, and its answer is used as it is.
    if (count >= 2) {
        room = count;
        PrepareMemberList(list, position, room);
        if (!drive.ReadMemberDiskList(list.data())) return;
    }
    // The answer may tell of more disks than there was room for; only those read are shown.
    const std::size_t shown = std::min<std::size_t>(le::get16(list.data(), ml::kCount), room);
    report.WriteColumns("Drive Number:", report::Format("%u", le::get16(list.data(), ml::kDrive)).c_str(),
                        "Name:", report::Field(list.data(), ml::kName, ml::kNameSize - 1).c_str());
    report.Indent();
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t* entry = list.data() + ml::kEntries + i * ml::kEntrySize;
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Logical Drive Component #%zu", i).c_str(), 1, false);
        report.WriteColumns("Log. Drive:", report::Format("%u", entry[ml::kLogical]).c_str(),
                            "R/W Error:", report::YesNo(entry[ml::kFailed] != 0));
        // The channel is a byte from the answer, and ChannelName turns one outside the
        // controller's range into "". The position is written as ID/LUN here for all kinds of
        // channel.
        report.WriteColumns("Channel:", report::ChannelName(*this, entry[ml::kChannel]),
                            "ID/LUN:", report::Format("%d/%d", entry[ml::kTarget], entry[ml::kLun]).c_str());
    }
    report.WriteRule();
    report.Unindent();
}
