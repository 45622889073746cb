// The emulated controller's one door: the device calls of the controller
// driver. The access library's driver seam calls these when no real driver
// is present; nothing else in the product knows the emulator exists.
#pragma once

namespace rqdxemu {

// Opens the emulated device backed by the given state file (created from the
// default preset when missing). Returns a real, closable descriptor, or -1
// with errno set.
int deviceOpen(const char* stateFile, int flags);

// Serves one driver request on a descriptor from deviceOpen. Returns 0, or
// -1 with errno set, exactly as ioctl(2) would.
int deviceIoctl(int fd, unsigned long request, void* arg);

// Closes a descriptor from deviceOpen. Returns 0, or -1 with errno set.
int deviceClose(int fd);

// The state file used when none is named.
const char* defaultStateFile();

}  // namespace rqdxemu
