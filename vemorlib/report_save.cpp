// The Save Information report as a whole, and its first parts: the host,
// the controller with its cache and modules, and the battery unit.
#include <vemorlib/bbuinfo.h>
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/controller_info.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "report_common.h"

namespace {

namespace ci = rqdx::controllerinfo;
namespace cr = rqdx::controllerrecord;
namespace ct = rqdx::cachetuning;
namespace area = ControllerInfoArea;

// The object model's class, to which the writer's own codes are added.
constexpr std::uint32_t kObjectModelClass = 0x04000000;

constexpr std::uint8_t kRamSdram = 5;
constexpr const char* kRamTypes[] = {"30-pin", "FPM", "FPM i.", "EDO", "BEDO", "SDRAM"};
constexpr std::uint8_t kRamCheckParity = 1;
constexpr std::uint8_t kRamCheckEcc = 2;
constexpr std::size_t kSdramRow = 16;

constexpr std::uint8_t kArchitectureX86 = 1;
// The degree sign of code page 437.
constexpr char kDegree = '\xF8';

// The first minor version with the ACPI and bus width fields.
constexpr std::uint8_t kLastMinorWithoutBusFields = 24;
constexpr std::uint32_t kPciSpeedFirmware = cr::kPciSpeedFirmware;

const std::uint8_t* InfoRecord(const CController& c) { return c.GetInfoArea() + area::kControllerInfo; }
const std::uint8_t* Record5F(const CController& c) { return c.GetInfoArea() + area::kControllerRecord; }

// "%ld" of a parameter word, which the controller keeps signed.
report::Value Signed(const std::uint8_t* set, std::size_t offset, std::int32_t divisor = 1) {
    return report::Format("%ld", static_cast<long>(static_cast<std::int32_t>(le::get32(set, offset)) / divisor));
}

bool SetFlag(const std::uint8_t* set, std::size_t offset) { return le::get8(set, offset) != 0; }

report::Value Features(const ControllerSummary& s) {
    std::string text;
    if (s.summaryByte0 != 0) text += "C ";
    if (s.summaryByte1 != 0 || (s.typeCode & 0x01) != 0) text += "0 ";
    if (s.summaryByte2 != 0) text += "1 ";
    if ((s.typeCode & 0x10) != 0) text += "4 ";
    if ((s.typeCode & 0x20) != 0) text += "5 ";
    if ((s.typeCode & 0x02) != 0) text += "10 ";
    return report::Format("%s", text.c_str());
}

report::Value RamType(const std::uint8_t* record) {
    const std::uint8_t type = le::get8(record, cr::kRamType);
    const char* name = type < std::size(kRamTypes) ? kRamTypes[type] : "???";
    const std::uint8_t check = le::get8(record, cr::kRamCheck);
    const char* suffix = check == kRamCheckParity ? ", Parity" : check == kRamCheckEcc ? ", ECC" : "";
    return report::Format("%s%s", name, suffix);
}

const char* PciSpeed(std::uint8_t code) { return code == 0 ? "33 MHz" : code == 1 ? "66 MHz" : "unknown"; }
const char* Width64(std::uint8_t flag, const char* otherwise) { return flag != 0 ? "64 Bit" : otherwise; }

void WriteSdramParameters(CReportText& report, const std::uint8_t* record) {
    report.WriteKeyValue("SDRAM Parameters (hex.):", "");
    report.Indent();
    for (std::size_t row = 0; row < cr::kSdramParametersSize; row += kSdramRow) {
        std::string line = report::Format("%02X:", static_cast<unsigned>(row)).text;
        for (std::size_t i = 0; i < kSdramRow; ++i)
            line += report::Format(" %02X", le::get8(record, cr::kSdramParameters + row + i)).text;
        report.WriteLine(line.c_str());
    }
    report.Unindent();
}

void WriteModules(CReportText& report, const std::uint8_t* info) {
    if (le::get32(info, ci::kDuplexingModule) != 0) report.WriteLine("Duplexing Module installed");
    if (le::get32(info, ci::kThreeChannelModule) != 0) report.WriteLine("3-Channel-Module installed");
    if (le::get32(info, ci::kCacheExpansion) != 0) report.WriteLine("Cache RAM Expansion installed");
    if (le::get8(info, ci::kXorEngine) != 0) report.WriteLine("XOR Engine installed");
    if (le::get8(info, ci::kEccParity) != 0) report.WriteLine("ECC/Parity support");
}

// The C library's 24-character date text ("Mon Mar  2 14:05:09 2026"), in
// the local time zone, with the English names whatever the locale; a year
// of more than four digits only makes the text longer, never a buffer.
std::string LocalDateText(std::time_t now) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    if (!localtime_r(&now, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11)
        return "";
    return report::Format("%s %s%3d %.2d:%.2d:%.2d %lld", kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec, 1900LL + local.tm_year)
        .text;
}

}  // namespace

bool CController::SaveInformation(const char* fileName, const char* title, int (*callback)(char* line)) {
    CReportText report(callback);
    if (const int code = report.Create(fileName, true); code != 0)
        return Fail(kObjectModelClass + static_cast<std::uint32_t>(code));
    ReportHost(report, title);
    ReportControllerInfo(report);
    ReportBattery(report);
    ReportIoProcessor(report);
    ReportDevices(report);
    ReportLogDrives(report);
    ReportHostDrives(report);
    // Only the message log's outcome is left in the error word.
    SetError(0);
    const bool logRead = ReportServiceMessages(report);
    const std::uint32_t logStatus = logRead ? 0 : GetError();
    // A report the file did not take in whole must never pass for complete.
    if (const int code = report.Close(); code != 0) return Fail(kObjectModelClass + static_cast<std::uint32_t>(code));
    SetError(logStatus);
    return true;
}

void CController::ReportHost(CReportText& report, const char* title) {
    report.WriteHeading(title ? title : "", 2, true);
    report.WriteEmptyLines(1);

    report.WriteLine(report::Format("Date/Time:        %s", LocalDateText(report::Now()).c_str()).c_str());

    char osName[HostInfoLayout::kOsNameSize + 1];
    host_.GetOsName(osName);
    report.WriteLine(report::Format("Operating system: %s, Version: %d.%d, Rev. %d", osName, host_.GetOsMajor(),
                                    host_.GetOsMinor(), host_.GetOsRevision())
                         .c_str());
    report.WriteLine(
        report::Format("Driver version:   %d.%02d", summary_.driverVersion >> 8, summary_.driverVersion & 0xFF)
            .c_str());
    if (host_.HasProcessors()) {
        const std::uint8_t* cpu = host_.GetProcessor(0);
        if (cpu[HostInfoLayout::kArchitecture] == kArchitectureX86) {
            const int family = cpu[HostInfoLayout::kFamily];
            const int model = cpu[HostInfoLayout::kModel];
            const int stepping = cpu[HostInfoLayout::kStepping];
            report.WriteLine(
                model == 0 && stepping == 0
                    ? report::Format("Processor:        x86 Family %d", family).c_str()
                    : report::Format("Processor:        x86 Family %d Model %d Stepping %d", family, model, stepping)
                          .c_str());
        }
    }
    if (host_.GetMemoryKb() != 0)
        report.WriteLine(
            report::Format("Physical memory:  %lu KB", static_cast<unsigned long>(host_.GetMemoryKb())).c_str());
}

void CController::ReportControllerInfo(CReportText& report) {
    const std::uint8_t* info = InfoRecord(*this);
    const std::uint8_t* record = Record5F(*this);
    report.WriteEmptyLines(2);
    report.WriteHeading("Controller Information", 2, true);
    report.WriteEmptyLines(1);

    report.WriteColumns("Type:", summary_.typeName, "Slot/Address:",
                        report::Format("%d/%d", summary_.pciLocation >> 8, (summary_.pciLocation >> 3) & 0x1F).c_str());
    report.WriteColumns(
        "Firmware version:", summary_.firmwareText,
        "Serial no.:", report::Format("%08lX", static_cast<unsigned long>(le::get32(info, ci::kSerialNumber))).c_str());
    report.WriteColumns("Features:", Features(summary_).c_str(),
                        "Channel count:", report::Format("%d", summary_.channelCount).c_str());
    const std::uint8_t* cache = GetInfoArea() + area::kCacheInfo;
    report.WriteColumns("Cache:", report::OffOn((le::get32(cache, rqdx::cacheinfo::kCacheSwitch) & 1) != 0),
                        "Delayed Write:", report::OffOn((le::get32(cache, rqdx::cacheinfo::kDelayedWrite) & 1) != 0));
    const int hardwareLevel = le::get8(info, ci::kHardwareLevelValid) != 0 ? le::get8(info, ci::kHardwareLevel) : 0;
    report.WriteColumns(
        "Hardware level:", report::Format("%d", hardwareLevel).c_str(), "Cache RAM:",
        report::Format("%lu MB, %d bank(s)", static_cast<unsigned long>(le::get32(info, ci::kCacheSize) >> 20),
                       le::get8(info, ci::kCacheBanks))
            .c_str());
    const std::uint8_t speed = le::get8(record, cr::kRamSpeed);
    report.WriteColumns("RAM Type:", RamType(record).c_str(),
                        "RAM Speed:", speed != 0 ? report::Format("%d ns", speed).c_str() : "unknown");
    if (le::get8(record, cr::kRamType) == kRamSdram) WriteSdramParameters(report, record);
    const std::uint32_t extension = le::get32(record, cr::kExtensionFlashKb);
    report.WriteColumns(
        "Base Flash Size:",
        report::Format("%lu KB", static_cast<unsigned long>(le::get32(record, cr::kBaseFlashKb))).c_str(),
        "Ext. Flash Size:",
        extension != 0 ? report::Format("%lu KB", static_cast<unsigned long>(extension)).c_str() : "Not present");
    report.WriteColumns("Processor:", report::IoProcessorName(le::get32(info, ci::kBoardCode)), "ID(hex):",
                        report::Format("%08lx %08lx", static_cast<unsigned long>(le::get32(record, cr::kProcessorId)),
                                       static_cast<unsigned long>(le::get32(record, cr::kProcessorId + 4)))
                            .c_str());
    if (GetFirmwareMinor() > kLastMinorWithoutBusFields) {
        report.WriteColumns("ACPI Interface:", le::get8(record, cr::kAcpi) != 0 ? "Supported" : "Not supported",
                            "Memory bus width:", Width64(le::get8(record, cr::kMemoryBus64), "--"));
        report.WriteColumns("Prim. PCI width:", Width64(le::get8(record, cr::kPrimaryPci64), "32 Bit"),
                            "Sec. PCI width:", Width64(le::get8(record, cr::kSecondaryPci64), "32 Bit"));
    }
    if (report::FirmwareVersion24(*this) >= kPciSpeedFirmware)
        report.WriteColumns("Prim. PCI speed:", PciSpeed(le::get8(record, cr::kPrimaryPciSpeed)),
                            "Sec. PCI speed:", PciSpeed(le::get8(record, cr::kSecondaryPciSpeed)));

    ReportAdvancedCache(report);
    WriteModules(report, info);
    std::string bbu = IsBbuSupported() ? "Supported" : "Not supported";
    if (IsBbuSupported()) bbu += HasBbu() ? ", Available" : ", Not available";
    report.WriteKeyValue("BBU:", bbu.c_str());
}

void CController::ReportAdvancedCache(CReportText& report) {
    const std::uint8_t* set = GetAdvCacheSet();
    constexpr std::int32_t kMicro = 1000000;
    report.WriteColumns("DO_EVENT_HIT:", report::OffOn(SetFlag(set, ct::kEventHit)),
                        "READ_AHEAD:", report::OffOn(SetFlag(set, ct::kReadAhead)));
    report.WriteColumns("ADD_FLUSH_PROCS:", report::OffOn(SetFlag(set, ct::kAddFlushProcs)),
                        "USE_XOR_ENGINE:", report::OffOn(SetFlag(set, ct::kUseXorEngine)));
    report.WriteColumns("NUM_SETS:", Signed(set, ct::kNumSets).c_str(),
                        "BLOCK_SIZE:", Signed(set, ct::kBlockSize).c_str());
    report.WriteColumns("PARITY_FRACTION:", Signed(set, ct::kParityFraction).c_str(),
                        "MAX_RD_AHD_PROCS:", Signed(set, ct::kMaxReadAheadProcs).c_str());
    report.WriteColumns("MIN_RD_AHD_DEPTH:", Signed(set, ct::kMinReadAheadDepth).c_str(),
                        "MAX_RD_AHD_DEPTH:", Signed(set, ct::kMaxReadAheadDepth).c_str());
    report.WriteColumns("RD_AHD_FTR:", Signed(set, ct::kReadAheadFactor).c_str(),
                        "MAX_NUM_BLOCKS:", Signed(set, ct::kMaxBlocks).c_str());
    report.WriteColumns("FLUSH_START_RATE:", Signed(set, ct::kFlushStartRate).c_str(),
                        "MAX_TIME_F_STOP:", Signed(set, ct::kMaxTimeStopped, kMicro).c_str());
    report.WriteColumns("MAX_AGE_DIRTY_BUF:", Signed(set, ct::kMaxAgeDirty, kMicro).c_str(),
                        "FSTRAT1_THRESHOLD:", Signed(set, ct::kStrategy1Threshold).c_str());
    report.WriteColumns("FSTRAT2_TX_LENGTH:", Signed(set, ct::kStrategy2Length).c_str(),
                        "FSTRAT2_DCNT:", Signed(set, ct::kStrategy2Count).c_str());
    report.WriteKeyValue("MIN_PERCENT_DIRTY:", Signed(set, ct::kMinPercentDirty).c_str());
}

void CController::ReportBattery(CReportText& report) {
    if (!HasBbu()) return;
    CBbuInfo bbu(this);
    if (!bbu.Refresh()) return;
    report.WriteEmptyLines(2);
    report.WriteHeading("BBU Information", 1, false);
    report.WriteEmptyLines(1);
    report.WriteColumns("Charge level:", report::Format("%d mAh", bbu.GetChargeLevel()).c_str(),
                        "Capacity:", report::Format("%d mAh", bbu.GetCapacity()).c_str());
    const int millivolts = bbu.GetVoltage();
    const int celsius = bbu.GetTemperature();
    report.WriteColumns(
        "Voltage:",
        report::Format("%s%d.%03d V", millivolts < 0 ? "-" : "", std::abs(millivolts) / 1000,
                       std::abs(millivolts) % 1000)
            .c_str(),
        "Temperature:", report::Format("%d %cC / %d %cF", celsius, kDegree, celsius * 9 / 5 + 32, kDegree).c_str());
    const std::string status = bbu.GetStatusText();
    const std::string fault = bbu.GetFaultStatusText();
    report.WriteColumns("Status:", status.c_str(), "Fault Status:", fault.c_str());
    report.WriteKeyValue(
        "BBU Id:", report::Format("%02X %02X %02X %04X %08lX", bbu.GetIdByte(1), bbu.GetIdByte(2), bbu.GetIdByte(3),
                                  bbu.GetIdWord(), static_cast<unsigned long>(bbu.GetIdSerial()))
                       .c_str());
    const std::uint64_t first = bbu.GetDeviceId(1);
    const std::uint64_t second = bbu.GetDeviceId(2);
    report.WriteKeyValue("Devices:", report::Format("%08lX%08lX, %08lX%08lX", static_cast<unsigned long>(first >> 32),
                                                    static_cast<unsigned long>(first & 0xFFFFFFFF),
                                                    static_cast<unsigned long>(second >> 32),
                                                    static_cast<unsigned long>(second & 0xFFFFFFFF))
                                         .c_str());
    report.WriteEmptyLines(1);
}
