// The identification records the console carries and the version dialog
// built from them.
#pragma once

#include <cstddef>
#include <cstdint>

// The console's own record.
const std::uint8_t* ConsoleIdentification(std::size_t* size);
// The transport library's record. That library belongs to the daemon, which
// the console never links; the console carries the same bytes (a test holds
// the two equal).
const std::uint8_t* TaskelIdentification(std::size_t* size);

// "%-50s: %d.%02d.%02d.%02d" of the record's title and its major, minor,
// sub-version and fourth number into buf (capacity bytes); returns buf. A
// record too short for its fields gives an empty title and zero numbers.
char* GetComponentVersionText(const std::uint8_t* record, std::size_t size, char* buf, std::size_t capacity);
// The console's, "Vemor Library", "krxlib Library", "Taskel Library" and
// "Pavona Library" lines joined by newlines; composed once.
const char* GetVersionDialogText();
