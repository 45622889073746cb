// The built-in event message tables (`xlate`): for each source and index a
// table of descriptors by event number, and a default per source. A
// descriptor names which values of the event data are its format's
// arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <krxlib/krxevent.h>

// One argument: a value of size 1, 2 or 4 bytes at a signed offset into the
// event data. A pair of any other size yields no argument.
struct krxEventPair {
    std::int8_t offset = 0;
    std::uint8_t size = 0;
};

struct krxEventDescriptor {
    std::uint8_t pairCount = 0;
    krxEventPair pairs[krxEventMaxArguments] = {};
    const char* format = nullptr;
};

// How a table is keyed: by event number, by the 16-bit complement of the
// event number, or by the index itself (a source's one table).
enum class krxXlateKey { number, complement, index, none };

struct krxXlateTable {
    std::uint16_t source;
    std::uint16_t index;  // the index the table is for (key number or complement)
    krxXlateKey key;      // none: the source's default, one entry
    std::span<const krxEventDescriptor> entries;
    const char* name;
};

// Every table and every default, for checks over the whole set.
std::span<const krxXlateTable> krxXlateTables();

// The descriptor for an event with data, or null for a source without one.
const krxEventDescriptor* krxFindEventDescriptor(std::uint16_t source, std::uint16_t index,
                                                 std::uint16_t number);

// The format of a text-only event and its argument count.
inline constexpr const char* krxEventTextFormat = "Adapter %u, %s";
inline constexpr int krxEventTextArguments = 2;
