/*
 * Turns a krxCommand into a command block and a request header and hands them to krxExecute, the
 * path taken by the builders of command_forms.h.
 */
#include <krxlib/krxcommand.h>
#include <krxlib/krxtransport.h>

krxStatus krxSendCommand(std::uint16_t controller, const krxCommand& command) {
    krxCommandBlock block;
    block.reserved0 = command.reserved0;
    block.commandClass = command.commandClass;
    block.dataLength = command.length;
    block.opcode = command.opcode;
    block.object = command.object;
    // With no length the pointer is dropped, so a leftover one cannot go out.
    block.data = command.length != 0 ? command.data : nullptr;

    krxRequestHeader header;
    header.kind = krxKindCommand;
    header.service = command.service;
    header.dataBack = command.dataBack ? 1 : 0;
    header.length = krxBlockWireSize;
    header.data = &block;
    return krxExecute(controller, &header);
}
