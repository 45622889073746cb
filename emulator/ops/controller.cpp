// Controller information and settings commands.
#include "ops/ops.h"
#include "records/controller_info.h"

namespace rqdxemu {

namespace {

void getControllerInfo(CommandContext& ctx) { ctx.answer(controllerinfo::encode(ctx.controller())); }

constexpr OpEntry kControllerOps[] = {
    {0x28, "controller information", getControllerInfo},
};

}  // namespace

std::span<const OpEntry> controllerOps() { return kControllerOps; }

}  // namespace rqdxemu
