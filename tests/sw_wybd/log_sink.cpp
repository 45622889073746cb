#include "log_sink.h"

namespace {
CapturedLog* g_active = nullptr;

void captureOpen(const char* ident, int option, int facility) {
    g_active->ident = ident;
    g_active->option = option;
    g_active->facility = facility;
    ++g_active->opens;
}
void captureWrite(int priority, const char* message) { g_active->lines.push_back({priority, message}); }
void captureClose() { ++g_active->closes; }

constexpr log_sink kCapture{captureOpen, captureWrite, captureClose};
}  // namespace

CapturedLog::CapturedLog() : previous_(log_set_sink(&kCapture)) { g_active = this; }

CapturedLog::~CapturedLog() {
    log_set_sink(previous_);
    g_active = nullptr;
}
