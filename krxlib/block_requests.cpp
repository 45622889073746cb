// The requests outside the controller-command class: block reads and writes,
// the device pass-through and the host-drive renumbering.
#include <krxlib/krxblockrequests.h>
#include <krxlib/krxrequest.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <cstdint>
#include <cstring>

namespace {

namespace br = krxBlockRequest;

// These blocks put other things than a data length into the data-length
// field, so they go out as built, not through the command core.
krxStatus sendBlock(std::uint16_t controller, krxCommandBlock& block, std::uint8_t service, bool dataBack,
                    std::uint32_t* value = nullptr) {
    // Header and block are both stack objects that are joined by a pointer, so they are valid only
    // until this call returns.
    krxRequestHeader header;
    header.kind = krxKindCommand;
    header.service = service;
    header.dataBack = dataBack ? 1 : 0;
    // This is the size of the block in its wire form, not the size of the data the block points
    // to.
    header.length = krxBlockWireSize;
    header.data = &block;
    const krxStatus status = krxExecute(controller, &header);
    // Copied whatever the status is, so a caller that passes a pointer also gets the header's
    // value after a failure.
    if (value) *value = header.value;
    return status;
}

// Maps the request onto fields named for other uses: eight blocks from block 2048 on host drive 1
// give dataLength 1, opcode 2048 and object 8.
krxStatus blockRequest(std::uint8_t* request, std::uint16_t commandClass, bool dataBack) {
    krxCommandBlock block;
    block.commandClass = commandClass;
    block.dataLength = le::get16(request, br::kHostDrive);
    block.opcode = le::get32(request, br::kFirstBlock);
    block.object = le::get32(request, br::kBlockCount);
    // The block data sits in the request itself, from kData on, so the caller's buffer must extend
    // far enough for all the blocks counted above.
    block.data = request + br::kData;
    return sendBlock(le::get16(request, br::kController), block, krxServiceCommand, dataBack);
}

// The extra bytes of the block start at wire offset 24.
std::uint8_t* extraAt(krxCommandBlock& block, std::size_t wireOffset) {
    // Turns an offset in the wire block into an index in extra: wire offset 28 is extra[4]. An
    // offset below krxBlockWireExtra would point before the array.
    return block.extra + (wireOffset - krxBlockWireExtra);
}

// The block's pointer slots are 4 bytes wide, which holds a whole address where pointers are 32
// bits.
std::uint32_t pointerSlot(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

krxStatus krxReadBlocks(std::uint8_t* request) { return blockRequest(request, krxClassBlockRead, true); }
krxStatus krxWriteBlocks(std::uint8_t* request) { return blockRequest(request, krxClassBlockWrite, false); }

// Repacks a flat request into the extra bytes of a command block. Data and sense stay in the
// request and are passed by address, so the request must not move or be freed during the call.
krxStatus krxScsiPassThrough(std::uint8_t* request) {
    namespace pr = krxPassThroughRequest;
    namespace pb = krxPassThroughBlock;
    krxCommandBlock block;
    block.commandClass = krxClassBlockWrite;
    // The transfer direction travels in the opcode field, while the service and the data-back flag
    // stay the same for both directions. A direction of 0 sets the flag; other values leave the
    // field 0.
    block.opcode = le::get16(request, pr::kDirection) == 0 ? pb::kFlagDirectionZero : 0;
    le::put32(extraAt(block, pb::kData), 0, pointerSlot(request + pr::kData));
    le::put32(extraAt(block, pb::kDataLength), 0, le::get32(request, pr::kDataLength));
    le::put32(extraAt(block, pb::kCdbLength), 0, le::get8(request, pr::kCdbLength));
    // The whole fixed-size field is copied; the length stored just above says how many of its
    // bytes count.
    std::memcpy(extraAt(block, pb::kCdb), request + pr::kCdb, pr::kCdbSize);
    le::put8(extraAt(block, pb::kChannel), 0, le::get8(request, pr::kChannel));
    le::put8(extraAt(block, pb::kTarget), 0, le::get8(request, pr::kTarget));
    le::put8(extraAt(block, pb::kLun), 0, le::get8(request, pr::kLun));
    le::put32(extraAt(block, pb::kSenseLength), 0, pr::kSenseSize);
    le::put32(extraAt(block, pb::kSense), 0, pointerSlot(request + pr::kSense));
    std::uint32_t value = 0;
    const krxStatus status =
        sendBlock(le::get16(request, pr::kController), block, krxServicePassThrough, true, &value);
    // Stored even when the call failed, so the returned status must be looked at as well as this
    // field.
    le::put32(request, pr::kStatus, value);
    return status;
}

// The host drive number takes the place of the data length, and no data buffer is attached to the
// block.
krxStatus krxCmdClass6(std::uint16_t controller, std::uint32_t reserved, std::uint16_t hostDrive) {
    krxCommandBlock block;
    block.reserved0 = reserved;
    block.commandClass = krxClassRenumber;
    block.dataLength = hostDrive;
    return sendBlock(controller, block, krxServiceCommand, true);
}
