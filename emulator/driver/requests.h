// The driver's ioctl requests, served from the world. One table entry per
// request code: how to read the request for the trace, and how to serve it.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/trace.h"
#include "model/world.h"

namespace rqdxemu {

struct Request {
    World& world;
    void* arg;
    std::int64_t now;
    unsigned long size;  // record size carried in the request number, 0 when none
    bool dirty = false;
    TraceEntry trace;
};

// What a request serving function returns: 0, or the errno the ioctl fails with.
using ServeFn = int (*)(Request& request);
using DescribeFn = void (*)(const void* arg, TraceEntry& trace);

struct IoctlEntry {
    std::uint32_t code;
    const char* name;
    DescribeFn describe;
    ServeFn serve;
};

const IoctlEntry* findIoctl(std::uint32_t code);

// Serves one ioctl: completes the long operations that are due, applies an
// injected fault or serves the request, and fills request.trace. Returns 0
// or the errno.
int serveRequest(Request& request, unsigned long number);

// The serving functions of each request family.
void describeCommand(const void* arg, TraceEntry& trace);
int serveCommand(Request& request);
void answerCommandStatus(void* arg, std::uint16_t status);
// The first u32 of a command's data, none when it carries fewer than 4 bytes.
std::optional<std::uint32_t> commandFirstWord(const void* arg);
void describeHotPlug(const void* arg, TraceEntry& trace);
int serveHotPlug(Request& request);
void describeConfigMode(const void* arg, TraceEntry& trace);
int serveConfigMode(Request& request);
void describeEvent(const void* arg, TraceEntry& trace);
int serveEvent(Request& request);

}  // namespace rqdxemu
