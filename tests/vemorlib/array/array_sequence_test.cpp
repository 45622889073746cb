// The configuration requests each array operation sends, in order, for the
// firmware branches that change them: opcode, object and data length of
// every request that changes the controller's configuration.
#include <vemorlib/array_drive.h>

#include <functional>
#include <set>

#include "array_fixture.h"
#include "driver/trace.h"

namespace {

using namespace arraytest;

// Requests that change the configuration; reads in between are left out.
const std::set<std::uint32_t> kChanges = {0x03,       0x60,       0x61,       0x10000011, 0x10000013, 0x10000015,
                                          0x10000016, 0x10000018, 0x10000028, 0x1000002A, 0x1000002D, 0x1000002E,
                                          0x1000002F, 0x10000030, 0x10000031, 0x10010003, 0x10010004};

std::vector<std::string> Changes() {
    std::vector<std::string> out;
    // Each request becomes opcode, object and data length, such as "0x10000013 0x0 8". Hex writes
    // no leading zeros, and the expected strings depend on that.
    for (const rqdxemu::TraceEntry& e : rqdxemu::memoryTrace())
        if (e.ioctl == 0x4A00 && kChanges.count(e.opcode))
            out.push_back(Hex(e.opcode) + " " + Hex(e.object) + " " + std::to_string(e.length));
    rqdxemu::clearMemoryTrace();
    return out;
}

// run gets the array, the controller and a lookup from drive number to list position, and returns
// whether the operation succeeded; requests lists all it may send of kChanges, in order.
struct Row {
    const char* operation;
    Firmware firmware;
    std::function<bool(CArrayDrive&, CController&, const std::function<int(std::uint16_t)>&)> run;
    std::vector<std::string> requests;
};

class ArraySequence : public Test {};

TEST_F(ArraySequence, EachOperationSendsItsRequestsInOrder) {
    using Index = std::function<int(std::uint16_t)>;
    // Object 0x0 is the array, 0x3 the spare drive, and 0xFFFF goes with requests that name
    // neither. The operations listed for both firmwares differ in 0x10010004 for the drive taken
    // in, which is not sent at 1.18. It goes ahead of the request that takes the drive for hot
    // fixes and expansion, but follows 0x10000018 for a replacement. Apart from rename and patch,
    // the operations end with 0x3.
    const Row rows[] = {
        {"rename", kMinor32, [](CArrayDrive& a, CController&, const Index&) { return a.SetName("DATA"); },
         {"0x10000013 0x0 8"}},
        {"remove", kMinor18, [](CArrayDrive& a, CController&, const Index&) { return a.Remove(false, false); },
         {"0x10000011 0x0 0", "0x61 0xFFFF 8", "0x3 0xFFFF 0"}},  // the last array empties the pool
        {"pool hot fix", kMinor32,
         [](CArrayDrive& a, CController&, const Index& ld) {
             a.AddComponent(ld(3));
             return a.AddHotFix(true, false);
         },
         {"0x10010004 0x3 0", "0x60 0xFFFF 16", "0x3 0xFFFF 0"}},
        {"pool hot fix", kMinor18,
         [](CArrayDrive& a, CController&, const Index& ld) {
             a.AddComponent(ld(3));
             return a.AddHotFix(true, false);
         },
         {"0x60 0xFFFF 16", "0x3 0xFFFF 0"}},
        {"dedicated hot fix", kMinor32,
         [](CArrayDrive& a, CController&, const Index& ld) {
             a.AddComponent(ld(3));
             return a.AddHotFix(false, false);
         },
         {"0x10010004 0x3 0", "0x10000015 0x0 280", "0x3 0xFFFF 0"}},
        {"replace", kMinor32,
         [](CArrayDrive& a, CController&, const Index& ld) { return a.ReplaceLogDrive(2, ld(3), false); },
         {"0x10000018 0x0 16", "0x10010004 0x3 0", "0x3 0xFFFF 0"}},
        {"replace", kMinor18,
         [](CArrayDrive& a, CController&, const Index& ld) { return a.ReplaceLogDrive(2, ld(3), false); },
         {"0x10000018 0x0 16", "0x3 0xFFFF 0"}},
        {"expand with a component", kMinor32,
         [](CArrayDrive& a, CController&, const Index& ld) {
             a.AddComponent(ld(3));
             // The level asked for is the present one, 5, so the queued drive is what makes this
             // an expansion.
             ArrayOpRequest op(ArrayOpRequest::kStart, 5);
             return a.Expand(op);
         },
         {"0x10010004 0x3 0", "0x1000002A 0x0 336", "0x3 0xFFFF 0"}},
        {"migrate to RAID-4", kMinor32,
         [](CArrayDrive& a, CController&, const Index&) {
             // No drive is queued, so only the level changes and no 0x10010004 is expected.
             ArrayOpRequest op(ArrayOpRequest::kStart, 4);
             return a.Expand(op);
         },
         {"0x1000002A 0x0 336", "0x3 0xFFFF 0"}},
        {"patch to rebuild", kMinor32,
         [](CArrayDrive& a, CController&, const Index&) {
             ArrayOpRequest op(ArrayOpRequest::kStart, 8);
             return a.Patch(op);
         },
         {"0x10000028 0x0 336"}},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.operation) + " at " + row.firmware.name;
        rqdxemu::World w = MakeWorld(row.firmware, 4);
        rqdxemu::ArrayDrive& arr = AddArray(w, 5, {0, 1, 2});
        // Patching to rebuild starts from a failed array, so this row alone is changed; the match
        // is on its name in the table.
        if (std::string(row.operation) == "patch to rebuild") arr.state = rqdxemu::ArrayState::fail;
        Install(w);
        // Read leaves the trace empty, so Changes below sees the row's own requests.
        CController& c = Read();
        const bool ok = row.run(Array(0), c, [this](std::uint16_t n) { return LogIndex(n); });
        // The message is built only on failure, so the array is not looked up after a remove that
        // worked.
        EXPECT_TRUE(ok) << what << " " << Hex(Array(0).GetError());
        // Comparing whole lists also catches an extra, missing or swapped request.
        EXPECT_EQ(Changes(), row.requests) << what;
    }
}

}  // namespace
