/*
 * Connects to a local or remote host and collects its controllers. Each connect method checks its
 * arguments and ends in ScanControllers, which connects, reads the host data and then builds the
 * controllers one by one. The host data has to come first, because every controller is constructed
 * with it. The controller list is replaced by each scan, and the error state left at the end
 * decides the result.
 */
#include <vemorlib/vemor.h>

#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <utility>

// A local machine (remote 0) always gets 1 as the third flag, whatever the caller passes.
CMachine::CMachine(const char* name, int transport, std::uint32_t remote, std::uint32_t loginRequired,
                   std::uint32_t thirdFlag)
    : transport_(transport), host_(remote, loginRequired, remote == 0 ? 1 : thirdFlag) {
    le::putText(name_, 0, kNameSize, name);
}

CMachine::CMachine(const CMachine& other) : CVemorBase(other) { *this = other; }

CMachine& CMachine::operator=(const CMachine& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    transport_ = other.transport_;
    reserved_ = other.reserved_;
    std::memcpy(name_, other.name_, kNameSize);
    std::memcpy(user_, other.user_, kUserSize);
    host_ = other.host_;
    if (!controllers_.Assign(other.controllers_)) SetError(vemorErrNoMemory);
    return *this;
}

// Needs the connection to be open. Both parts must succeed, though host_ already holds the system
// data if only the second request fails.
bool CMachine::ReadHost() {
    krxOsInfo os;
    if (!Keep(krxGetOsInfo(&os))) return false;
    host_.SetOsInfo(os);
    std::uint8_t record[HostInfoLayout::kHostRecordSize] = {};
    if (!Keep(krxGetHostInfo(record, HostInfoLayout::kProcessorCount))) return false;
    host_.SetHostRecord(record);
    return true;
}

// Moves the controller into the list, so the caller's object must not be used afterwards. If the
// list cannot grow, the object is left untouched.
bool CMachine::AddController(CController& controller) {
    const int n = controllers_.Count();
    if (!controllers_.SetSize(n + 1)) return Fail(vemorErrNoMemory);
    controllers_[n] = std::move(controller);
    return true;
}

bool CMachine::ScanControllers(int transport, const char* name, const char* user, const char* password,
                               bool keepUnsupported) {
    // Emptied before connecting, so a failed scan does not leave controllers of an earlier one
    // behind.
    controllers_.SetSize(0);
    // On the local transport a failed connect is not final: the next request
    // reports a lasting failure.
    if (!Keep(krxConnectSystem(static_cast<std::uint16_t>(transport), name, user, password)) && transport >= 1)
        return false;
    if (!ReadHost()) return false;
    std::uint16_t count = 0;
    if (!Keep(krxGetControllerCount(&count))) return false;
    bool kept = false;
    for (int n = 0; n < count; ++n) {
        CController controller(n, 0, host_);
        SetError(controller.GetError());
        // A controller with an unsupported firmware version is kept only on request; one with a
        // different error is dropped and the scan goes on.
        const bool keep = controller.GetError() == krxSuccess ||
                          (keepUnsupported && controller.GetError() == vemorErrFirmwareVersion);
        if (!keep) continue;
        if (!AddController(controller)) return false;
        kept = true;
    }
    // One kept controller clears the error of those dropped. If all were dropped, the last one's
    // error remains and the scan fails.
    if (kept) SetError(krxSuccess);
    return GetError() == krxSuccess;
}

bool CMachine::Connect() {
    // A remote host that wants a login is refused here; ConnectWithLogin is the way in.
    if (host_.IsRemote() && host_.IsLoginRequired()) return Fail(vemorErrInvalidParameter);
    return ScanControllers(transport_, name_, nullptr, nullptr, false);
}

bool CMachine::ConnectAll() {
    if (host_.IsRemote() && host_.IsLoginRequired()) return Fail(vemorErrInvalidParameter);
    return ScanControllers(transport_, name_, nullptr, nullptr, true);
}

bool CMachine::ConnectLogin(const char* user, const char* password, bool keepUnsupported) {
    // A local host needs no login, so the user name and password are ignored.
    if (!host_.IsRemote()) return ScanControllers(transport_, name_, nullptr, nullptr, keepUnsupported);
    // A name or password cut to the transport's limits would log in as
    // somebody else or fail later: refuse it before anything is sent.
    const char* u = user ? user : "";
    const char* p = password ? password : "";
    // The two limits differ: kUserSize includes the closing zero, while a password may be exactly
    // kPasswordLimit long.
    if (std::strlen(u) >= kUserSize || std::strlen(p) > kPasswordLimit) return Fail(vemorErrInvalidParameter);
    // The user name is kept in the object; the password is only handed on for this call.
    le::putText(user_, 0, kUserSize, u);
    return ScanControllers(transport_, name_, user_, p, keepUnsupported);
}

bool CMachine::ConnectWithLogin(const char* user, const char* password) {
    return ConnectLogin(user, password, false);
}

bool CMachine::ConnectAllWithLogin(const char* user, const char* password) {
    return ConnectLogin(user, password, true);
}

// Only vendors are compared, and the first controller's edition stands for all of them. Vendors A,
// A, B clear the vendor at the third controller, and an empty vendor yields the neutral record.
EditionRecord CMachine::GetCommonBranding() const {
    EditionRecord common;
    for (int i = 0; i < controllers_.Count(); ++i) {
        const EditionRecord& edition = controllers_[i].GetEdition();
        if (i == 0) {
            common = edition;
        } else if (std::strcmp(edition.GetVendor(), common.GetVendor()) != 0) {
            common.SetVendor("");
            break;
        }
    }
    return common.GetVendor()[0] == '\0' ? EditionNeutralRecord() : common;
}
