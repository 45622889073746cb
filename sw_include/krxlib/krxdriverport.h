// The driver seam: the only way the library reaches the controller driver.
// By default it opens the real device node when the node exists and the
// embedded emulated controller otherwise. The environment variable
// RQDX_DRIVER chooses: "real" forces the device node (so a missing driver
// stays visible), a path names the emulator's state file.
#pragma once

struct krxDriverPort {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    int (*close)(int fd);
};

// The port in use, chosen on first use.
const krxDriverPort& krxDriverPortCurrent();
// What the default port opens, for messages: the device node, or the
// emulated controller's state file.
const char* krxDriverLocation();
// Installs another port (tests); null restores the default choice. Returns the previous one.
const krxDriverPort* krxSetDriverPort(const krxDriverPort* port);
