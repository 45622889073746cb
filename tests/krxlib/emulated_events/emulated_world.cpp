/*
 * Gives tests direct access to the state file the emulator reads: install overwrites the stored
 * world, while current copies it out in a transaction whose callback returns false. The fixture
 * opens and closes the library around each test.
 */
#include "emulated_world.h"

#include <krxlib/krxtransport.h>

#include "emulated_state.h"
#include "store/state_store.h"

namespace emulated {

void install(rqdxemu::World world) {
    auto store = rqdxemu::storeFor(emulatedStateFile());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->replace(std::move(world)), 0) << store->message();
}

rqdxemu::World current() {
    rqdxemu::World out;
    auto store = rqdxemu::storeFor(emulatedStateFile());
    EXPECT_TRUE(store);
    if (store)
        store->transact([&](rqdxemu::World& w) {
            out = w;
            return false;
        });
    return out;
}

void Test::SetUp() { ASSERT_EQ(krxOpen(0), 0); }
void Test::TearDown() { krxClose(); }

}  // namespace emulated
