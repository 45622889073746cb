/*
 * Turns a channel's number or object into its index by a first-match scan.
 */
#include "model/locks.h"

namespace rqdxemu {

// Without strict locking a change is covered anyway; with it, a configuration lock or a lock on
// any drive is enough.
bool driveChangeCovered(const Controller& c) {
    return !c.locks.strict || c.locks.configuration || !c.locks.drives.empty();
}

int channelIndexByNumber(const Controller& c, std::uint32_t number) {
    for (std::size_t i = 0; i < c.channels.size(); ++i)
        if (c.channels[i].number == number) return static_cast<int>(i);
    return -1;
}

int channelIndexByObject(const Controller& c, std::uint32_t object) {
    for (std::size_t i = 0; i < c.channels.size(); ++i)
        if ((c.channels[i].address | 0xFFFFu) == object) return static_cast<int>(i);
    return -1;
}

}  // namespace rqdxemu
