// The controller's flash: open (0x44), reads of the firmware area (0x40)
// and of a component of its image (0x42), writes by bank (0x41) or through
// the open handle (0x46: the old protocol's image before its commit, or the
// separate BIOS area), commit (0x47), close (0x48), erase of a bank (0x4C),
// the BIOS area's final check (0x4D) and the status of the last write
// (0x4F). Every write is checked against its byte sum. The image in the
// firmware area becomes the controller's firmware when the flash is closed
// after a finished update.
#include <rqdx/le_bytes.h>
#include <rqdx/records/flash_transfer.h>

#include "ops/ops.h"
#include "records/flash_image.h"

namespace rqdxemu {

namespace {

namespace ft = rqdx::flashtransfer;
namespace fl = rqdx::flashhandle;
namespace fi = flashimage;

constexpr std::uint32_t kFirstNewProtocol = 0x130001;

bool oldProtocol(const Controller& c) { return (c.firmware.version & 0xFFFFFF) < kFirstNewProtocol; }

std::uint32_t byteSum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return sum;
}

// The transfer record's own words must fit the buffer it came in and carry
// the controller's log word; returns the data length, or -1.
long transferLength(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ft::kPrefix) return -1;
    const std::uint32_t length = le::get32(data.data(), ft::kDataLength);
    if (length > ft::kMaxData || data.size() < ft::kData + length) return -1;
    if (le::get32(data.data(), ft::kLogWord) != ctx.controller().logWord) return -1;
    return static_cast<long>(length);
}

// The bank an absolute address of the firmware or the second area lies in.
bool bankOf(const Controller& c, std::uint32_t address, std::uint8_t* bank, std::uint32_t* offset) {
    const Flash& f = c.flash;
    if (address >= f.firmwareBase && address - f.firmwareBase < fi::bankSize(c, fi::kFirmwareBank)) {
        *bank = fi::kFirmwareBank;
        *offset = address - f.firmwareBase;
        return true;
    }
    if (f.extensionKb && address >= f.secondBase && address - f.secondBase < fi::bankSize(c, fi::kSecondBank)) {
        *bank = fi::kSecondBank;
        *offset = address - f.secondBase;
        return true;
    }
    return false;
}

void answerRead(CommandContext& ctx, std::uint8_t bank, std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes;
    if (!fi::read(ctx.controller(), bank, address, length, &bytes)) return ctx.setStatus(kStatusNoSuchObject);
    std::uint8_t* p = ctx.data().data();
    std::copy(bytes.begin(), bytes.end(), p + ft::kData);
    le::put32(p, ft::kByteSum, byteSum(bytes.data(), bytes.size()));
}

void readArea(CommandContext& ctx) {
    const long length = transferLength(ctx);
    if (length < 0) return ctx.setStatus(kStatusInvalidRequest);
    std::uint8_t bank = 0;
    std::uint32_t offset = 0;
    if (!bankOf(ctx.controller(), le::get32(ctx.data().data(), ft::kAddress), &bank, &offset))
        return ctx.setStatus(kStatusNoSuchObject);
    answerRead(ctx, bank, offset, static_cast<std::uint32_t>(length));
}

void readComponent(CommandContext& ctx) {
    const long length = transferLength(ctx);
    if (length < 0) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t type = le::get32(ctx.data().data(), ft::kComponent);
    const auto start = type <= 0xFF ? fi::findComponent(ctx.controller(), static_cast<std::uint8_t>(type))
                                    : std::nullopt;
    if (!start) return ctx.setStatus(kStatusNoSuchObject);
    const std::uint64_t at = std::uint64_t{*start} + le::get32(ctx.data().data(), ft::kAddress);
    if (at > 0xFFFFFFFF) return ctx.setStatus(kStatusNoSuchObject);
    answerRead(ctx, fi::kFirmwareBank, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length));
}

bool holdsHandle(const Controller& c, std::uint32_t handle) { return c.flash.open && c.flash.handle == handle; }

// One write of a flash session: its byte sum must hold and the cells must
// take it; a write the state marks as failing fails once.
void programChecked(CommandContext& ctx, std::uint8_t bank, std::uint32_t address, std::uint32_t length) {
    Controller& c = ctx.controller();
    const std::uint8_t* p = ctx.data().data();
    ++c.flash.writes;
    ctx.markDirty();
    std::uint16_t status = kStatusSuccess;
    if (c.flash.failWrite != 0 && c.flash.writes == c.flash.failWrite) {
        c.flash.failWrite = 0;
        status = rqdx::flash::kStatusWriteError;
    } else if (le::get32(p, ft::kByteSum) != byteSum(p + ft::kData, length)) {
        status = rqdx::flash::kStatusWriteError;
    } else if (!fi::program(c, bank, address, p + ft::kData, length)) {
        status = rqdx::flash::kStatusFull;
    }
    c.flash.lastStatus = status;
    ctx.setStatus(status);
}

void writeBank(CommandContext& ctx) {
    const long length = transferLength(ctx);
    Controller& c = ctx.controller();
    if (length < 0 || oldProtocol(c)) return ctx.setStatus(kStatusInvalidRequest);
    if (!c.flash.open) return ctx.setStatus(kStatusNoSuchObject);
    const std::uint8_t* p = ctx.data().data();
    std::uint8_t bank = 0;
    std::uint32_t offset = 0;
    if (!bankOf(c, le::get32(p, ft::kAddress), &bank, &offset) || bank != le::get32(p, ft::kTarget))
        return ctx.setStatus(kStatusInvalidRequest);
    programChecked(ctx, bank, offset, static_cast<std::uint32_t>(length));
}

void writeHandle(CommandContext& ctx) {
    const long length = transferLength(ctx);
    Controller& c = ctx.controller();
    if (length < 0) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint8_t* p = ctx.data().data();
    if (!holdsHandle(c, le::get32(p, ft::kTarget))) return ctx.setStatus(kStatusNoSuchObject);
    std::uint8_t bank = fi::kStaged;
    if (!oldProtocol(c)) {
        if (!c.flash.separateBios) return ctx.setStatus(kStatusInvalidRequest);
        bank = fi::kBiosBank;
    }
    programChecked(ctx, bank, le::get32(p, ft::kAddress), static_cast<std::uint32_t>(length));
}

bool handleRequest(CommandContext& ctx, std::uint32_t* handle) {
    const auto data = ctx.data();
    if (data.size() < fl::kSize || le::get32(data.data(), fl::kLogWord) != ctx.controller().logWord) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    *handle = le::get32(data.data(), fl::kHandle);
    return true;
}

void open(CommandContext& ctx) {
    if (ctx.data().size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    // Another session holds the flash; only the take-over word breaks in.
    if (c.flash.open && le::get32(ctx.data().data(), 0) != rqdx::flash::kTakeOver)
        return ctx.setStatus(rqdx::flash::kStatusBusy);
    fi::erase(c, fi::kStaged);
    c.flash.open = true;
    c.flash.handle = c.flash.nextHandle++;
    c.flash.writes = 0;
    c.flash.lastStatus = kStatusSuccess;
    le::put32(ctx.data().data(), 0, c.flash.handle);
    ctx.markDirty();
}

void commit(CommandContext& ctx) {
    std::uint32_t handle = 0;
    if (!handleRequest(ctx, &handle)) return;
    Controller& c = ctx.controller();
    if (!holdsHandle(c, handle)) return ctx.setStatus(kStatusNoSuchObject);
    if (!oldProtocol(c)) return;
    std::vector<FlashExtent> staged;
    for (const FlashExtent& e : c.flash.contents)
        if (e.bank == fi::kStaged) staged.push_back(e);
    // A commit without an image staged is the configuration store's.
    if (staged.empty()) return;
    fi::erase(c, fi::kFirmwareBank);
    fi::erase(c, fi::kStaged);
    for (FlashExtent& e : staged) {
        e.bank = fi::kFirmwareBank;
        c.flash.contents.push_back(std::move(e));
    }
    ctx.markDirty();
}

// A firmware area whose header says the update finished holds the
// controller's firmware from now on.
void takeNewFirmware(Controller& c) {
    if (c.flash.factoryImage) return;
    std::vector<std::uint8_t> header;
    if (!fi::read(c, fi::kFirmwareBank, 0, fi::kHeaderSize, &header)) return;
    const std::uint32_t version = le::get32(header.data(), fi::kVersion);
    if (version == 0xFFFFFFFF || (le::get16(header.data(), fi::kFlags) & fi::kFlagUpdating)) return;
    c.firmware.version = version;
    c.firmware.level = static_cast<std::uint16_t>(version >> 16);
    for (FlashArea& a : c.flash.areas) a.imageVersion = version;
}

void close(CommandContext& ctx) {
    std::uint32_t handle = 0;
    if (!handleRequest(ctx, &handle)) return;
    Controller& c = ctx.controller();
    if (!holdsHandle(c, handle)) return ctx.setStatus(kStatusNoSuchObject);
    fi::erase(c, fi::kStaged);
    c.flash.open = false;
    takeNewFirmware(c);
    ctx.markDirty();
}

void eraseBank(CommandContext& ctx) {
    std::uint32_t bank = 0;
    if (!handleRequest(ctx, &bank)) return;
    Controller& c = ctx.controller();
    if (!c.flash.open) return ctx.setStatus(kStatusNoSuchObject);
    if ((bank != fi::kFirmwareBank && bank != fi::kSecondBank) || fi::bankSize(c, static_cast<std::uint8_t>(bank)) == 0)
        return ctx.setStatus(kStatusNoSuchObject);
    fi::erase(c, static_cast<std::uint8_t>(bank));
    ctx.markDirty();
}

void checkBios(CommandContext& ctx) {
    const auto data = ctx.data();
    Controller& c = ctx.controller();
    if (data.size() < 4 || le::get32(data.data(), 0) != c.logWord) return ctx.setStatus(kStatusInvalidRequest);
    bool written = false;
    for (const FlashExtent& e : c.flash.contents) written = written || e.bank == fi::kBiosBank;
    if (!written) return ctx.setStatus(kStatusInvalidRequest);
    ++c.flash.biosChecks;
    ctx.markDirty();
}

void status(CommandContext& ctx) {
    std::uint32_t handle = 0;
    if (!handleRequest(ctx, &handle)) return;
    const Controller& c = ctx.controller();
    std::uint8_t* p = ctx.data().data();
    le::put32(p, ft::kDataLength, c.flash.lastStatus);
    le::put32(p, ft::kAddress, c.flash.writes);
}

constexpr OpEntry kFlashOps[] = {
    {0x40, "flash read", readArea},
    {0x41, "flash write", writeBank},
    {0x42, "flash component read", readComponent},
    {0x44, "flash open", open},
    {0x46, "flash handle write", writeHandle},
    {0x47, "flash commit", commit},
    {0x48, "flash close", close},
    {0x4C, "flash erase", eraseBank},
    {0x4D, "flash BIOS check", checkBios},
    {0x4F, "flash status", status},
};

}  // namespace

std::span<const OpEntry> flashOps() { return kFlashOps; }

}  // namespace rqdxemu
