// The host drive section of the Save Information report: every host drive
// with its geometry, cluster state and partition table.
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/host_drive_list.h>

#include <cstring>
#include <string>

#include "report_common.h"

namespace {

namespace hl = rqdx::hostdrivelist;
namespace pl = PartitionLayout;

// Writes one block per host drive: size and geometry, cluster state, two cache settings if the
// firmware has them, and last the partition table. Everything comes from the CHostDrive passed in,
// which stays unchanged. The partition part ends either in a single reason why there is no table
// or in one group of lines per entry.
constexpr std::uint64_t kSectorsPerMb = 2048;
// An inclusive limit: minor 29 leaves the tracking and write-through line out, 30 prints it,
// provided the controller also has feature bits.
constexpr std::uint8_t kLastMinorWithoutTracking = 29;

const char* ClusterTypeText(std::uint32_t type) {
    switch (type) {
        case hl::kClusterNone: return "default";
        case hl::kClusterDrive: return "cluster";
        case hl::kClusterPrivate: return "private";
        default: return "unknown";
    }
}

}  // namespace

void CController::ReportHostDrives(CReportText& report) {
    report.WriteEmptyLines(2);
    report.WriteHeading("Host Drive Information", 2, true);
    for (int i = 0; i < hostDrives_.Count(); ++i) ReportHostDrive(report, hostDrives_[i], true);
}

void CController::ReportHostDrive(CReportText& report, const CHostDrive& drive, bool withHeading) {
    const std::uint8_t* entry = drive.GetEntry();
    // The number shown is the one in the drive's entry, not its index in the list, and the two
    // need not agree.
    const int number = le::get8(entry, hl::wide::kNumber);
    if (withHeading) {
        report.WriteEmptyLines(1);
        report.WriteHeading(report::Format("Host Drive %d", number).c_str(), 1, false);
    }
    report.WriteColumns("Drive Number:", report::Format("%d", number).c_str(), "Part of Log. Dr.",
                        report::Format("%d", le::get8(entry, hl::wide::kDrive)).c_str());
    const std::uint64_t sectors = drive.GetSectors();
    // The sector count stays 64 bits wide up to the text, so large drives do not wrap. The
    // division rounds down: 4095 sectors show as 1 MB.
    report.WriteColumns("Name:", report::Field(entry, hl::wide::kName, hl::kNameSize).c_str(),
                        "Capacity:", (std::string(report::Decimal(sectors / kSectorsPerMb).text) + " MB").c_str());
    report.WriteColumns("Cap.(Blocks):", report::Decimal(sectors).c_str(),
                        "Start Sector:", report::Decimal(drive.GetStart()).c_str());
    const HostDriveGeometry& geometry = drive.GetGeometry();
    report.WriteColumns("Heads:", report::Format("%d", geometry.heads).c_str(),
                        "Sectors:", report::Format("%d", geometry.sectorsPerTrack).c_str());
    const HostDriveCluster& cluster = drive.GetCluster();
    report.WriteColumns("Cluster Type:", ClusterTypeText(cluster.clusterType),
                        "Location: ", report::Format("0x%lX", static_cast<unsigned long>(cluster.clusterWord)).c_str());
    if (HasFeatureBits() && GetFirmwareMinor() > kLastMinorWithoutTracking) {
        const std::uint8_t attributes = drive.GetAttributes();
        // Both bits mean that something is off, but the columns ask opposite questions. Tracking
        // is "On" while its bit is clear, and write through is "On" once the write-back bit is
        // set, so attributes of 0 print "On" and "Off".
        report.WriteColumns("Trans. Tracking", report::OffOn((attributes & hl::kTransactionTrackingOff) == 0),
                            "Write Through", report::OffOn((attributes & hl::kWriteBackCacheOff) != 0));
    }
    report.WriteEmptyLines(1);
    ReportPartitionTable(report, drive);
}

// The reasons for having no table are tried in order and the first that applies is shown: a
// nonzero cluster word, a failed read, then a missing signature. The signature is therefore tested
// only when the read is not marked as failed.
void CController::ReportPartitionTable(CReportText& report, const CHostDrive& drive) {
    const PartitionRecord& mbr = drive.GetPartitionRecord();
    report.Indent();
    report.WriteHeading("Partition Table", 1, false);
    // A table that cannot be shown is a heading whose underline ends the table.
    const char* missing = drive.GetCluster().clusterWord != 0               ? "N/A"
                          : mbr.partitionStatus == kPartitionReadFailed     ? "Not available"
                          : !mbr.HasSignature()                             ? "Invalid partition table !"
                                                                            : nullptr;
    if (missing != nullptr) {
        report.WriteHeading(missing, 1, false);
    } else {
        for (std::size_t i = 0; i < pl::kEntries; ++i) {
            const std::string number = report::Format("%zu", i).text;
            // Type 0 marks an unused entry. It still gets a line, so the numbers shown stay those
            // of the table's slots.
            if (mbr.Type(i) == 0) {
                report.WriteColumns("Partition:", number.c_str(), "No Partition entry", "");
                continue;
            }
            const PartitionDescriptor& p = mbr.partitions[i];
            // The length is bounded because a type name that fills its array has no terminator.
            std::string type(p.typeName, strnlen(p.typeName, PartitionDescriptor::kTypeNameSize));
            // The flag is taken from the raw table bytes, at the entry's start plus the flag's
            // offset; any nonzero value counts as active.
            if (mbr.table[i * pl::kEntrySize + pl::kBootFlag] != 0) type += ", active";
            report.WriteColumns("Partition:", number.c_str(), "Type:", type.c_str());
            report.WriteColumns("Start cyl.:", report::Format("%d", p.startCylinder).c_str(),
                                "End cyl.:", report::Format("%d", p.endCylinder).c_str());
            report.WriteColumns("Capacity:", report::Format("%lu MB", static_cast<unsigned long>(p.sizeMb)).c_str(),
                                "Space used:", report::Format("%d %%", p.percent).c_str());
        }
        report.WriteRule();
    }
    // Shared by both branches, so the indent is taken back whether or not a table was shown.
    report.Unindent();
}
