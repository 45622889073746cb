#include "mdrive.h"

#include <cstring>
#include <vector>

#include <rqdx/records/drive_info.h>
#include <vemorlib/controller.h>

#include "ldrive.h"
#include "messages.h"
#include "my_menu.h"

namespace {

constexpr int kF2 = kKeyF0 + 2;
constexpr int kF4 = kKeyF0 + 4;
constexpr int kF5 = kKeyF0 + 5;
// Pool hot fix drives a component list shows at most.
constexpr int kMaxPoolLines = 35;

int FirstHostNumber(const CController& c, const KRXArray<int>& hostLinks) {
    if (hostLinks.Count() == 0) return -1;
    const int i = hostLinks[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? c.GetHostDrives()[i].GetNumber() : -1;
}

int MaintenanceDrive(const CMirrorDrive& mirror, int allDrives) {
    const CController* c = mirror.GetController();
    if (allDrives != 0 || c == nullptr) return -1;
    return FirstHostNumber(*c, mirror.GetHostDrives());
}

const char* ComponentState(const CLogDrive& drive) {
    const std::uint8_t state = drive.GetInfo()[rqdx::driveinfo::record::kState];
    if ((state & rqdx::driveinfo::kStateFault) != 0) return "fault";
    if ((state & rqdx::driveinfo::kStateBuilding) != 0) return "invalid";
    return "ok";
}

// The logical-drive indexes the list shows, components first.
std::vector<int> ComponentLines(const CController& c, const CMirrorDrive& mirror) {
    std::vector<int> lines;
    for (int i = 0; i < mirror.GetMembers().Count(); ++i) lines.push_back(mirror.GetMembers()[i]);
    if (mirror.GetPoolAccess() != 0) {
        int pool = 0;
        for (int i = 0; i < c.GetLogDrives().Count() && pool < kMaxPoolLines; ++i)
            if (c.GetLogDrives()[i].IsPoolHotFix()) {
                lines.push_back(i);
                ++pool;
            }
    }
    return lines;
}

}  // namespace

void MdrHeadName(const CMirrorDrive& mirror, char (&name)[kHeadNameSize]) { mirror.GetName(name); }

const char* GetMdrParent(CController* controller, const CMirrorDrive* mirror) {
    ScratchPad[0] = '\0';
    if (controller == nullptr || mirror == nullptr) return ScratchPad;
    const int array = mirror->GetArrayIndex();
    if (array >= 0 && array < controller->GetArrayDrives().Count())
        return FormatScratch("Array %d", static_cast<int>(controller->GetArrayDrives()[array].GetNumber()));
    const int host = FirstHostNumber(*controller, mirror->GetHostDrives());
    if (host >= 0) return FormatScratch("Host  %d", host);
    return ScratchPad;
}

bool MdrStartMaintMode(CMirrorDrive* mirror, int allDrives) {
    CController* c = mirror != nullptr ? mirror->GetController() : nullptr;
    if (c != nullptr && c->StartMaintMode(MaintenanceDrive(*mirror, allDrives))) return true;
    MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
    return false;
}

bool MdrStopMaintMode(CMirrorDrive* mirror, int allDrives) {
    CController* c = mirror != nullptr ? mirror->GetController() : nullptr;
    if (c != nullptr) c->StopMaintMode(MaintenanceDrive(*mirror, allDrives));
    return true;
}

int ViewMDriveComponents(CController* controller, CMirrorDrive* mirror) {
    if (controller == nullptr || mirror == nullptr) return 1;
    static const int kHotKeys[] = {kF2, kF4, kF5, -1};
    int line = 0;
    for (;;) {
        const std::vector<int> lines = ComponentLines(*controller, *mirror);
        CHRollMenu list(&MenuSelDrive, static_cast<int>(lines.size()), 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const CLogDrive& d = controller->GetLogDrives()[lines[i]];
            char parent[kScratchPadSize];
            std::strcpy(parent, GetLdrParent(controller, &d));
            list.SetMenuEntry(static_cast<int>(i), ' ', LdrNumberMark(d.GetNumber()), LdrShownNumber(d.GetNumber()),
                              d.GetName(), ComponentState(d), d.GetAccessText(), static_cast<long>(d.GetCapacity() >> 11),
                              d.GetTypeText(), parent);
        }
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1030"), MyGetMessage("M1021"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0 && key == 0) return 1;
        line = result;
        if (key == 0 || line < 0 || line >= static_cast<int>(lines.size())) continue;
        CLogDrive& d = controller->GetLogDrives()[lines[static_cast<std::size_t>(line)]];
        if (d.GetKind() == LogDriveKind::kMissing) continue;
        if (key == kF5)
            d.Identify();
        else
            ViewLDriveComponents(controller, &d);
    }
}
