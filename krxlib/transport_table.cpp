// The transport table, library start and end, and system enumeration.
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <cstdlib>
#include <cstring>

namespace {

// A null name marks a free slot. Slot 0 is the local transport, the fallback for the functions
// below, and krxSetTransportEntry refuses to replace it.
krxTransport g_table[krxTransportCapacity] = {
    {"(UNIX)", krxLocalEnumSystems, nullptr, krxLocalConnect, krxLocalDisconnect,
     krxLocalGetControllerCount, krxLocalExecute},
    {}, {}, {},
};
// Null until krxOpen or krxConnectSystem has run. It points into the table, so it follows whatever
// is stored in that slot.
krxTransport* g_current = nullptr;
int g_handle = -1;
// Holds the result of krxOpen alone; krxConnectSystem returns its status without storing it here.
krxStatus g_openStatus = krxSuccess;

constexpr const char* kLocalSystem = "Local_Sys";

// The range is tested first, so an index past the table is never used to read a name.
bool validTransport(std::uint16_t index) {
    return index < krxTransportCapacity && g_table[index].name != nullptr;
}

}  // namespace

int krxInitHook() { return 0; }
int krxExitHook() { return 0; }

// Makes the local transport current even when its connect fails. The return value is just 0 or -1;
// the status behind it stays available through krxGetOpenStatus.
int krxOpen(int flag) {
    if (flag) krxInitHook();
    g_current = &g_table[0];
    std::uint8_t connectFlag = 0xFF;
    g_openStatus = g_current->connect(kLocalSystem, &connectFlag, &g_handle, nullptr, nullptr);
    return g_openStatus == krxSuccess ? 0 : -1;
}

krxStatus krxGetOpenStatus() { return g_openStatus; }

krxStatus krxClose() {
    if (!g_current) return krxErrNoTransport;
    g_current->disconnect(g_handle);
    krxExitHook();
    return krxSuccess;
}

// On entry count is the room in names, on return the number of names written.
krxStatus krxListTransports(std::uint16_t* count, char (*names)[krxTransportNameSize]) {
    std::uint16_t copied = 0;
    for (std::size_t i = 0; i < krxTransportCapacity && copied < *count; ++i) {
        // The list ends at the first free slot.
        if (!g_table[i].name) break;
        le::putText(names[copied], 0, krxTransportNameSize, g_table[i].name);
        ++copied;
    }
    *count = copied;
    return krxSuccess;
}

// On entry count is the room in entries, on return the number filled. If the transport fails,
// count and entries keep their values.
krxStatus krxEnumSystems(std::uint16_t transport, std::uint16_t* count, krxSystemEntry* entries) {
    namespace rec = krxSystemRecordLayout;
    if (!validTransport(transport)) return krxErrBadHandle;
    const std::uint16_t capacity = *count;
    // At least one record is allocated, because calloc may return null for a size of zero and that
    // would look like a lack of memory.
    auto* records = static_cast<std::uint8_t*>(std::calloc(capacity ? capacity : 1, rec::kSize));
    if (!records) return krxErrNoMemory;

    if (capacity > 0) {
        // The caller's filter travels in the first record's name.
        const std::size_t n = le::textLength(entries[0].name, 0, sizeof entries[0].name);
        // Keeps one byte free, so the zero from calloc still ends the name.
        const std::size_t kept = n < rec::kNameSize - 1 ? n : rec::kNameSize - 1;
        std::memcpy(records + rec::kName, entries[0].name, kept);
    }
    int found = capacity;
    // The same buffer brings the filter in and the found systems out.
    const krxStatus status = g_table[transport].enumSystems(records, &found);
    if (status != 0) {
        std::free(records);
        return status;
    }
    if (found < 0) found = 0;
    if (found > capacity) found = capacity;  // the transport may report more than there is room for

    // A name that begins with a parenthesis, such as "(UNIX)", marks a local transport.
    const bool remote = g_table[transport].name[0] != '(';
    for (int i = 0; i < found; ++i) {
        const std::uint8_t* r = records + static_cast<std::size_t>(i) * rec::kSize;
        krxSystemEntry& e = entries[i];
        e = krxSystemEntry{};
        e.remote = remote ? 1 : 0;
        e.available = le::get8(r, rec::kFlags) == 0 ? 1 : 0;
        e.secondFlag = le::get8(r, rec::kFlags + 1);
        std::memcpy(e.name, r + rec::kName, le::textLength(r, rec::kName, rec::kNameSize));
    }
    std::free(records);
    *count = static_cast<std::uint16_t>(found);
    return krxSuccess;
}

// The old connection is given up before the new index is checked, so even a bad index ends it and
// leaves the local slot current.
krxStatus krxConnectSystem(std::uint16_t transport, const char* system, const char* user,
                           const char* password) {
    if (g_current) g_current->disconnect(g_handle);
    if (!validTransport(transport)) {
        g_current = &g_table[0];
        return krxErrBadHandle;
    }
    std::uint8_t connectFlag = 0xFF;
    const krxStatus status = g_table[transport].connect(system, &connectFlag, &g_handle, user, password);
    // A failed connect leaves the local entry current but unconnected, so
    // later requests fail until a connect succeeds.
    g_current = status == 0 ? &g_table[transport] : &g_table[0];
    return status;
}

// The count is written on failure too; without a transport it becomes 0.
krxStatus krxGetControllerCount(std::uint16_t* count) {
    std::uint32_t value = 0;
    const krxStatus status = g_current ? g_current->controllerCount(g_handle, &value) : krxErrNoTransport;
    *count = static_cast<std::uint16_t>(value);
    return status;
}

// A null entry frees the slot. The struct is copied, but its name is just a pointer, so the text
// must live as long as the entry.
krxStatus krxSetTransportEntry(std::uint16_t index, const krxTransport* entry) {
    if (index == 0 || index >= krxTransportCapacity) return krxErrBadHandle;
    // An entry that goes away must not stay current.
    if (g_current == &g_table[index] && !entry) g_current = &g_table[0];
    g_table[index] = entry ? *entry : krxTransport{};
    return krxSuccess;
}

krxStatus krxExecute(std::uint16_t controller, krxRequestHeader* header) {
    if (!g_current) return krxErrNoTransport;
    return g_current->execute(g_handle, controller, header);
}
