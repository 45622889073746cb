// The top of the object tree. CRoot opens the access library for the
// process and lists its transports as CInterface objects; an interface lists
// the systems it reaches as CMachine objects; scanning a machine reads the
// host's information and makes one CController per controller.
#pragma once

#include <vemorlib/controller.h>
#include <vemorlib/edition.h>
#include <vemorlib/hostinfo.h>
#include <vemorlib/template.h>
#include <vemorlib/vemor_base.h>

#include <cstddef>
#include <cstdint>

class CMachine : public CVemorBase {
public:
    static constexpr std::size_t kNameSize = 256;
    static constexpr std::size_t kUserSize = 41;      // 40 characters and the terminator
    static constexpr std::size_t kPasswordLimit = 41;  // characters the transport takes

    CMachine() = default;
    // From a transport's system entry; the third flag is 1 for a local system.
    CMachine(const char* name, int transport, std::uint32_t remote, std::uint32_t loginRequired,
             std::uint32_t thirdFlag);

    CMachine(const CMachine& other);
    CMachine& operator=(const CMachine& other);
    CMachine(CMachine&& other) noexcept = default;
    CMachine& operator=(CMachine&& other) noexcept = default;

    // Connects to the system and makes one controller object per controller
    // that could be read; keepUnsupported also keeps those whose firmware
    // level is unsupported. The password is passed on, never kept.
    bool ScanControllers(int transport, const char* name, const char* user, const char* password,
                         bool keepUnsupported);
    // Refuses a remote system that needs a login; otherwise scans without one.
    bool Connect();
    bool ConnectAll();
    // A remote system gets the user and password; a local one neither.
    bool ConnectWithLogin(const char* user, const char* password);
    bool ConnectAllWithLogin(const char* user, const char* password);

    // The edition all controllers share, or the neutral edition when they
    // differ in their vendor word or there is none.
    EditionRecord GetCommonBranding() const;

    int GetTransport() const { return transport_; }
    const char* GetName() const { return name_; }
    const char* GetUser() const { return user_; }
    const HostInfoBlock& GetHostInfo() const { return host_; }
    KRXArray<CController>& GetControllers() { return controllers_; }
    const KRXArray<CController>& GetControllers() const { return controllers_; }

private:
    bool ConnectLogin(const char* user, const char* password, bool keepUnsupported);
    bool ReadHost();
    bool AddController(CController& controller);

    std::int32_t transport_ = 0;
    std::uint32_t reserved_ = 0;
    char name_[kNameSize] = {};
    char user_[kUserSize] = {};
    HostInfoBlock host_;
    KRXArray<CController> controllers_;
};

class CInterface : public CVemorBase {
public:
    static constexpr std::size_t kNameSize = 20;
    static constexpr int kSystemCapacity = 16;
    static constexpr std::uint32_t kFlagLogin = 1;  // the last enumeration carried a login text

    CInterface() = default;
    CInterface(const char* name, int index);

    CInterface(const CInterface& other);
    CInterface& operator=(const CInterface& other);
    CInterface(CInterface&& other) noexcept = default;
    CInterface& operator=(CInterface&& other) noexcept = default;

    // Lists the systems of this transport; loginText, when given, goes to
    // the transport with the request.
    bool EnumMachines(const char* loginText);

    const char* GetName() const { return name_; }
    int GetIndex() const { return index_; }
    std::uint32_t GetFlags() const { return flags_; }
    KRXArray<CMachine>& GetMachines() { return machines_; }
    const KRXArray<CMachine>& GetMachines() const { return machines_; }

private:
    char name_[kNameSize] = {};
    std::int32_t index_ = 0;
    std::uint32_t flags_ = 0;
    KRXArray<CMachine> machines_;
};

class CRoot : public CVemorBase {
public:
    static constexpr int kTransportCapacity = 8;

    CRoot() = default;
    // A copy counts itself among the library's users when the library is open.
    CRoot(const CRoot& other);
    CRoot& operator=(const CRoot& other);
    // The last open root closes the library.
    ~CRoot();

    // Opens the access library for the first root of the process; a non-zero
    // mode also runs its start hook. vemorErrInitFailed when it cannot be opened.
    bool Open(int mode);
    // vemorErrNotSupported before Open.
    bool EnumInterfaces();

    int GetOpenMode() const { return openMode_; }
    KRXArray<CInterface>& GetInterfaces() { return interfaces_; }
    const KRXArray<CInterface>& GetInterfaces() const { return interfaces_; }

    // Open roots of the process.
    static int GetUseCount();

private:
    void CountIn();

    std::int32_t openMode_ = -1;
    KRXArray<CInterface> interfaces_;
    bool counted_ = false;
};
