#include "driver/faults.h"

namespace rqdxemu {

std::optional<Fault> takeFault(World& world, std::uint32_t ioctl, bool isCommand, std::uint32_t opcode, bool& dirty) {
    for (auto it = world.faults.begin(); it != world.faults.end(); ++it) {
        if (it->ioctl != ioctl) continue;
        if (it->matchOpcode && (!isCommand || it->opcode != opcode)) continue;
        Fault fault = *it;
        if (fault.once) {
            world.faults.erase(it);
            dirty = true;
        }
        return fault;
    }
    return std::nullopt;
}

}  // namespace rqdxemu
