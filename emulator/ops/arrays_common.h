// What the array command families share: the array a command names and the
// membership of drives in arrays.
#pragma once

#include <algorithm>
#include <cstdint>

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

}  // namespace rqdxemu
