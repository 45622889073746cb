// What the drive command families share: the array a command names, the
// membership of drives in arrays, the pool-access word, and the check that a
// drive change stands inside a maintenance lock that covers it.
#pragma once

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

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

// In strict mode a drive change needs a lock that covers it: the
// configuration lock, a drive lock for all drives, or one for a drive the
// change concerns (the command's object and the drives named in its data)
// or for a host drive on such a drive, since the console locks by host-drive
// number. Anything else is refused as the maintenance commands refuse.
inline bool lockCoversDrive(const Controller& c, std::uint32_t drive) {
    if (drive >= kObjectController) return false;
    if (driveChangeCovered(c, static_cast<std::int32_t>(drive))) return true;
    return std::any_of(c.hostDrives.begin(), c.hostDrives.end(),
                       [&](const HostDrive& h) { return h.drive == drive && driveChangeCovered(c, h.number); });
}

template <class Numbers>
bool driveChangeAllowedFor(CommandContext& ctx, const Numbers& named) {
    const Controller& c = ctx.controller();
    if (driveChangeCovered(c, kAllDrives) || lockCoversDrive(c, ctx.command().object)) return true;
    for (const auto n : named)
        if (lockCoversDrive(c, n)) return true;
    ctx.setStatus(kStatusIllegalOperation);
    return false;
}

inline bool driveChangeAllowed(CommandContext& ctx, std::initializer_list<std::uint32_t> named = {}) {
    return driveChangeAllowedFor(ctx, named);
}

// A pool-access word: 1 switches on, 0 off, anything else asks (callers
// preset -1 to ask). Only a switch is a drive change.
inline void poolAccessWord(CommandContext& ctx, bool& access) {
    const auto data = ctx.data();
    if (data.size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t word = le::get32(data.data(), 0);
    if (word == 0 || word == 1) {
        if (!driveChangeAllowed(ctx)) return;
        access = word == 1;
        ctx.markDirty();
        return;
    }
    le::put32(data.data(), 0, access ? 1 : 0);
}

}  // namespace rqdxemu
