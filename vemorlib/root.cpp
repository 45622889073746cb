#include <vemorlib/vemor.h>

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace {
// Open roots of the process: the first opens the library, the last closes it.
int g_useCount = 0;
}  // namespace

int CRoot::GetUseCount() { return g_useCount; }

CRoot::CRoot(const CRoot& other) : CVemorBase(other), openMode_(other.openMode_) {
    if (!interfaces_.Assign(other.interfaces_)) SetError(vemorErrNoMemory);
    CountIn();
}

CRoot& CRoot::operator=(const CRoot& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    openMode_ = other.openMode_;
    if (!interfaces_.Assign(other.interfaces_)) SetError(vemorErrNoMemory);
    CountIn();
    return *this;
}

void CRoot::CountIn() {
    if (!counted_ && g_useCount >= 1) {
        ++g_useCount;
        counted_ = true;
    }
}

CRoot::~CRoot() {
    if (counted_ && --g_useCount == 0) krxClose();
    interfaces_.SetSize(0);
}

bool CRoot::Open(int mode) {
    openMode_ = mode;
    // A root counts once, however often it is opened.
    if (counted_) return true;
    if (g_useCount == 0 && krxOpen(mode) != 0) return Fail(vemorErrInitFailed);
    ++g_useCount;
    counted_ = true;
    SetError(krxSuccess);
    return true;
}

bool CRoot::EnumInterfaces() {
    if (openMode_ == -1) return Fail(vemorErrNotSupported);
    interfaces_.SetSize(0);
    using Name = char[krxTransportNameSize];
    auto* names = static_cast<Name*>(VemorAllocate(sizeof(Name) * kTransportCapacity));
    if (!names) return Fail(vemorErrNoMemory);
    std::memset(names, 0, sizeof(Name) * kTransportCapacity);
    std::uint16_t count = kTransportCapacity;
    const bool listed = Keep(krxListTransports(&count, names));
    if (count > kTransportCapacity) count = kTransportCapacity;
    bool ok = listed;
    if (ok && !interfaces_.SetSize(count)) ok = Fail(vemorErrNoMemory);
    for (int i = 0; ok && i < count; ++i) {
        char name[krxTransportNameSize + 1] = {};
        std::memcpy(name, names[i], le::textLength(names[i], 0, krxTransportNameSize));
        interfaces_[i] = CInterface(name, i);
    }
    VemorFree(names);
    return ok;
}

// ---- CInterface ----------------------------------------------------------

CInterface::CInterface(const char* name, int index) : index_(index) {
    le::putText(name_, 0, kNameSize, name);
}

CInterface::CInterface(const CInterface& other) : CVemorBase(other) { *this = other; }

CInterface& CInterface::operator=(const CInterface& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    std::memcpy(name_, other.name_, kNameSize);
    index_ = other.index_;
    flags_ = other.flags_;
    if (!machines_.Assign(other.machines_)) SetError(vemorErrNoMemory);
    return *this;
}

bool CInterface::EnumMachines(const char* loginText) {
    machines_.SetSize(0);
    auto* entries = static_cast<krxSystemEntry*>(VemorAllocate(sizeof(krxSystemEntry) * kSystemCapacity));
    if (!entries) return Fail(vemorErrNoMemory);
    for (int i = 0; i < kSystemCapacity; ++i) new (&entries[i]) krxSystemEntry();
    if (loginText) {
        le::putText(entries[0].name, 0, sizeof entries[0].name, loginText);
        flags_ |= kFlagLogin;
    } else {
        flags_ &= ~kFlagLogin;
    }
    std::uint16_t count = kSystemCapacity;
    bool ok = Keep(krxEnumSystems(static_cast<std::uint16_t>(index_), &count, entries));
    if (count > kSystemCapacity) count = kSystemCapacity;
    if (ok && !machines_.SetSize(count)) ok = Fail(vemorErrNoMemory);
    for (int i = 0; ok && i < count; ++i) {
        const krxSystemEntry& e = entries[i];
        char name[sizeof e.name + 1] = {};
        std::memcpy(name, e.name, le::textLength(e.name, 0, sizeof e.name));
        machines_[i] = CMachine(name, index_, e.remote, e.available, e.secondFlag);
    }
    VemorFree(entries);
    return ok;
}
