// The "Configure Controller" menu of the Advanced main menu and the dialogs
// behind it that change the controller's own settings: the controller
// settings, the advanced (boot) settings, the periodic tasks with the hot
// fix drive test, the battery unit page and the clearing of the log buffer.
#pragma once

#include <cstdint>

class CController;

// The menu loop.
void ConfigureController(CController* controller);
void ContrSettings(CController* controller);
void AdvContrSettings(CController* controller);
void PeriodicTaskConfig(CController* controller);
void CtrClearLogBuf(CController* controller);
// 1 when it wrote a new period.
int HotFixTestPeriodConfig(CController* controller);
// 1 when the page was shown.
int ViewBBUInfo(CController* controller);

// ---- the dialogs' rules, apart from the screen ----------------------------

// Days until the controller starts its periodic parity verification of
// every `period` days again, on the day count of the time (seconds since
// 1970, UTC): period - (days mod period + 1). Period 1 to 7.
int ParityVerifyDaysLeft(int period, std::int64_t seconds);

// What a channel line of the controller settings dialog edits: the index of
// its channel among the controller's channels and the field (one of
// ChannelField). line counts from the first channel line; channels lists
// the SCSI channels shown, in order. -1 in both for a line beyond them.
enum ChannelField { kFieldTermination = 0, kFieldScsiId = 1, kFieldDomainValidation = 2, kFieldBusSpeed = 3 };
struct ChannelLineRef {
    int channel;
    int field;
};
ChannelLineRef ChannelLineOf(int line, int linesPerChannel, const int* channels, int count);

// The termination text of a channel: termination 0 off, 1 on, 2 not
// settable. On a board of bus code 0xFD the board identifier decides.
const char* TerminationText(std::uint8_t busCode, std::uint32_t boardId, int termination);

// The BIOS flag bytes (configuration block bytes 102 and 103) the settings
// dialog writes: built from the controller's current bytes and the dialog's
// Ctrl-G display, SETUP from Flash-RAM, CD-ROM boot and halt on firmware
// messages (each 0 or 1 as the dialog shows them).
std::uint8_t BiosFlagByte(std::uint8_t current, int ctrlG, int flashSetup, int cdromBoot);
std::uint8_t HaltFlagByte(std::uint8_t current, int halt);
// Byte 102 as the advanced settings write it: shrink BIOS (0 off, 1 on,
// 2 auto), RAM allocation (0 auto, 1 older), DPMEM (0 move, 1 do not move).
std::uint8_t AdvancedFlagByte(std::uint8_t current, int shrink, int ramAllocation, int dpmem);
// The number of BIOS flag bytes a write carries on the firmware version.
std::uint8_t BiosFlagCount(std::uint32_t firmwareVersion);
