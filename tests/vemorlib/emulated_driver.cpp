/*
 * Keeps one emulated world in a state file and lets tests replace it, alter it and read back the
 * requests made against it. The global environment creates the file's directory and names the file
 * in RQDX_DRIVER before the first test runs; Install and Change then reach the same file through
 * g_stateFile. TakeTrace and TakeOpcodes drain one shared trace, so a request shows up only in
 * whichever is called first.
 */
#include "emulated_driver.h"

#include <cstdlib>
#include <filesystem>

#include "driver/trace.h"
#include "presets/presets.h"
#include "store/state_store.h"

namespace emulated {

namespace {

std::string g_stateFile;

class Driver : public ::testing::Environment {
public:
    void SetUp() override {
        char dir[] = "/tmp/vemorlib-emulated-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        g_stateFile = dir_ + "/state.json";
        setenv("RQDX_DRIVER", g_stateFile.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

private:
    std::string dir_;
};
// Registered during static initialisation, so SetUp has set the path and the environment variable
// before any test body runs. GoogleTest takes ownership and deletes the object.
const auto* const g_driver = ::testing::AddGlobalTestEnvironment(new Driver);

}  // namespace

void Install(rqdxemu::World world) {
    world.trace = true;
    auto store = rqdxemu::storeFor(g_stateFile);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->replace(std::move(world)), 0) << store->message();
    // Cleared after the swap, so the next TakeTrace or TakeOpcodes starts with the first request
    // made against the new world.
    rqdxemu::clearMemoryTrace();
}

void Change(const std::function<void(rqdxemu::World&)>& change) {
    auto store = rqdxemu::storeFor(g_stateFile);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->transact([&](rqdxemu::World& w) {
        change(w);
        return true;
    }),
              0);
}

rqdxemu::World Preset(const char* name) {
    EXPECT_NE(rqdxemu::findPreset(name), nullptr) << name;
    return rqdxemu::buildPreset(name);
}

rqdxemu::Fault CommandFault(std::uint32_t opcode, std::uint16_t status, bool once) {
    rqdxemu::Fault f;
    f.ioctl = 0x4A00;
    f.matchOpcode = true;
    f.opcode = opcode;
    f.status = status;
    f.once = once;
    return f;
}

rqdxemu::Fault IoctlFault(std::uint32_t ioctl, int error) {
    rqdxemu::Fault f;
    f.ioctl = ioctl;
    f.error = error;
    return f;
}

std::vector<std::string> TakeTrace() {
    std::vector<std::string> lines;
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace()) lines.push_back(rqdxemu::formatTraceLine(e));
    rqdxemu::clearMemoryTrace();
    return lines;
}

std::vector<std::uint32_t> TakeOpcodes() {
    std::vector<std::uint32_t> out;
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace())
        if (e.ioctl == 0x4A00) out.push_back(e.opcode);
    rqdxemu::clearMemoryTrace();
    return out;
}

void Test::SetUp() { ASSERT_TRUE(root_.Open(0)); }

CMachine& Test::Scan() {
    EXPECT_TRUE(root_.EnumInterfaces());
    EXPECT_TRUE(root_.GetInterfaces()[0].EnumMachines(nullptr));
    CMachine& m = root_.GetInterfaces()[0].GetMachines()[0];
    EXPECT_TRUE(m.ConnectAll()) << std::hex << m.GetError();
    return m;
}

}  // namespace emulated
