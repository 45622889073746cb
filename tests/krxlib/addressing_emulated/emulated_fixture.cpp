/*
 * Gives a test an emulated world and the library opened on it. Before the first test, a global
 * environment creates a temporary directory and points RQDX_DRIVER at a state file in it. start()
 * checks the world, stores it under that path and then opens the library; TearDown() closes it,
 * and current() copies the stored world out.
 */
#include "emulated_fixture.h"

#include <krxlib/krxtransport.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/state_json.h"
#include "store/state_store.h"

namespace addressing {

namespace {

// The seam reads RQDX_DRIVER at its first use in the process, so it is set
// before any test opens the library.
class PrivateState : public ::testing::Environment {
public:
    void SetUp() override {
        char dir[] = "/tmp/krx-addressing-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        file = dir_ + "/state.json";
        ::setenv("RQDX_DRIVER", file.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static inline std::string file;

private:
    std::string dir_;
};
// GoogleTest owns the environment and runs its SetUp before any test, so the path is filled in by
// the time start() reads it.
[[maybe_unused]] const auto* const g_state = ::testing::AddGlobalTestEnvironment(new PrivateState);

}  // namespace

void EmulatedWorld::start(const rqdxemu::World& world) {
    ASSERT_EQ(rqdxemu::checkWorld(world), "") << "the test's world itself";
    ASSERT_EQ(rqdxemu::storeFor(PrivateState::file)->replace(world), 0);
    ASSERT_EQ(krxOpen(0), 0);
}

void EmulatedWorld::TearDown() { krxClose(); }

rqdxemu::World EmulatedWorld::current() {
    rqdxemu::World out;
    EXPECT_EQ(rqdxemu::storeFor(PrivateState::file)->transact([&](rqdxemu::World& w) {
        out = w;
        return false;
    }),
              0);
    return out;
}

}  // namespace addressing
