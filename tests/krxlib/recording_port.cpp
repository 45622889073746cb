/*
 * Replaces the driver's open, ioctl and close with fakes that count, record and answer calls.
 * Constructing a RecordingPort installs the fake table and keeps the previous one, which the
 * destructor puts back. The fakes are plain functions and reach the object through g_active, so
 * they need a live port, and ports must not be nested, because the destructor leaves g_active
 * null.
 */
#include "recording_port.h"

#include <rqdx/rqdx_driver.h>

#include <cerrno>

namespace {
RecordingPort* g_active = nullptr;
constexpr int kFakeDescriptor = 42;

int fakeOpen(const char*, int) {
    ++g_active->opens;
    if (g_active->openErrno) {
        errno = g_active->openErrno;
        return -1;
    }
    return kFakeDescriptor;
}

int fakeIoctl(int fd, unsigned long request, void* arg) {
    auto* bytes = static_cast<std::uint8_t*>(arg);
    const std::size_t size = RecordingPort::recordSize(request);
    // The copy is taken before the responder can change the record, and before the descriptor
    // check, so calls on a closed node are recorded too.
    g_active->calls.push_back({request, fd, std::vector<std::uint8_t>(bytes, bytes + size)});
    if (fd != kFakeDescriptor) {
        errno = EBADF;
        return -1;
    }
    const int err = g_active->respond ? g_active->respond(request, bytes) : 0;
    if (err) {
        errno = err;
        return -1;
    }
    return 0;
}

int fakeClose(int) {
    ++g_active->closes;
    return 0;
}

const krxDriverPort kFakePort{fakeOpen, fakeIoctl, fakeClose};
}  // namespace

RecordingPort::RecordingPort() : previous_(krxSetDriverPort(&kFakePort)) { g_active = this; }

RecordingPort::~RecordingPort() {
    krxSetDriverPort(previous_);
    g_active = nullptr;
}

std::size_t RecordingPort::recordSize(unsigned long request) {
    switch (request) {
        case rqdx::kIoctlCommand: return rqdx::cmd::kSize;
        case rqdx::kIoctlDriverVersion: return 4;
        case rqdx::kIoctlDriverValue: return rqdx::value::kSize;
        case rqdx::kIoctlControllerCount: return 4;
        case rqdx::hotplug::kListRequest: return rqdx::hotplug::kListSize;
        case rqdx::hotplug::kEntryRequest: return rqdx::hotplug::kEntrySize;
        case rqdx::kIoctlEvent: return rqdx::event::kSize;
        case rqdx::kIoctlBusInfo: return rqdx::businfo::kSize;
        case rqdx::kIoctlConfigMode: return rqdx::configmode::kSize;
        // An unknown request is still recorded, with an empty record.
        default: return 0;
    }
}
