// Further entries of the transport table.
#include "recording_port.h"

#include <krxlib/krxtransport.h>

#include <gtest/gtest.h>

namespace {

krxStatus refuseEverything(int, std::uint16_t, krxRequestHeader*) { return krxErrNotServed; }

// Everything but the last function is the local transport's own, so connecting works as usual and
// krxErrNotServed shows that a request went through this entry.
const krxTransport kOther{"(OTHER)",          krxLocalEnumSystems,        nullptr,         krxLocalConnect,
                          krxLocalDisconnect, krxLocalGetControllerCount, refuseEverything};

// Slot 0 and an index equal to the capacity are both refused. The test empties slot 1 again before
// it ends, since the table outlives it and other tests expect a single transport.
TEST(TransportEntry, FillsOnlyTheFreeSlotsAndListsThem) {
    RecordingPort port;
    EXPECT_EQ(krxSetTransportEntry(0, &kOther), krxErrBadHandle);
    EXPECT_EQ(krxSetTransportEntry(krxTransportCapacity, &kOther), krxErrBadHandle);
    ASSERT_EQ(krxSetTransportEntry(1, &kOther), 0u);

    char names[4][krxTransportNameSize] = {};
    std::uint16_t count = 4;
    krxListTransports(&count, names);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "(UNIX)");
    EXPECT_STREQ(names[1], "(OTHER)");

    ASSERT_EQ(krxConnectSystem(1, "Local_Sys", nullptr, nullptr), 0u);
    krxRequestHeader header;
    header.kind = krxKindDriverVersion;
    EXPECT_EQ(krxExecute(0, &header), krxErrNotServed);  // through the entry now current
    EXPECT_TRUE(port.calls.empty());

    // Emptying the current entry falls back on the local transport.
    ASSERT_EQ(krxSetTransportEntry(1, nullptr), 0u);
    // The connect through kOther used krxLocalConnect, so the node is already open and the local
    // transport can serve this without a new connect.
    EXPECT_EQ(krxExecute(0, &header), 0u);
    EXPECT_EQ(port.calls.size(), 1u);
    count = 4;
    krxListTransports(&count, names);
    EXPECT_EQ(count, 1);
    krxClose();
}

}  // namespace
