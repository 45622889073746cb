// libFuzzer target: one message through the daemon's message handler, on a
// connection in the state the input's first byte chooses, against a driver
// that reads and writes every byte of each data buffer it is handed, so
// that a pointer set outside the message stops the run.
//
// Input: byte 0 = bit 0 logged in, bit 1 read-only, bit 2 the total length
// field set to the message's size (as the session frames it); then the message.
#include "log_linux.h"
#include "server_protocol.h"
#include "zordconf.h"

#include <krxlib/krxdriverport.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace cmd = rqdx::cmd;
namespace m = message;

constexpr int kDriverDescriptor = 1000;
// Also the session number of each seed, so that a seed's header agrees with the connection it is
// run on.
constexpr int kConnectionSocket = 7;

int fakeOpen(const char*, int) { return kDriverDescriptor; }

int fakeIoctl(int, unsigned long request, void* arg) {
    auto* record = static_cast<std::uint8_t*>(arg);
    if (request == rqdx::kIoctlCommand) {
        // The address comes out of the record as a plain number. Each byte behind it is read and
        // written back changed, and volatile keeps the compiler from leaving any of these accesses
        // out.
        auto* data = reinterpret_cast<volatile std::uint8_t*>(
            static_cast<std::uintptr_t>(le::get64(record, cmd::kDataPointer)));
        const std::uint16_t length = le::get16(record, cmd::kDataLength);
        for (std::uint16_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(data[i] ^ 0x5A);
        le::put16(record, cmd::kStatus, cmd::kStatusSuccess);
    } else if (request == rqdx::kIoctlControllerCount) {
        le::put32(record, 0, 2);
    }
    return 0;
}

int fakeClose(int) { return 0; }

constexpr krxDriverPort kPort{fakeOpen, fakeIoctl, fakeClose};

void quietOpen(const char*, int, int) {}
void quietWrite(int, const char*) {}
void quietClose() {}
constexpr log_sink kQuiet{quietOpen, quietWrite, quietClose};

// ---- seeds: one good message of each kind the handler knows ----

std::vector<std::uint8_t> frame(std::uint8_t flags, std::uint16_t type, std::size_t payload) {
    // One byte more than the message, for the flags in front; the total length is therefore the
    // size less 1 and does not count them.
    std::vector<std::uint8_t> bytes(1 + m::kHeaderSize + payload, 0);
    bytes[0] = flags;
    std::uint8_t* message = bytes.data() + 1;
    le::put16(message, m::kTotalLength, static_cast<std::uint16_t>(bytes.size() - 1));
    le::put16(message, m::kMagic, m::kMagicValue);
    le::put16(message, m::kType, type);
    le::put16(message, m::kSession, kConnectionSocket);
    return bytes;
}

std::vector<std::uint8_t> command(std::uint8_t width, std::size_t block, std::uint16_t dataLength) {
    // Flags 5 set bits 0 and 2: logged in, with the total length filled in. The payload is the
    // block and then the data, 64 + 84 = 148 bytes for the 32-bit seed and 40 + 84 = 124 for the
    // 64-bit one.
    std::vector<std::uint8_t> bytes = frame(5, m::kTypeExecute, block + dataLength);
    std::uint8_t* message = bytes.data() + 1;
    le::put8(message, m::kPointerWidth, width);
    le::put16(message, m::kFirstAreaLength, dataLength);
    le::put16(message, m::kRequest, krxKindCommand);
    le::put8(message, m::kRequest + 3, krxServiceCommand);
    le::put16(message, m::kRequest + 12, static_cast<std::uint16_t>(block));
    // The block's fields move with the pointer width. For 32 bits w is 4 and the four values land
    // at 8, 10, 12 and 16 of the payload; for 64 bits w is 8 and they land at 16, 18, 20 and 28.
    const std::size_t w = width / 8;
    le::put16(message, m::kPayload + 2 * w, krxClassCommand);
    le::put16(message, m::kPayload + 2 * w + 2, dataLength);
    le::put32(message, m::kPayload + 2 * w + 4, 0x28);
    le::put32(message, m::kPayload + 3 * w + 4, 0xFFFF);
    if (width == 32) le::put16(message, m::kFirstPointer, m::kPayload + krxBlockWireData);
    return bytes;
}

void writeSeeds(const std::string& dir) {
    std::vector<std::vector<std::uint8_t>> seeds;
    // Flags 4 leave the connection logged out, as it is before a login. The 10 payload bytes hold
    // a name and a password of 5 each.
    auto login = frame(4, m::kTypeLogin, 10);
    le::put8(login.data() + 1, m::kNameLength, 5);
    le::put8(login.data() + 1, m::kPasswordLength, 5);
    le::put8(login.data() + 1, m::kEncoding, m::kEncodingScrambled);
    seeds.push_back(login);
    for (std::uint16_t type : {m::kTypeLogout, m::kTypeControllerCount, m::kTypeIdentity, m::kTypeWriteProbe})
        seeds.push_back(frame(5, type, 1));
    seeds.push_back(command(32, 64, 84));
    seeds.push_back(command(64, 40, 84));
    // Flags 7 also set bit 1, so this request runs on a read-only connection.
    auto event = frame(7, m::kTypeExecute, 294);
    le::put8(event.data() + 1, m::kPointerWidth, 32);
    le::put16(event.data() + 1, m::kRequest, krxKindEvent);
    le::put16(event.data() + 1, m::kRequest + 12, 294);
    seeds.push_back(event);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(dir + "/seed-" + std::to_string(i), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The port is set before krxOpen so that the open already goes to the fake driver.
    krxSetDriverPort(&kPort);
    if (krxOpen(0) != 0) std::abort();
    log_set_sink(&kQuiet);
    // No user or group is configured: a login never reaches the host's databases.
    cnffile_reset();
    if (const char* dir = std::getenv("WYBD_FUZZ_SEEDS")) writeSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // A copy, because the input is const and the fake driver writes into the data it is pointed
    // to.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 4) && bytes.size() >= 2 && bytes.size() <= m::kMaxSize)
        le::put16(bytes.data(), m::kTotalLength, static_cast<std::uint16_t>(bytes.size()));
    // Made anew for each input, so no login or access right carries over from one run to the next.
    server_connection connection;
    connection.link.socket = kConnectionSocket;
    connection.loggedIn = data[0] & 1;
    connection.access = (data[0] & 2) ? kAccessReadOnly : kAccessFull;
    taskel_buffer buffer;
    buffer.data = bytes.data();
    // Capacity equals the used size, so no spare room is declared behind the message's last byte.
    buffer.capacity = buffer.used = bytes.size();
    server_handle_request(&connection, &buffer);
    // The number stood for no socket opened here; it is taken back before the connection goes out
    // of scope.
    connection.link.socket = -1;
    return 0;
}
