// The built-in event message tables. Each table lists its descriptors by
// event number (or index) in order, one line each; an entry that is the
// source's default names the default.
#include <krxlib/krxxlate.h>

#include <initializer_list>
#include <iterator>

namespace {

// Builds a descriptor at compile time. The pairs stand in the order of the conversions in the
// format, one for each: a pair whose second number is 4 goes with %lu, one with 1 or 2 goes with
// %u. Changing a format therefore means changing its pairs as well. A list too long for the pairs
// array does not compile, because the write past its end is no constant expression.
constexpr krxEventDescriptor d(std::initializer_list<krxEventPair> pairs, const char* format) {
    krxEventDescriptor descriptor;
    for (const krxEventPair& pair : pairs) descriptor.pairs[descriptor.pairCount++] = pair;
    descriptor.format = format;
    return descriptor;
}

// ---- source 1: asynchronous events of a controller ---------------------

constexpr krxEventDescriptor kAsyncDefault =
    d({{0, 2}, {2, 2}, {4, 2}, {6, 4}}, "Adapter %u, service %u, async. status %u/%lu unknown");

// Every entry is the default, so numbers 0 to 4 give the same text as the async default table does
// for higher ones.
constexpr krxEventDescriptor kAsyncIndex11[] = {
    kAsyncDefault, kAsyncDefault, kAsyncDefault, kAsyncDefault, kAsyncDefault,
};
// Fixes the range at 0 to 4; number 5 is passed on to the async default.
static_assert(std::size(kAsyncIndex11) == 5);

// The event number is the position, so a line put in or taken out in the middle would give all
// later events the wrong text. The leading comments help with counting but are not checked. Pairs
// follow the wording, not their offsets: entry 34 names {6, 4} last because the capacity comes
// last in its text. Similar texts can also use different pairs, as entries 24 and 44 do with {8,
// 2} and {6, 2}, so copy a line with care.
constexpr krxEventDescriptor kAsyncIndex9[] = {
    /*  0 */ kAsyncDefault,
    /*  1 */ kAsyncDefault,
    /*  2 */ d({{0, 2}, {6, 4}}, "Adapter %u, Host Drive %lu not ready"),
    /*  3 */ d({{0, 2}, {6, 4}}, "Adapter %u, Host Drive %lu: REASSIGN not successful and/or data error on reassigned blocks. Drive may crash in the future and should be replaced"),
    /*  4 */ d({{0, 2}, {6, 4}}, "Adapter %u, RAID 1 Host Drive %lu: drive build failed"),
    /*  5 */ d({{0, 2}, {6, 4}}, "Adapter %u, RAID 1 Drive %lu failed"),
    /*  6 */ d({{0, 2}, {6, 4}}, "Adapter %u, RAID 1 Drive %lu: REASSIGN not successful and/or data error on reassigned blocks. Drive may crash in the future and should be replaced"),
    /*  7 */ d({{0, 2}, {6, 4}}, "Adapter %u, Host Drive %lu write protected"),
    /*  8 */ d({{0, 2}, {6, 4}}, "Adapter %u, media changed in Host Drive %lu"),
    /*  9 */ d({{0, 2}, {6, 4}}, "Adapter %u, Host Drive %lu is offline"),
    /* 10 */ d({{0, 2}, {6, 4}}, "Adapter %u, media change of RAID 1 Drive %lu"),
    /* 11 */ d({{0, 2}, {6, 4}}, "Adapter %u, RAID 1 Drive %lu is write protected"),
    /* 12 */ d({{0, 2}, {6, 4}}, "Adapter %u, general error on Host Drive %lu. Please check the SCSI devices of this drive!"),
    /* 13 */ d({{0, 2}, {6, 2}, {8, 2}}, "Adapter %u, Array Drive %u: Logical Drive %u failed"),
    /* 14 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: FAIL state entered"),
    /* 15 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: ERROR state entered"),
    /* 16 */ d({{0, 2}, {6, 2}, {8, 2}}, "Adapter %u, Array Drive %u: failed drive replaced by Logical Drive %u"),
    /* 17 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity build failed"),
    /* 18 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive rebuild failed"),
    /* 19 */ d({{0, 2}, {8, 2}}, "Adapter %u: Test of Hot Fix %u failed"),
    /* 20 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive build finished successfully"),
    /* 21 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive rebuild finished successfully"),
    /* 22 */ d({{0, 2}, {6, 2}, {8, 2}}, "Adapter %u, Array Drive %u: Hot Fix %u activated"),
    /* 23 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u: processing of I/O aborted due to serious drive error"),
    /* 24 */ d({{0, 2}, {8, 2}}, "Adapter %u, RAID 1 Drive %u: drive build finished successfully"),
    /* 25 */ d({{0, 2}, {8, 2}}, "Adapter %u, RAID 1 Drive %u: drive build failed"),
    /* 26 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive rebuild started"),
    /* 27 */ d({{0, 2}, {10, 1}}, "Adapter %u, Fault bus %u: SHELF OK detected"),
    /* 28 */ d({{0, 2}, {10, 1}}, "Adapter %u, Fault bus %u: SHELF NOT OK detected"),
    /* 29 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: Auto Hot Plug started"),
    /* 30 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: new disk detected"),
    /* 31 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: old disk detected"),
    /* 32 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: plugging an active disk is illegal"),
    /* 33 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: illegal device detected"),
    /* 34 */ d({{0, 2}, {10, 1}, {11, 1}, {6, 4}}, "Adapter %u, Fault bus %u, ID %u: insufficient disk capacity (%lu MB required)"),
    /* 35 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: disk write protected"),
    /* 36 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: disk not available"),
    /* 37 */ d({{0, 2}, {10, 1}, {6, 4}}, "Adapter %u, Fault bus %u: swap detected (%lu)"),
    /* 38 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: Auto Hot Plug finished successfully"),
    /* 39 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: Auto Hot Plug aborted due to user Hot Plug"),
    /* 40 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: Auto Hot Plug aborted"),
    /* 41 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, Fault bus %u, ID %u: Auto Hot Plug for Hot Fix started"),
    /* 42 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive build started"),
    /* 43 */ d({{0, 2}}, "Adapter %u, DRAM parity error detected"),
    /* 44 */ d({{0, 2}, {6, 2}}, "Adapter %u, RAID 1 Drive %u: drive build started"),
    /* 45 */ d({{0, 2}, {6, 2}, {8, 2}}, "Adapter %u, RAID 1 Drive %u: Hot Fix %u activated"),
    /* 46 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: no matching Pool Hot Fix Drive available"),
    /* 47 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Pool Hot Fix Drive available"),
    /* 48 */ d({{0, 2}, {6, 2}}, "Adapter %u, RAID 1 Drive %u: no matching Pool Hot Fix Drive available"),
    /* 49 */ d({{0, 2}, {6, 2}}, "Adapter %u, RAID 1 Drive %u: Pool Hot Fix Drive available"),
    /* 50 */ d({{0, 2}, {10, 1}, {11, 1}}, "Adapter %u, SCSI channel %u, ID %u: IGNORE_WIDE_RESIDUE message received"),
    /* 51 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Expand started"),
    /* 52 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Expand finished successfully"),
    /* 53 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Expand failed"),
    /* 54 */ d({{0, 2}}, "Adapter %u: CPU temperature critical !"),
    /* 55 */ d({{0, 2}}, "Adapter %u: CPU temperature OK"),
    /* 56 */ d({{0, 2}, {6, 4}}, "Adapter %u, Host Drive %lu created"),
    /* 57 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Expand restarted"),
    /* 58 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: Expand stopped"),
    /* 59 */ d({{0, 2}, {8, 2}}, "Adapter %u, RAID 1 Drive %u: drive build aborted"),
    /* 60 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity build aborted"),
    /* 61 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: drive rebuild aborted"),
    /* 62 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity verify started"),
    /* 63 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity verify finished successfully"),
    /* 64 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity verify failed"),
    /* 65 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity error detected"),
    /* 66 */ d({{0, 2}, {6, 2}}, "Adapter %u, Array Drive %u: parity verify aborted"),
    /* 67 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u reserved"),
    /* 68 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u mounted and released"),
    /* 69 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u released"),
    /* 70 */ d({{0, 2}}, "Adapter %u: DRAM error detected and corrected with ECC"),
    /* 71 */ d({{0, 2}}, "Adapter %u: Uncorrectable DRAM error detected with ECC"),
    /* 72 */ d({{0, 2}, {10, 1}, {11, 1}, {12, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: reassigning block"),
    /* 73 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u resetted locally"),
    /* 74 */ d({{0, 2}, {6, 2}}, "Adapter %u, Host Drive %u resetted remotely"),
    /* 75 */ d({{0, 2}}, "Adapter %u, Async. status 75 unknown"),
};
// Catches a lost or added line, but not two lines that changed places. With 76 entries the last
// number covered is 75; number 76 falls through to the async default.
static_assert(std::size(kAsyncIndex9) == 76);

// Works like the table for index 11: five defaults for numbers 0 to 4, with the same text from the
// async default beyond them.
constexpr krxEventDescriptor kAsyncIndex3[] = {
    kAsyncDefault, kAsyncDefault, kAsyncDefault, kAsyncDefault, kAsyncDefault,
};
// The count is checked so that the covered range stays 0 to 4.
static_assert(std::size(kAsyncIndex3) == 5);

// ---- source 2: driver errors, by index ---------------------------------

constexpr krxEventDescriptor kDriverDefault =
    d({{0, 2}, {2, 2}, {4, 4}}, "Unknown error on adapter %u!\r\nService %u, Index %lu");

// The position here is the event's index, and the event number plays no part in the choice.
// Entries with an empty pair list have a format without conversions, so they need no values from
// the event. Texts with several lines carry their own \r\n.
constexpr krxEventDescriptor kDriverByIndex[] = {
    /*  0 */ d({{0, 2}, {2, 2}, {4, 4}}, "Timeout on adapter %u, Service %u, Index %lu!\r\n\ndescription: the controller did not answer in time\r\ncheck controller for correct operation"),
    /*  1 */ d({{4, 4}}, "Status to unused command (idx %lu),\r\noccured possible due to prior timeout"),
    /*  2 */ d({{4, 4}}, "Status to a command which was never sent to any controller,\r\ndescription: driver got impossible command index %lu"),
    /*  3 */ d({}, "Command structure to release not in use"),
    /*  4 */ d({{0, 2}}, "Adapter %u: Cannot read command, DMA error!?!\r\nDescription: driver received index 1 in status phase"),
    /*  5 */ d({}, "Spurious hardware interrupt detected"),
    /*  6 */ d({}, "Got message structure, but message passing is not supported,\r\ndescription: InternalAnswer() detected message pointer in command"),
    /*  7 */ d({}, "Internal error in ioctl status,\r\ndescription: got status from ioctl without I/O"),
    /*  8 */ d({}, "Lost a NetWare I/O Control during I/O,\r\noperation may not continue successfully.\r\nDescription: PutIOCTL returned not OK"),
    /*  9 */ d({}, "Lost a NetWare request during I/O,\r\noperation may not continue successfully.\r\nDescription: PutRequest returned not OK"),
    /* 10 */ d({{0, 2}}, "Adapter %u: No free command index available"),
    /* 11 */ d({{0, 2}, {2, 2}, {4, 4}}, "Adapter %u: Unable to initialize service %u,status %lu"),
    /* 12 */ d({{0, 2}}, "Adapter %u stopped because of internal errors"),
    /* 13 */ d({{0, 2}}, "Adapter %u: Reboot hook not enabled"),
    /* 14 */ d({{0, 2}}, "Maximum I/O count set to %u"),
    /* 15 */ d({{0, 2}, {2, 2}, {4, 4}}, "Reset Bus: Adapter %u, SCSI channel %u (%lu pending commands)"),
};
// Indexes 0 to 15 are covered. Index 16 goes to the driver default, which shows the adapter, the
// service and the index.
static_assert(std::size(kDriverByIndex) == 16);

// ---- source 3: test events, by index -----------------------------------

constexpr krxEventDescriptor kTestDefault = d({}, "Unknown test event");
// Has a single entry, so index 0 gives "Test event 0" and index 1 already gives "Unknown test
// event".
constexpr krxEventDescriptor kTestByIndex[] = {
    /*  0 */ d({}, "Test event 0"),
};

// ---- source 4: synchronous command status ------------------------------

constexpr krxEventDescriptor kSyncDefault =
    d({{0, 2}, {2, 2}, {4, 2}, {6, 4}}, "Adapter %u, service %u, sync. status %u/%lu unknown");

// Index 0 by the 16-bit complement of the event number (65535 - k).
constexpr krxEventDescriptor kSyncIndex0[] = {
    /*  0 */ d({{0, 2}}, "Adapter %u : Unknown service"),
    /*  1 */ d({{0, 2}}, "Adapter %u : Unknown function"),
    /*  2 */ d({{0, 2}}, "Adapter %u : Unknown node"),
    /*  3 */ d({{0, 2}}, "Adapter %u : Initialization failed"),
    /*  4 */ d({{0, 2}}, "Adapter %u : Invalid command offset"),
};
// Five entries cover the event numbers 65535 down to 65531. Number 65530 has the complement 5,
// lies outside and gets the sync default.
static_assert(std::size(kSyncIndex0) == 5);

// The defaults at 0 to 3 are needed as fillers: they keep number 4 at position 4. Unlike the
// asynchronous table for index 9, the host drive is taken from {10, 2} here, so lines cannot be
// moved between the two tables without changing their pairs.
constexpr krxEventDescriptor kSyncIndex9[] = {
    /*  0 */ kSyncDefault,
    /*  1 */ kSyncDefault,
    /*  2 */ kSyncDefault,
    /*  3 */ kSyncDefault,
    /*  4 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Parameter error"),
    /*  5 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: May be wrong data (reassign during read)"),
    /*  6 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: General error"),
    /*  7 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Controller busy"),
    /*  8 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Controller error"),
    /*  9 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Device write protected"),
    /* 10 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Maintenance mode active"),
    /* 11 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Unmount error"),
    /* 12 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Device error"),
    /* 13 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Medium error (reassign failed)"),
    /* 14 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Cache buffer replacement failed"),
    /* 15 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Scatter/gather misaligned"),
    /* 16 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Command aborted due to pending reset command"),
    /* 17 */ d({{0, 2}, {10, 2}}, "Adapter %u, Host Drive %u: Processing of I/O aborted due to serious drive error"),
};
// Numbers 0 to 17 are covered; number 18 gets the sync default with the raw status values.
static_assert(std::size(kSyncIndex9) == 18);

// Defaults also fill the gaps between known numbers, so that 7 still finds "Controller busy" at
// position 7. The known entries share {12, 1}, {13, 1} and {14, 1} for bus or channel, ID and LUN.
// Entry 12 adds {6, 4} for the SCSI status and {15, 1} for the sense key, in the order its text
// shows them.
constexpr krxEventDescriptor kSyncIndex3[] = {
    /*  0 */ kSyncDefault,
    /*  1 */ kSyncDefault,
    /*  2 */ kSyncDefault,
    /*  3 */ kSyncDefault,
    /*  4 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, Bus %u, ID %u, LUN %u: Parameter error"),
    /*  5 */ kSyncDefault,
    /*  6 */ kSyncDefault,
    /*  7 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, Bus %u, ID %u, LUN %u: Controller busy"),
    /*  8 */ kSyncDefault,
    /*  9 */ kSyncDefault,
    /* 10 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: No device found"),
    /* 11 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Cache device found"),
    /* 12 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}, {6, 4}, {15, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Target error: SCSI status %lu, Sense key %u"),
    /* 13 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Not enough memory to do I/O"),
    /* 14 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Initialized drive"),
    /* 15 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Used drive"),
    /* 16 */ d({{0, 2}, {12, 1}, {13, 1}, {14, 1}}, "Adapter %u, SCSI channel %u, ID %u, LUN %u: Scatter/gather list inconsistent"),
};
// Numbers 0 to 16 are covered, one fewer than in the sync table for index 9.
static_assert(std::size(kSyncIndex3) == 17);

// Searched in order; a source's default comes after its tables.
constexpr krxXlateTable kTables[] = {
    {krxEventAsync, 11, krxXlateKey::number, kAsyncIndex11, "async index 11"},
    {krxEventAsync, 9, krxXlateKey::number, kAsyncIndex9, "async index 9"},
    {krxEventAsync, 3, krxXlateKey::number, kAsyncIndex3, "async index 3"},
    {krxEventAsync, 0, krxXlateKey::none, {&kAsyncDefault, 1}, "async default"},
    {krxEventDriver, 0, krxXlateKey::index, kDriverByIndex, "driver by index"},
    {krxEventDriver, 0, krxXlateKey::none, {&kDriverDefault, 1}, "driver default"},
    {krxEventTest, 0, krxXlateKey::index, kTestByIndex, "test by index"},
    {krxEventTest, 0, krxXlateKey::none, {&kTestDefault, 1}, "test default"},
    {krxEventSync, 0, krxXlateKey::complement, kSyncIndex0, "sync index 0"},
    {krxEventSync, 9, krxXlateKey::number, kSyncIndex9, "sync index 9"},
    {krxEventSync, 3, krxXlateKey::number, kSyncIndex3, "sync index 3"},
    {krxEventSync, 0, krxXlateKey::none, {&kSyncDefault, 1}, "sync default"},
};

// The entry of a table that covers the event, or null.
const krxEventDescriptor* entryFor(const krxXlateTable& table, std::uint16_t index, std::uint16_t number) {
    // Wider than the 16-bit inputs, so an index or a number is taken over unchanged and can be
    // compared with the table size.
    std::size_t position = 0;
    // The key kind decides which part of the event selects the entry, and whether the table's own
    // index has to match first.
    switch (table.key) {
        case krxXlateKey::number:
            // Tables for other indexes of the same source are passed over. An async event with
            // index 9 and number 43 skips the table for 11 and ends at entry 43, the DRAM parity
            // error.
            if (index != table.index) return nullptr;
            position = number;
            break;
        case krxXlateKey::complement:
            // The complement table holds for its own index alone, which is 0; under index 9 the
            // number 65535 is looked up directly, lies out of range and gets the default.
            if (index != table.index) return nullptr;
            // The operator ~ works on an int, so ~65534 is -65535, and the cast back to 16 bits
            // makes it 1, "Unknown function". Without the cast the negative value would turn into
            // a huge position and no entry would ever match.
            position = static_cast<std::uint16_t>(~number);
            break;
        // The index is the position itself, so table.index is not looked at. Driver index 12 gives
        // the text about an adapter stopped by internal errors.
        case krxXlateKey::index: position = index; break;
        // Matches each event of the source. The tables of this kind hold one entry, so position 0
        // exists.
        case krxXlateKey::none: position = 0; break;
    }
    // A position past the end gives null, which lets the search go on to a later table, in the end
    // to the default. The pointer leads into constant tables and stays valid for the whole run.
    return position < table.entries.size() ? &table.entries[position] : nullptr;
}

}  // namespace

// Shows the tables in their search order, the same ones krxFindEventDescriptor walks through. The
// view refers to constant data with static lifetime, so it may be kept.
std::span<const krxXlateTable> krxXlateTables() { return kTables; }

// Tries the tables of the source one after another until one covers the event. A sync event with
// index 9 and number 30 fails in the table for index 0, whose index differs, and in the one for 9,
// which ends at 17; it is passed over by the one for 3 and gets the sync default. The caller does
// not own the result and must not free it.
const krxEventDescriptor* krxFindEventDescriptor(std::uint16_t source, std::uint16_t index,
                                                 std::uint16_t number) {
    for (const krxXlateTable& table : kTables) {
        // The source has to be compared first, because index values repeat: 9 and 3 occur for
        // async and for sync events, with different texts.
        if (table.source != source) continue;
        // The first hit wins. A default matches everything of its source, so a table listed after
        // it would never be reached.
        if (const krxEventDescriptor* entry = entryFor(table, index, number)) return entry;
    }
    // Reached just for a source without any table, since each of the four sources listed has a
    // default. Callers must be ready for null, as the source is a plain 16-bit number.
    return nullptr;
}
