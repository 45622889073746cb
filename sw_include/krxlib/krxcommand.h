// The one core every controller-command builder goes through: it fills the
// header and the command block on its stack and sends them once.
#pragma once

#include <cstdint>

#include <krxlib/krxrequest.h>
#include <krxlib/krxstatus.h>

struct krxCommand {
    std::uint32_t opcode = 0;
    std::uint32_t object = krxObjectController;
    void* data = nullptr;           // null with length 0 for commands without data
    std::uint16_t length = 0;
    bool dataBack = false;          // the command fills its data buffer
    std::uint32_t reserved0 = 0;    // the block's first word, where a builder takes it
    std::uint16_t commandClass = krxClassCommand;
    std::uint8_t service = krxServiceCommand;
};

krxStatus krxSendCommand(std::uint16_t controller, const krxCommand& command);
