// The emulated controller's door: the three device calls of the driver.
#include <rqdxemu/device.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "driver/requests.h"
#include "driver/trace.h"
#include "model/clock.h"
#include "store/state_store.h"

namespace rqdxemu {

namespace {

std::mutex& openMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<int, std::shared_ptr<StateStore>>& openDescriptors() {
    static std::unordered_map<int, std::shared_ptr<StateStore>> map;
    return map;
}

std::shared_ptr<StateStore> storeOf(int fd) {
    std::lock_guard guard(openMutex());
    auto& map = openDescriptors();
    auto it = map.find(fd);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

// The flags are the driver node's (read-only for the access library); the
// emulated device writes its state whatever they say.
int deviceOpen(const char* stateFile, int) {
    const std::string path = stateFile && *stateFile ? stateFile : defaultStateFile();
    std::shared_ptr<StateStore> store = storeFor(path);
    if (!store) return -1;
    // The first open creates the state file; a damaged one fails the open.
    if (int e = store->transact([](World&) { return false; }); e != 0) {
        errno = e;
        return -1;
    }
    const int fd = ::open(store->paths().lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    std::lock_guard guard(openMutex());
    openDescriptors()[fd] = std::move(store);
    return fd;
}

int deviceIoctl(int fd, unsigned long request, void* arg) {
    std::shared_ptr<StateStore> store = storeOf(fd);
    if (!store) {
        errno = EBADF;
        return -1;
    }
    int error = 0;
    const int storeError = store->transact([&](World& world) {
        Request r{world, arg, clockNow(world), 0, false, {}};
        error = serveRequest(r, request);
        if (world.trace) recordTrace(r.trace, store->paths().trace);
        return r.dirty;
    });
    if (storeError != 0) error = storeError;
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int deviceClose(int fd) {
    {
        std::lock_guard guard(openMutex());
        if (openDescriptors().erase(fd) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    return ::close(fd);
}

const char* defaultStateFile() { return "/var/tmp/rqdx-emulator/state.json"; }

}  // namespace rqdxemu
