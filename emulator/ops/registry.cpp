// The central list of command families. A new family is one file under
// ops/ with its opcode table and one line here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ops/ops.h"

namespace rqdxemu {

namespace {

using Family = std::span<const OpEntry> (*)();

constexpr Family kFamilies[] = {
    arrayOps,
    arrayExpandOps,
    arrayHotFixOps,
    arrayProgressOps,
    batteryOps,
    cacheOps,
    channelInfoOps,
    channelOps,
    controllerOps,
    deviceOps,
    deviceControlOps,
    deviceOwnerOps,
    infoPageOps,
    logicalDriveOps,
    mirrorOps,
    driveInfoOps,
    driveListOps,
    enclosureOps,
    enclosureConfigOps,
    extendedOps,
    faultBusOps,
    flashOps,
    hostDriveOps,
    hotPlugOps,
    maintenanceOps,
    settingsWriteOps,
    hostDriveNumberOps,
    identityOps,
    serviceLogOps,
    settingsOps,
    statisticsOps,
};

std::vector<OpEntry> buildTable() {
    std::vector<OpEntry> table;
    for (Family family : kFamilies) {
        const auto entries = family();
        table.insert(table.end(), entries.begin(), entries.end());
    }
    std::sort(table.begin(), table.end(), [](const OpEntry& a, const OpEntry& b) { return a.opcode < b.opcode; });
    // Two handlers for one opcode is a mistake in the lists above; stop at
    // once instead of letting one of them win by accident.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (table[i].opcode == table[i - 1].opcode) {
            std::fprintf(stderr, "rqdxemu: opcode 0x%X registered twice (%s, %s)\n", table[i].opcode, table[i - 1].name,
                         table[i].name);
            std::abort();
        }
    return table;
}

const std::vector<OpEntry>& table() {
    static const std::vector<OpEntry> t = buildTable();
    return t;
}

}  // namespace

std::span<const OpEntry> allOps() { return table(); }

const OpEntry* findOp(std::uint32_t opcode) {
    const auto& t = table();
    auto it =
        std::lower_bound(t.begin(), t.end(), opcode, [](const OpEntry& e, std::uint32_t op) { return e.opcode < op; });
    return it != t.end() && it->opcode == opcode ? &*it : nullptr;
}

}  // namespace rqdxemu
