// What the controller tells of itself beyond its information record: the
// summary of its RAID levels (0x15), its controller record (0x5F), its
// edition source record (0x84) and its cluster information (0x10010006).
#include <rqdx/le_bytes.h>
#include <rqdx/records/cluster_info.h>

#include "ops/ops.h"
#include "records/controller_record.h"
#include "records/controller_summary.h"
#include "records/edition_source.h"

namespace rqdxemu {

namespace {

namespace cr = rqdx::controllerrecord;
namespace es = rqdx::editionsource;
namespace cl = rqdx::clusterinfo;

// Cluster drives came with firmware minor version 30.
constexpr std::uint8_t kClusterMinor = 30;

void getSummary(CommandContext& ctx) {
    if (ctx.command().object != kObjectController) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(summary::encode(ctx.controller()));
}

void getControllerRecord(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < cr::kSize || le::get16(data.data(), cr::kLength) != cr::kSize)
        return ctx.setStatus(kStatusInvalidRequest);
    ctx.answer(controllerrecord::encode(ctx.controller()));
}

void getEditionSource(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < es::kSize || le::get32(data.data(), es::kRequest) != es::kRequestValue)
        return ctx.setStatus(kStatusInvalidRequest);
    ctx.answer(editionsource::encode(ctx.controller(), le::get32(data.data(), es::kWanted)));
}

void getClusterInfo(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < cl::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    std::uint8_t record[cl::kSize] = {};
    const std::uint32_t object = ctx.command().object;
    if (object == cl::kWholeController) {
        const bool capable =
            c.capabilities.cluster && !c.capabilities.standalone && firmwareMinor(c) >= kClusterMinor;
        le::put8(record, cl::kFlags, capable ? cl::kClusterCapable : 0);
    } else {
        const HostDrive* h = nullptr;
        for (const HostDrive& d : c.hostDrives)
            if (d.number == object) h = &d;
        if (!h) return ctx.setStatus(kStatusNoSuchObject);
        // A cluster drive is used by the other nodes too; its configuration
        // access may lie with one of them.
        const std::uint8_t access = h->configuredElsewhere ? 0 : cl::kThisNodeAccess;
        const bool shared = h->clusterOwned && !h->onlyThisNode;
        le::put8(record, cl::kFlags, static_cast<std::uint8_t>(access | (shared ? cl::kOtherNodesAccess : 0)));
        le::put32(record, cl::kWord, h->clusterOwned ? 1 : 0);
    }
    ctx.answer(record);
}

constexpr OpEntry kIdentityOps[] = {
    {0x15, "controller summary", getSummary},
    {0x5F, "controller record", getControllerRecord},
    {0x84, "edition source record", getEditionSource},
    {0x10010006, "cluster information", getClusterInfo},
};

}  // namespace

std::span<const OpEntry> identityOps() { return kIdentityOps; }

}  // namespace rqdxemu
