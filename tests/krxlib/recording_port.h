// A driver port for tests: records every call with a copy of its record and
// answers through a scripted function.
#pragma once

#include <krxlib/krxdriverport.h>

#include <cstdint>
#include <functional>
#include <vector>

struct RecordedCall {
    unsigned long request;
    int fd;
    std::vector<std::uint8_t> record;  // the record as the driver received it
};

class RecordingPort {
public:
    // Answers a call: may change the record; returns an errno (0 = success).
    using Responder = std::function<int(unsigned long request, std::uint8_t* record)>;

    RecordingPort();
    ~RecordingPort();
    RecordingPort(const RecordingPort&) = delete;
    RecordingPort& operator=(const RecordingPort&) = delete;

    std::vector<RecordedCall> calls;
    Responder respond;     // default: success, record unchanged
    int openErrno = 0;     // non-zero: open fails with it
    int opens = 0;
    int closes = 0;

    static std::size_t recordSize(unsigned long request);

private:
    const krxDriverPort* previous_;
};
