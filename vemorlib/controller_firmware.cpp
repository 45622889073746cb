// The firmware update of a controller object: what the update needs to know
// of the controller, from what its refresh read, and the update entry that
// holds the progress object for the duration of the call.
#include <vemorlib/controller.h>
#include <vemorlib/firmware.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/flash_area.h>

namespace {

namespace ci = rqdx::controllerinfo;
namespace cr = rqdx::controllerrecord;
namespace fa = rqdx::flasharea;
namespace ia = ControllerInfoArea;

}  // namespace

// Collects the facts in one plain structure, so the update can work from them without reading the
// controller's raw records itself. The values are only as fresh as what the object holds at the
// time of this call.
FirmwareControllerFacts FirmwareFactsOf(const CController& controller) {
    FirmwareControllerFacts f;
    const ControllerSummary& s = controller.GetSummary();
    const std::uint8_t* info = controller.GetInfoArea() + ia::kControllerInfo;
    const std::uint8_t* record = controller.GetInfoArea() + ia::kControllerRecord;
    f.controller = static_cast<std::uint16_t>(controller.GetNumber());
    f.firmwareVersion = controller.GetFirmwareVersion();
    f.infoByte19 = le::get8(info, ci::kForcedType);
    f.busCode = s.busCode;
    f.busWordA = s.busWordA;
    f.busWordD = s.busWordD;
    f.busClass = controller.GetBusType(CController::kBusClass);
    f.boardSubType = controller.GetBusType(CController::kBusSubType);
    f.additionalFlashKb = le::get32(record, cr::kExtensionFlashKb);
    f.boardId = le::get32(record, cr::kBoardId);
    f.minimumUpdate = le::get32(record, cr::kMinimumUpdate);
    // The destination size is passed along with the field size, so the text is bounded on both
    // sides.
    le::getText(f.pattern, sizeof f.pattern, record, cr::kFilePattern, cr::kFilePatternSize);
    f.familySelector = le::get8(record, cr::kFamilySelector);
    const std::uint8_t* area1 = controller.GetFlashArea(fa::kFirmwareArea);
    const std::uint8_t* area2 = controller.GetFlashArea(fa::kSecondArea);
    // Size, base and the separate BIOS word come from the first area; of the second only the base
    // is taken.
    f.area1Size = le::get32(area1, fa::kBytes);
    f.area1Base = le::get32(area1, fa::kBase);
    f.separateBios = le::get32(area1, fa::kSeparateBios);
    f.area2Base = le::get32(area2, fa::kBase);
    f.logWord = controller.GetLogWord();
    return f;
}

// The progress object stays the caller's and must live until this call returns.
bool CController::UpdateFirmware(CFirmwareUpdate& update, FirmwareFileRecord* record, IFirmwareProgress* progress) {
    progress_ = progress;
    const bool ok = update.UpdateFirmware(record, progress);
    // The pointer is cleared on success and failure alike, so the controller doesn't keep one that
    // may dangle later.
    progress_ = nullptr;
    // The update keeps its own error word; copying it lets callers ask the controller for the
    // reason, whatever the result.
    SetError(update.GetError());
    return ok;
}
