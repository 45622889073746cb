/*
 * Chooses the injected fault for a request by trying the world's faults in list order, so an
 * earlier match wins.
 */
#include "driver/faults.h"

namespace rqdxemu {

namespace {

bool matches(const Fault& f, const FaultRequest& r) {
    if (f.ioctl != r.ioctl) return false;
    if (f.matchOpcode && (!r.hasOpcode || f.opcode != r.opcode)) return false;
    // A missing first word compares unequal to every value, so commands with short data never
    // match.
    if (f.matchWord && (!r.isCommand || r.firstWord != f.word)) return false;
    return true;
}

}  // namespace

std::optional<Fault> takeFault(World& world, const FaultRequest& request, bool& dirty) {
    for (auto it = world.faults.begin(); it != world.faults.end(); ++it) {
        if (!matches(*it, request)) continue;
        if (it->skip > 0) {
            --it->skip;
            dirty = true;
            // A later fault may still fire for this same request.
            continue;
        }
        // Copied first, since erasing invalidates the iterator.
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
