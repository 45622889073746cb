// What the drive command families share: the array a command names, the
// membership of drives in arrays, the pool-access word, and the check that a
// drive change stands inside a maintenance lock.
#pragma once

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstdint>

#include "model/locks.h"
#include "ops/ops.h"

namespace rqdxemu {

// The array the command's object names; answers "no such object" when there is none.
inline ArrayDrive* commandArray(CommandContext& ctx) {
    const std::uint32_t object = ctx.command().object;
    ArrayDrive* a = object <= 0xFFFF ? findArrayDrive(ctx.controller(), static_cast<std::uint16_t>(object)) : nullptr;
    if (!a) ctx.setStatus(kStatusNoSuchObject);
    return a;
}

// The array the drive is a member or hot fix of, if any.
inline const ArrayDrive* memberOfArray(const Controller& c, std::uint16_t number) {
    for (const ArrayDrive& a : c.arrayDrives)
        if (std::count(a.members.begin(), a.members.end(), number) ||
            std::count(a.hotFixes.begin(), a.hotFixes.end(), number))
            return &a;
    return nullptr;
}

// In strict mode a drive change is refused, as the maintenance commands
// refuse, while no maintenance lock at all is held.
inline bool driveChangeAllowed(CommandContext& ctx) {
    if (driveChangeCovered(ctx.controller())) return true;
    ctx.setStatus(kStatusIllegalOperation);
    return false;
}

// A pool-access word: 1 switches on, 0 off, anything else asks (callers
// preset -1 to ask). A switch needs no maintenance lock.
inline void poolAccessWord(CommandContext& ctx, bool& access) {
    const auto data = ctx.data();
    if (data.size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t word = le::get32(data.data(), 0);
    if (word == 0 || word == 1) {
        access = word == 1;
        ctx.markDirty();
        return;
    }
    le::put32(data.data(), 0, access ? 1 : 0);
}

}  // namespace rqdxemu
