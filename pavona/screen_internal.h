// What the parts of the screen layer share among themselves.
#pragma once

#include <memory>

#include <pavona/display.h>

namespace pavona {

// The running display, or null while the terminal is not started.
Display* ActiveDisplay();

// The curses backend; the only code that calls curses.
std::unique_ptr<Display> MakeCursesDisplay();

// The environment steps of terminal start: the "scoansi" substitution (when
// terminfoRoot holds "s/scoansi-ncurs") and ESCDELAY=0 when it is unset.
void PrepareTerminalEnvironment(const char* terminfoRoot);

// Forgets the keys waiting in the key ring and that the keyboard had ended
// (at terminal start and end).
void ResetKeyRing();

// Interrupts caught while the screen runs (the interrupt key): a blocking key
// read that a signal breaks off compares it, because curses need not leave
// errno at EINTR by the time the read returns.
unsigned long InterruptCount();

// After the terminal changed size, sends every cell to it again, so that what
// the terminal lost reappears without waiting for the next output.
void RepaintIfResized();

}  // namespace pavona
