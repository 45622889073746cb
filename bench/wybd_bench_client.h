// What the daemon's benchmarks share: the process under the wrapped account
// databases with an emulated controller of its own, and the request they send.
#pragma once

#include "wire_messages.h"
#include "wrapped_accounts.h"

#include <cstdio>
#include <cstdlib>

// Runs the process again under the wrapped databases when it does not yet;
// false (with the reason on standard error) when they cannot be had.
inline bool benchAccounts(char** argv) {
    accounts::runWrapped(argv);
    if (!accounts::unavailableReason().empty()) {
        std::fprintf(stderr, "%s\n", accounts::unavailableReason().c_str());
        return false;
    }
    ::setenv("RQDX_DRIVER", (accounts::directory() + "/controller.json").c_str(), 1);
    return true;
}

// The controller's cache information: a small controller command that reads.
inline wire::Message cacheInformation(std::uint16_t session) {
    wire::Command command;
    command.opcode = 0x04;
    command.dataLength = 36;
    return wire::command32(session, command);
}
