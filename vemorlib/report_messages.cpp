// The last part of the Save Information report: the controller's service
// message log, read block by block with its continuation handle.
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/service_log.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "report_common.h"

namespace {

namespace sl = rqdx::servicelog;

// However the controller chains its blocks, the walk ends after this many.
constexpr int kMaxBlocks = 1024;

// Writes the entries of one answered block; every entry must lie inside the
// block and be long enough to hold its two texts, else the walk stops there.
void WriteEntries(CReportText& report, const std::uint8_t* block) {
    const std::uint32_t count = le::get32(block, sl::kCount);
    std::size_t at = sl::kEntries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + sl::kEntryDetail > sl::kBlockSize) return;
        const std::uint8_t* entry = block + at;
        const std::uint32_t length = le::get32(entry, sl::kEntryLength);
        const std::size_t detail = sl::detailOffset(le::get16(entry, sl::kEntryKind));
        if (length <= detail || length > sl::kBlockSize - at) return;
        // Each entry is one line, however long its texts are.
        std::string line = report::LongField(entry, sl::kEntryText, detail - sl::kEntryText);
        line += ": ";
        line += report::LongField(entry, detail, length - detail);
        report.WriteLine(line.c_str());
        at += length;
    }
}

}  // namespace

bool CController::ReportServiceMessages(CReportText& report) {
    report.WriteEmptyLines(2);
    report.WriteHeading("Screen service messages / Async. events", 2, true);
    std::array<std::uint8_t, sl::kBlockSize> block{};
    std::uint32_t handle = 0;
    std::vector<std::uint32_t> asked;
    for (int n = 0; n < kMaxBlocks; ++n) {
        asked.push_back(handle);
        block.fill(0);
        le::put32(block.data(), sl::kRequestKind, sl::kRequestKindValue);
        le::put32(block.data(), sl::kHeadSize, sl::kEntries);
        le::put32(block.data(), sl::kRoom, sl::kRoomValue);
        le::put32(block.data(), sl::kHandle, handle);
        le::put16(block.data(), sl::kSelect, sl::kSelectAll);
        if (!Keep(krxCmd_0x7F(Address(), block.data(), static_cast<std::uint16_t>(block.size())))) return false;
        WriteEntries(report, block.data());
        const std::uint32_t next = le::get32(block.data(), sl::kHandle);
        // A handle asked for before would walk the same blocks forever.
        if (le::get8(block.data(), sl::kMoreData) == 0 || std::find(asked.begin(), asked.end(), next) != asked.end())
            return true;
        handle = next;
    }
    return true;
}
