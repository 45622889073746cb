// Root, interfaces, machines, the controller scan and the battery page,
// against scripted controllers behind the recording driver port.
#include "alloc_hook.h"
#include "fake_host.h"

#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/battery_info.h>
#include <rqdx/rqdx_driver.h>
#include <vemorlib/bbuinfo.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The high byte is the major version and the low byte the minor, both in binary: 0x20 is 32 and
// 0x2B is 43.
constexpr std::uint16_t kSupported = 0x0220;    // 2.32
constexpr std::uint16_t kUnsupported = 0x022B;  // 2.43

FakeController At(std::uint16_t level) {
    FakeController c;
    c.level = level;
    return c;
}

// Opens a root and reaches the local machine, as the console does.
class ScanTest : public ::testing::Test {
protected:
    // Each step fills the list that the next one indexes. The count checks are fatal, so a test
    // body does not run with a missing interface or machine.
    void SetUp() override {
        ASSERT_TRUE(root.Open(0));
        ASSERT_TRUE(root.EnumInterfaces());
        ASSERT_EQ(root.GetInterfaces().Count(), 1);
        ASSERT_TRUE(root.GetInterfaces()[0].EnumMachines(nullptr));
        ASSERT_EQ(root.GetInterfaces()[0].GetMachines().Count(), 1);
    }
    // Looked up at each use instead of being kept, since EnumInterfaces and EnumMachines fill
    // these lists again.
    CMachine& Machine() { return root.GetInterfaces()[0].GetMachines()[0]; }
    // Gives controller numbers in list order. A number is not a position: when the middle one of
    // three is dropped, the result is {0, 2}.
    std::vector<int> Numbers() {
        std::vector<int> out;
        for (const CController& c : Machine().GetControllers()) out.push_back(c.GetNumber());
        return out;
    }

    FakeHost host;  // before the root: the port outlives it
    CRoot root;
};

TEST_F(ScanTest, TheLocalHostIsOneInterfaceWithOneMachine) {
    const CInterface& i = root.GetInterfaces()[0];
    EXPECT_STREQ(i.GetName(), "(UNIX)");
    EXPECT_EQ(i.GetIndex(), 0);
    EXPECT_EQ(i.GetFlags() & CInterface::kFlagLogin, 0u);
    CMachine& m = Machine();
    EXPECT_STREQ(m.GetName(), "Local_Sys");
    EXPECT_EQ(m.GetHostInfo().IsRemote(), 0u);
    EXPECT_EQ(m.GetHostInfo().IsLoginRequired(), 0u);
    EXPECT_EQ(m.GetHostInfo().GetThirdFlag(), 1u);  // local

    // Naming a machine raises the login flag, which the null passed in SetUp left clear. The mask
    // keeps other flags out of the comparison.
    ASSERT_TRUE(root.GetInterfaces()[0].EnumMachines("Local"));
    EXPECT_EQ(root.GetInterfaces()[0].GetFlags() & CInterface::kFlagLogin, CInterface::kFlagLogin);
}

TEST_F(ScanTest, NoControllersScansToAnEmptyList) {
    // Finding no controllers is a success with an empty list, unlike a scan that found some and
    // could keep none.
    ASSERT_TRUE(Machine().ConnectAll());
    EXPECT_EQ(Machine().GetError(), 0u);
    EXPECT_EQ(Machine().GetControllers().Count(), 0);
}

TEST_F(ScanTest, TheHostInformationComesFromTheTransport) {
    host.controllers = {At(kSupported)};
    ASSERT_TRUE(Machine().Connect());
    const HostInfoBlock& h = Machine().GetHostInfo();
    EXPECT_EQ(h.GetOsType(), krxOsInfoLayout::kTypeValue);
    // One byte more than the field, to leave room for a terminator when the name fills it.
    char name[HostInfoLayout::kOsNameSize + 1];
    h.GetOsName(name);
    EXPECT_STREQ(name, "SCO OpenServer");
    EXPECT_EQ(h.GetMemoryKb(), 0u);  // the local transport knows no memory or processors
    EXPECT_FALSE(h.HasProcessors());
    ASSERT_EQ(Machine().GetControllers().Count(), 1);
    // The controller's host information must equal the machine's, which the scan has just filled.
    EXPECT_EQ(Machine().GetControllers()[0].GetHostInfo(), h);
}

// Which controllers each scan keeps, and the word it leaves.
TEST_F(ScanTest, KeptControllersAndTheScanWord) {
    struct Case {
        const char* what;
        std::vector<FakeController> controllers;
        bool all;
        std::vector<int> kept;
        std::uint32_t error;
    };
    // With request 0x04 refused the controller cannot be read, so even ConnectAll has to drop it.
    FakeController noCache = At(kSupported);
    noCache.failing[0x04] = 0xFFF8;
    // Connect keeps supported controllers, and ConnectAll also keeps those with unsupported
    // firmware. A failure becomes the scan's error word only if nothing was kept; otherwise the
    // word is 0, wherever in the scan the failure came.
    const Case cases[] = {
        {"one supported", {At(kSupported)}, false, {0}, 0},
        {"several", {At(0x0112), At(kSupported), At(0x022A)}, false, {0, 1, 2}, 0},
        {"unsupported dropped by Connect", {At(kSupported), At(kUnsupported), At(kSupported)}, false, {0, 2}, 0},
        {"unsupported kept by ConnectAll", {At(kSupported), At(kUnsupported), At(kSupported)}, true, {0, 1, 2}, 0},
        {"level just below a range", {At(0x0111)}, false, {}, vemorErrFirmwareVersion},
        {"only unsupported, ConnectAll", {At(0x0111)}, true, {0}, 0},
        {"unreadable dropped", {noCache, At(kSupported)}, true, {1}, 0},
        {"a later failure is forgotten once one was kept", {At(kSupported), noCache}, false, {0}, 0},
        {"nothing kept", {noCache}, true, {}, krxControllerStatus(0xFFF8)},
    };
    // The same machine is scanned for every case, so each one also shows that the list and error
    // word of the case before are replaced.
    for (const Case& c : cases) {
        host.controllers = c.controllers;
        const bool ok = c.all ? Machine().ConnectAll() : Machine().Connect();
        EXPECT_EQ(ok, c.error == 0) << c.what;
        EXPECT_EQ(Machine().GetError(), c.error) << c.what;
        EXPECT_EQ(Numbers(), c.kept) << c.what;
    }
}

TEST_F(ScanTest, AnUnsupportedControllerKeepsItsNumberAndLevel) {
    host.controllers = {At(kUnsupported)};
    ASSERT_TRUE(Machine().ConnectAll());
    const CController& c = Machine().GetControllers()[0];
    // The controller's own error word is set although the scan succeeded. Number and level stay
    // readable, so a caller can still show which controller it is and why it cannot be used.
    EXPECT_EQ(c.GetError(), vemorErrFirmwareVersion);
    EXPECT_EQ(c.GetNumber(), 0);
    EXPECT_EQ(c.GetFirmwareLevel(), kUnsupported);
    EXPECT_FALSE(c.IsFirmwareSupported());
    // The controller record is not read past the level check.
    const auto ops = host.Opcodes(0);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x5Fu), 0);
}

TEST_F(ScanTest, AControllerThatFailsToReadHasNoNumber) {
    struct Case {
        const char* what;
        std::uint16_t driverVersion;
        std::uint32_t failing;
        std::uint32_t error;
    };
    // A driver version of 0x8001 has its top bit set and is negative as a signed 16-bit value. The
    // other cases use 0x0305, which passes, so that the one failing request is the cause of the
    // error.
    const Case cases[] = {
        {"driver version 0", 0, 0, vemorErrDriverVersion},
        {"driver version negative", 0x8001, 0, vemorErrDriverVersion},
        {"cache information", 0x0305, 0x04, krxControllerStatus(0xFFF0)},
        {"controller information", 0x0305, 0x28, krxControllerStatus(0xFFF0)},
        {"controller record", 0x0305, 0x5F, krxControllerStatus(0xFFF0)},
    };
    for (const Case& c : cases) {
        host.driverVersion = c.driverVersion;
        host.controllers = {At(kSupported)};
        // A zero in the table means that no request is made to fail.
        if (c.failing) host.controllers[0].failing[c.failing] = 0xFFF0;
        // Built directly rather than through a scan, which would drop a controller that cannot be
        // read and leave nothing to ask for its number.
        const CController controller(0, 0, HostInfoBlock());
        EXPECT_EQ(controller.GetError(), c.error) << c.what;
        EXPECT_EQ(controller.GetNumber(), -1) << c.what;
    }
}

TEST_F(ScanTest, FirmwareLevelRanges) {
    struct Case {
        std::uint16_t level;
        bool supported;
    };
    // The values sit on both sides of each limit. Supported are 0x0112 to 0x012A and 0x0212 to
    // 0x022A, that is 1.18 to 1.42 and 2.18 to 2.42, limits included.
    const Case cases[] = {{0x0111, false}, {0x0112, true}, {0x012A, true}, {0x012B, false},
                          {0x0211, false}, {0x0212, true}, {0x022A, true}, {0x022B, false}};
    for (const Case& c : cases) {
        host.controllers = {At(c.level)};
        const CController controller(0, 0, HostInfoBlock());
        EXPECT_EQ(controller.IsFirmwareSupported(), c.supported) << std::hex << c.level;
        EXPECT_EQ(controller.GetError(), c.supported ? 0u : vemorErrFirmwareVersion) << std::hex << c.level;
        // The number is 0 in the unsupported cases too; -1 is left for controllers that could not
        // be read.
        EXPECT_EQ(controller.GetNumber(), 0);
    }
}

TEST_F(ScanTest, ScanOutOfMemoryReportsIt) {
    host.controllers = {At(kSupported)};
    // Declared after the fake controllers are in place and in force until the end of the test, so
    // it is the scan that runs out of memory and not the preparation.
    FailingAllocations fail;  // every allocation of the object model
    EXPECT_FALSE(Machine().Connect());
    EXPECT_EQ(Machine().GetError(), vemorErrNoMemory);
    EXPECT_EQ(Machine().GetControllers().Count(), 0);
}

TEST_F(ScanTest, MachineCopiesKeepTheControllers) {
    host.controllers = {At(kSupported), At(kSupported)};
    ASSERT_TRUE(Machine().Connect());
    // The copy carries its own controller list, numbers included, and not just the machine's name.
    CMachine copy(Machine());
    ASSERT_EQ(copy.GetControllers().Count(), 2);
    EXPECT_EQ(copy.GetControllers()[1].GetNumber(), 1);
    EXPECT_STREQ(copy.GetName(), "Local_Sys");
    // Copying an open root counts as one more use of the library. The copy also takes the whole
    // tree along, from the interfaces down to the controllers.
    CRoot second(root);
    EXPECT_EQ(CRoot::GetUseCount(), 2);
    EXPECT_EQ(second.GetInterfaces()[0].GetMachines()[0].GetControllers().Count(), 2);
}

TEST_F(ScanTest, WithoutControllersTheBrandingIsNeutral) {
    EXPECT_EQ(Machine().GetCommonBranding(), EditionNeutralRecord());
    host.controllers = {At(kSupported)};
    ASSERT_TRUE(Machine().Connect());
    // A controller that named no vendor gives the neutral record as well.
    EXPECT_EQ(Machine().GetCommonBranding(), EditionNeutralRecord());
    EXPECT_STREQ(EditionNeutralRecord().GetVendor(), "");
}

TEST_F(ScanTest, ALoginIsGivenOnlyToARemoteSystem) {
    host.controllers = {At(kSupported)};
    // For the local machine a login is ignored and the scan still succeeds; it is not an error to
    // give one.
    ASSERT_TRUE(Machine().ConnectWithLogin("operator", "secret"));
    EXPECT_STREQ(Machine().GetUser(), "");  // local: neither is passed on or kept
    EXPECT_EQ(Machine().GetControllers().Count(), 1);
}

// ---- the root and the library's use count -------------------------------

TEST(Root, TwoRootsOpenAndCloseTheLibraryOnce) {
    // Declared before the roots so that it is destroyed after them and is still there when the
    // last root closes the library.
    FakeHost host;
    {
        CRoot a, b;
        ASSERT_TRUE(a.Open(0));
        ASSERT_TRUE(b.Open(0));
        EXPECT_TRUE(a.Open(0));  // a root counts once
        EXPECT_EQ(CRoot::GetUseCount(), 2);
        // Two open roots share one opening of the device. The inner block then ends both, and the
        // single close is counted after it, once the use count is back at 0.
        EXPECT_EQ(host.port.opens, 1);
        {
            CRoot never;  // a root that was never opened leaves the count alone
        }
        EXPECT_EQ(CRoot::GetUseCount(), 2);
    }
    EXPECT_EQ(CRoot::GetUseCount(), 0);
    EXPECT_EQ(host.port.closes, 1);
}

TEST(Root, ACopyOfAClosedRootDoesNotCount) {
    FakeHost host;
    CRoot a;
    // The copy takes over the closed state, with open mode -1, so it holds no use that its
    // destructor would have to give back.
    CRoot b(a);
    EXPECT_EQ(CRoot::GetUseCount(), 0);
    EXPECT_EQ(b.GetOpenMode(), -1);
}

TEST(Root, OpenFailsWhenTheDeviceCannotBeOpened) {
    FakeHost host;
    // Makes the port refuse to open. The failed root must not be counted, or the library would
    // seem to be in use with no device open.
    host.port.openErrno = ENOENT;
    CRoot root;
    EXPECT_FALSE(root.Open(0));
    EXPECT_EQ(root.GetError(), vemorErrInitFailed);
    EXPECT_EQ(CRoot::GetUseCount(), 0);
}

TEST(Root, InterfacesNeedAnOpenRoot) {
    FakeHost host;
    CRoot root;
    // Refused before the transport is asked, as the empty call list shows. The root has to be
    // opened first.
    EXPECT_FALSE(root.EnumInterfaces());
    EXPECT_EQ(root.GetError(), vemorErrNotSupported);
    EXPECT_EQ(root.GetInterfaces().Count(), 0);
    EXPECT_TRUE(host.port.calls.empty());
}

TEST(Root, InterfaceListingOutOfMemory) {
    FakeHost host;
    CRoot root;
    ASSERT_TRUE(root.Open(0));
    // Starts after Open has succeeded, so that the listing is what fails. The list must then be
    // empty and not partly filled.
    FailingAllocations fail;
    EXPECT_FALSE(root.EnumInterfaces());
    EXPECT_EQ(root.GetError(), vemorErrNoMemory);
    ASSERT_TRUE(root.GetInterfaces().Count() == 0);
}

TEST(Machine, ARemoteSystemThatNeedsALoginIsRefusedWithoutOne) {
    FakeHost host;
    // Constructed by hand as a remote system that needs a login, so no root is opened and no
    // interface is listed.
    CMachine remote("far", 1, 1, 1, 0);
    EXPECT_EQ(remote.GetHostInfo().GetThirdFlag(), 0u);
    EXPECT_FALSE(remote.Connect());
    EXPECT_EQ(remote.GetError(), vemorErrInvalidParameter);
    EXPECT_FALSE(remote.ConnectAll());
    EXPECT_EQ(remote.GetError(), vemorErrInvalidParameter);
    // The refusal comes from the machine's own flags, before the port is opened or called.
    EXPECT_TRUE(host.port.calls.empty());
    EXPECT_EQ(host.port.opens, 0);
}

TEST(Machine, ALoginBeyondTheTransportsLimitsIsRefused) {
    FakeHost host;
    CMachine remote("far", 1, 1, 1, 0);
    // A password of 42 characters and a user of 41 are each too long. They are tried in separate
    // calls, each with a short partner, so that both checks are exercised, and neither call opens
    // the port.
    const std::string longPassword(42, 'p');
    EXPECT_FALSE(remote.ConnectWithLogin("user", longPassword.c_str()));
    EXPECT_EQ(remote.GetError(), vemorErrInvalidParameter);
    const std::string longUser(41, 'u');
    EXPECT_FALSE(remote.ConnectAllWithLogin(longUser.c_str(), "pw"));
    EXPECT_EQ(remote.GetError(), vemorErrInvalidParameter);
    EXPECT_EQ(host.port.opens, 0);
    // Within the limits the login goes to the transport (which knows no remote systems).
    EXPECT_FALSE(remote.ConnectWithLogin("user", "pw"));
    EXPECT_EQ(remote.GetError(), krxErrBadHandle);
    // The user name is kept even though the connection failed.
    EXPECT_STREQ(remote.GetUser(), "user");
}

// A transport that reaches one remote system needing a login, and notes what connect was given.
struct RemoteTransport {
    // Static because the transport table holds plain function pointers, which carry no object. The
    // values therefore last as long as the process and not just for one test.
    static inline const char* user = nullptr;
    static inline const char* password = nullptr;
    static inline int connects = 0;

    static krxStatus Enum(std::uint8_t* records, int* count) {
        // Clears the record first, which is what leaves the first flag byte at 0. The 5 written to
        // the second byte comes out again as the machine's third flag.
        std::memset(records, 0, krxSystemRecordLayout::kSize);
        le::put8(records, krxSystemRecordLayout::kFlags + 1, 5);  // first flag byte 0: login needed
        le::putText(records, krxSystemRecordLayout::kName, krxSystemRecordLayout::kNameSize, "far");
        *count = 1;
        return 0;
    }
    static krxStatus Connect(const char*, std::uint8_t* flag, int* handle, const char* u, const char* p) {
        ++connects;
        // Keeps the pointers and not the text, so the test can tell whether it was handed the
        // caller's own buffer. They are good only while that buffer lives.
        user = u;
        password = p;
        *flag = 0;
        *handle = 7;
        return 0;
    }
    static krxStatus Disconnect(int) { return 0; }
    // Reports no controllers, so a connection succeeds with an empty list and the scan has nothing
    // to read.
    static krxStatus Count(int, std::uint32_t* count) {
        *count = 0;
        return 0;
    }
    static krxStatus Execute(int, std::uint16_t, krxRequestHeader*) { return 0; }
};
const krxTransport kRemote{"remote", &RemoteTransport::Enum, nullptr, &RemoteTransport::Connect,
                           &RemoteTransport::Disconnect, &RemoteTransport::Count, &RemoteTransport::Execute};

TEST_F(ScanTest, ARemoteLoginIsPassedThroughAndNeverKept) {
    // Entry 1 becomes the second interface. The interfaces must be listed again, because SetUp
    // made its list before this entry was set.
    ASSERT_EQ(krxSetTransportEntry(1, &kRemote), 0u);
    ASSERT_TRUE(root.EnumInterfaces());
    ASSERT_EQ(root.GetInterfaces().Count(), 2);
    CInterface& far = root.GetInterfaces()[1];
    EXPECT_STREQ(far.GetName(), "remote");
    ASSERT_TRUE(far.EnumMachines(nullptr));
    ASSERT_EQ(far.GetMachines().Count(), 1);
    CMachine& m = far.GetMachines()[0];
    EXPECT_EQ(m.GetHostInfo().IsRemote(), 1u);
    EXPECT_EQ(m.GetHostInfo().IsLoginRequired(), 1u);
    EXPECT_EQ(m.GetHostInfo().GetThirdFlag(), 5u);
    // Without a login the machine refuses by itself; the count of 0 shows that the transport was
    // not asked.
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(RemoteTransport::connects, 0);

    char password[] = "s3cr3t-Pa55";
    ASSERT_TRUE(m.ConnectWithLogin("operator", password));
    // Both sides are character pointers, so this compares addresses and not text. An equal copy
    // elsewhere in memory would fail it.
    EXPECT_EQ(RemoteTransport::password, password);  // the caller's own text, not a copy
    EXPECT_STREQ(RemoteTransport::user, "operator");
    EXPECT_STREQ(m.GetUser(), "operator");
    const CMachine copy(m);
    for (const CMachine* kept : std::initializer_list<const CMachine*>{&m, &copy}) {
        // Searches the raw bytes of the machine and of its copy. The string is built with an
        // explicit length, so zero bytes inside the object do not end the search early. Text held
        // behind a pointer is not covered.
        const auto* bytes = reinterpret_cast<const char*>(kept);
        const std::string memory(bytes, sizeof(CMachine));
        EXPECT_EQ(memory.find(password), std::string::npos) << "the password stays in the machine";
    }
    // The transport table is shared by the whole process. With the entry left in place, SetUp of a
    // later test would find two interfaces where it requires one.
    krxSetTransportEntry(1, nullptr);
}

// ---- the battery page ------------------------------------------------------

FakeController WithBattery() {
    namespace b = rqdx::batteryinfo;
    FakeController c = At(kSupported);
    c.version = 0x02280010;  // 2.40: battery pages exist
    c.battery = true;
    std::uint8_t* p = c.page.data();
    // The fields get different values, so a getter that reads the wrong offset shows up as a wrong
    // number.
    le::put8(p, b::kIdByte1, 0x12);
    le::put8(p, b::kIdByte2, 0x34);
    le::put8(p, b::kIdByte3, 0x56);
    le::put16(p, b::kIdWord, 0x789A);
    le::put32(p, b::kIdSerial, 0xDEADBEEF);
    le::put32(p, b::kDevice1Low, 0x11111111);
    le::put32(p, b::kDevice1High, 0x22222222);
    le::put32(p, b::kDevice2Low, 0x33333333);
    le::put32(p, b::kDevice2High, 0x44444444);
    le::put16(p, b::kVoltage, 8123);
    // Stored as 0xFFFB; the getter must read it back as a signed value to give -5 and not 65531.
    le::put16(p, b::kTemperature, static_cast<std::uint16_t>(-5));
    le::put16(p, b::kChargeLevel, 950);
    le::put16(p, b::kCapacity, 1200);
    le::putText(p, b::kStatusText, b::kStatusTextSize, "Charging");
    std::memset(p + b::kFaultText, 'F', b::kFaultTextSize);  // fills its field: no terminator
    return c;
}

TEST_F(ScanTest, TheBatteryPageIsReadWhenABatteryIsPresent) {
    host.controllers = {WithBattery()};
    ASSERT_TRUE(Machine().Connect());
    CController& c = Machine().GetControllers()[0];
    // Presence is asked of the controller; the page itself is read when CBbuInfo is constructed.
    ASSERT_TRUE(c.HasBbu());
    const CBbuInfo bbu(&c);
    ASSERT_TRUE(bbu.IsValid());
    EXPECT_EQ(bbu.GetError(), 0u);
    EXPECT_EQ(bbu.GetIdByte(1), 0x12);
    EXPECT_EQ(bbu.GetIdByte(3), 0x56);
    EXPECT_EQ(bbu.GetIdWord(), 0x789A);
    EXPECT_EQ(bbu.GetIdSerial(), 0xDEADBEEFu);
    // The two 32-bit words join with the high one on top: 0x22222222 and 0x11111111 become
    // 0x2222222211111111.
    EXPECT_EQ(bbu.GetDeviceId(1), 0x2222222211111111u);
    EXPECT_EQ(bbu.GetDeviceId(2), 0x4444444433333333u);
    EXPECT_EQ(bbu.GetVoltage(), 8123);
    EXPECT_EQ(bbu.GetTemperature(), -5);
    EXPECT_EQ(bbu.GetChargeLevel(), 950);
    EXPECT_EQ(bbu.GetCapacity(), 1200);
    EXPECT_EQ(bbu.GetStatusText(), "Charging");
    // The length is bounded by the field size, since this text has no terminator to stop at.
    EXPECT_EQ(bbu.GetFaultStatusText(), std::string(rqdx::batteryinfo::kFaultTextSize, 'F'));
}

TEST_F(ScanTest, NoBatteryMeansNoRequest) {
    struct Case {
        const char* what;
        std::uint32_t version;
        bool battery;
    };
    // Each case breaks one of the two conditions and keeps the other: firmware 2.40 without a
    // battery, then a battery under 0x0226, which is 2.38.
    const Case cases[] = {
        {"no battery present", 0x02280010, false},
        {"firmware before battery pages", 0x02260010, true},
    };
    for (const Case& k : cases) {
        FakeController fc = WithBattery();
        fc.version = k.version;
        fc.battery = k.battery;
        host.controllers = {fc};
        ASSERT_TRUE(Machine().Connect()) << k.what;
        CController& c = Machine().GetControllers()[0];
        // Forgets the requests of the scan, so that whatever remains would come from CBbuInfo.
        host.port.calls.clear();
        CBbuInfo bbu(&c);
        EXPECT_FALSE(bbu.IsValid()) << k.what;
        EXPECT_EQ(bbu.GetError(), vemorErrNotSupported) << k.what;
        EXPECT_TRUE(host.port.calls.empty()) << k.what;
    }
    // A null controller is accepted and gives an invalid page.
    CBbuInfo none(nullptr);
    EXPECT_FALSE(none.IsValid());
}

TEST_F(ScanTest, AFailedBatteryReadKeepsTheStatus) {
    host.controllers = {WithBattery()};
    // Request 0x85 reads the battery page. Connect still succeeds with it failing, because the
    // scan does not read that page, and the error shows up in CBbuInfo with the controller's
    // status inside it.
    host.controllers[0].failing[0x85] = 0xFFF7;
    ASSERT_TRUE(Machine().Connect());
    CBbuInfo bbu(&Machine().GetControllers()[0]);
    EXPECT_FALSE(bbu.IsValid());
    EXPECT_EQ(bbu.GetError(), krxControllerStatus(0xFFF7));
}

}  // namespace
