// The controller command (ioctl 0x4A00): the record is checked as the
// driver would check it, then the command goes to its opcode's handler.
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <cerrno>
#include <cstdint>

#include "driver/requests.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

namespace cmd = rqdx::cmd;

constexpr std::uint16_t kServiceCommand = 9;
constexpr std::uint16_t kClassCommand = 5;

}  // namespace

// Runs before serveCommand has checked anything, so the trace also shows the fields of commands
// that are then refused.
void describeCommand(const void* arg, TraceEntry& t) {
    t.controller = le::get16(arg, cmd::kController);
    t.opcode = le::get32(arg, cmd::kOpcode);
    t.object = le::get32(arg, cmd::kObject);
    t.length = le::get16(arg, cmd::kDataLength);
}

// Gives fault matching the first data word. It runs ahead of serveCommand's own checks and so
// tests the pointer itself; a length of 3 or a null pointer yields no word.
std::optional<std::uint32_t> commandFirstWord(const void* arg) {
    const std::uint16_t length = le::get16(arg, cmd::kDataLength);
    const std::uint64_t pointer = le::get64(arg, cmd::kDataPointer);
    if (length < 4 || pointer == 0) return std::nullopt;
    return le::get32(reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(pointer)), 0);
}

// Completes the record when an injected fault takes the handler's place: info is zeroed and the
// data buffer is left as it was.
void answerCommandStatus(void* arg, std::uint16_t status) {
    le::put16(arg, cmd::kStatus, status);
    le::put32(arg, cmd::kInfo, 0);
}

// The return value is an errno for the ioctl. A command that the controller rejects still returns
// 0 and carries its failure in the record's status.
int serveCommand(Request& r) {
    void* rec = r.arg;
    Controller* controller = findController(r.world, le::get16(rec, cmd::kController));
    if (!controller) return ENXIO;
    if (le::get16(rec, cmd::kService) != kServiceCommand || le::get16(rec, cmd::kClass) != kClassCommand) return EINVAL;
    const std::uint16_t length = le::get16(rec, cmd::kDataLength);
    const std::uint64_t pointer = le::get64(rec, cmd::kDataPointer);
    if (length > 0 && pointer == 0) return EFAULT;

    Command command;
    command.controller = le::get16(rec, cmd::kController);
    command.reserved = le::get32(rec, cmd::kReserved0);
    command.opcode = le::get32(rec, cmd::kOpcode);
    command.object = le::get32(rec, cmd::kObject);
    // The record holds the caller's address as a 64-bit number. With length 0 the pointer is
    // ignored and data keeps its default.
    if (length > 0) command.data = {reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(pointer)), length};

    CommandContext context(r.world, *controller, command, r.now);
    if (const OpEntry* op = findOp(command.opcode))
        op->handler(context);
    else
        context.setStatus(kStatusUnknownOperation);
    // Only ever raised here, because serveRequest may have set it already for a completed
    // operation or a fault's countdown.
    if (context.dirty()) r.dirty = true;

    le::put16(rec, cmd::kStatus, context.status());
    le::put32(rec, cmd::kInfo, context.info());
    r.trace.status = context.status();
    return 0;
}

}  // namespace rqdxemu
