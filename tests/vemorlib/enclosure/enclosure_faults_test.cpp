// Every request of the enclosure and fault-bus operations refused by the
// controller: the operation fails with the controller's status, and what
// the controller holds stays as it was. The same call without the fault
// succeeds and, for a write, changes what the controller holds, so the
// fault is what keeps it.
#include "enclosure_fixture.h"

#include <krxlib/krxstatus.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tool/show_enclosures.h"

namespace {

using enclosuretest::CountOf;
namespace fb = rqdx::settings::faultbus;

// The call a row makes, ready after its reads; it leaves the failing
// object's error word in its argument.
using Call = std::function<bool(std::uint32_t& error)>;

// Declared ahead because Row names the fixture in its function pointer, while the fixture's Run
// takes a Row.
class EnclosureFaults;

// One operation together with the one command refused in it. An operation that sends several
// commands can have a row for each, as ReplaceConfigEntries has for 0x20024 and 0x20020.
struct Row {
    const char* what;
    std::uint32_t opcode;
    const char* preset;
    // Set when the call without the fault must alter what the controller holds; for a plain read
    // that last comparison is skipped.
    bool writes;
    // The store of configuration block 1 fails after the block was taken:
    // the running block holds the write, the stored block does not.
    bool runningBlockTaken;
    // Runs before the fault is in place, so its own reads succeed. It is a plain function pointer,
    // so the lambdas in the table cannot capture anything and get all they need from the fixture.
    Call (*prepare)(EnclosureFaults&);
};

class EnclosureFaults : public enclosuretest::Fixture {
public:
    CController& Controller() { return *controller_; }
    int Device(int channel, int target) const { return DeviceIndex(channel, target); }
    // Shared ownership keeps the enclosure alive inside the returned Call after prepare has ended,
    // and lets the std::function be copied.
    std::shared_ptr<CEnclosure> Refreshed(std::uint16_t kind, std::uint16_t id) {
        return std::make_shared<CEnclosure>(Enclosure(kind, id));
    }
    // The slot table of the SAF-TE enclosure as it reads now.
    std::shared_ptr<std::vector<EnclosureSlot>> Slots(CEnclosure& e) {
        auto slots = std::make_shared<std::vector<EnclosureSlot>>(static_cast<std::size_t>(e.GetSlotCount()));
        EXPECT_TRUE(e.ReadSlotTable(slots->data(), static_cast<int>(slots->size()))) << std::hex << e.GetError();
        return slots;
    }

    // Makes the same prepared call twice, first with the row's command refused and then without
    // the fault, and compares the held state with the one taken before both. The checks do not
    // abort, so one failing row does not keep the later ones from running.
    void Run(const Row& row) {
        Start(emulated::Preset(row.preset));
        ReadDevices();
        const Call call = row.prepare(*this);
        // Drops the requests of the start and of prepare, so the count below covers only what the
        // call itself sent.
        Opcodes();
        // Taken after prepare and before the fault, so that a difference later on can come only
        // from the call.
        const std::string before = Held(row);
        emulated::Change([&](rqdxemu::World& w) {
            // Without the once argument the fault stays in force, so a request that is sent again
            // is refused again until the faults are cleared.
            w.faults.push_back(emulated::CommandFault(row.opcode, enclosuretest::kFailed));
        });
        std::uint32_t error = 0;
        EXPECT_FALSE(call(error));
        EXPECT_EQ(error, krxControllerStatus(enclosuretest::kFailed)) << std::hex << error;
        EXPECT_GE(CountOf(Opcodes(), row.opcode), 1) << "the refused request was sent";
        EXPECT_EQ(Held(row), before) << "the refused operation changed the controller";

        // Lifts the refusal but keeps the world, so the second call starts from the state that the
        // first one left.
        emulated::Change([](rqdxemu::World& w) { w.faults.clear(); });
        error = 0;
        EXPECT_TRUE(call(error)) << "without the fault: " << std::hex << error;
        if (row.writes) {
            EXPECT_NE(Held(row), before) << "without the fault the operation changes the controller";
        }
    }

private:
    // What the emulated controller holds of its enclosures, fault bus,
    // cluster channels and write-back caches: the lines rqdxemu show prints.
    static std::string Held(const Row& row) {
        // Copies the world straight from the store instead of asking the controller, so the
        // installed fault cannot get in the way of the comparison.
        rqdxemu::World held;
        emulated::Change([&](rqdxemu::World& now) { held = now; });
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        if (out == nullptr) return "no memory stream";
        for (const rqdxemu::Controller& c : held.controllers) rqdxemu::printEnclosures(out, c);
        // Closing the stream is what brings text and size up to date, so it has to come before
        // they are read. The buffer then belongs to the caller and is freed once it has been
        // copied into the string.
        std::fclose(out);
        std::istringstream lines(std::string(text, size));
        std::free(text);
        std::string kept, line;
        // For rows with runningBlockTaken the running block's lines are left out of both sides.
        // Their refused store must then leave the remaining lines alone, and the later successful
        // call must show up in those same lines. Other rows compare every line.
        while (std::getline(lines, line))
            if (!row.runningBlockTaken || line.find("block 2 (running)") == std::string::npos) kept += line + "\n";
        return kept;
    }
};

// An enclosure of the kind, refreshed; the call acts on it.
Call OnEnclosure(EnclosureFaults& t, std::uint16_t kind, std::uint16_t id, std::function<bool(CEnclosure&)> act) {
    // Refreshed here, while the row is being prepared, so the returned call sends only what act
    // does. The error word is read after act, from the same object.
    std::shared_ptr<CEnclosure> e = t.Refreshed(kind, id);
    return [e, act](std::uint32_t& error) {
        const bool ok = act(*e);
        error = e->GetError();
        return ok;
    };
}
Call Safte(EnclosureFaults& t, std::function<bool(CEnclosure&)> act) {
    return OnEnclosure(t, CEnclosure::kKindSafte, 0, std::move(act));
}
Call NonIntelligent(EnclosureFaults& t, std::function<bool(CEnclosure&)> act) {
    return OnEnclosure(t, CEnclosure::kKindFaultBus, 1, std::move(act));
}

Call OnController(EnclosureFaults& t, std::function<bool(CController&)> act) {
    // A plain pointer is enough, since the fixture keeps the controller for as long as Run uses
    // the call.
    CController* c = &t.Controller();
    return [c, act](std::uint32_t& error) {
        const bool ok = act(*c);
        error = c->GetError();
        return ok;
    };
}

// The slot table with the disk at target 3 placed in slot 3, or slot 0 freed.
Call WriteSlots(EnclosureFaults& t, bool assign) {
    // The table is read and edited during preparation, and the call only writes it. Starting from
    // the current table leaves the other slots as they are, so the write differs in one slot: a
    // newly placed disk goes out as 0x20010, a freed slot as 0x20012.
    std::shared_ptr<CEnclosure> e = t.Refreshed(CEnclosure::kKindSafte, 0);
    auto slots = t.Slots(*e);
    if (assign) {
        (*slots)[3].occupied = 1;
        (*slots)[3].device = t.Device(0, 3);
    } else {
        (*slots)[0] = EnclosureSlot{};
    }
    return [e, slots](std::uint32_t& error) {
        const bool ok = e->WriteSlotTable(slots->data(), static_cast<int>(slots->size()));
        error = e->GetError();
        return ok;
    };
}

bool SwitchFaultBusOn(CController& c) {
    std::uint8_t record[fb::kConfigSize] = {};
    le::put32(record, fb::kConfigSwitch0, 1);
    // The enable words are 4 bytes apart, so the offset 4 * 2 = 8 selects the one with index 2.
    // The rest of the record stays zero.
    le::put32(record, fb::kConfigEnable + 4 * 2, 1);
    return c.SetFaultBusConfig(record);
}

bool ClusterOnTheLoop(CController& c) {
    // One flag per channel; only channel 0 is switched on.
    const std::uint32_t flags[CController::kChannels] = {1, 0, 0, 0, 0, 0};
    return c.SetClusterChannels(flags);
}

// Rows may share an opcode: 0x20002 carries the status pages as well as the alarm and door
// controls. The settings operations appear twice, once with the write 0x2B refused, where nothing
// at all may change, and once with the store 0x2C refused, where the running block has already
// taken the new values.
const Row kRows[] = {
    {"status pages", 0x20002, "enclosures", false, false,
     [](EnclosureFaults& t) {
         return Safte(t, [](CEnclosure& e) {
             EnclosureStatus s;
             return e.ReadStatusPages(s);
         });
     }},
    {"alarm switched on", 0x20002, "enclosures", true, false,
     [](EnclosureFaults& t) {
         return Safte(t, [](CEnclosure& e) { return e.SetControl(CEnclosure::kControlAlarm, 1); });
     }},
    {"door locked", 0x20002, "enclosures", true, false,
     [](EnclosureFaults& t) {
         return Safte(t, [](CEnclosure& e) { return e.SetControl(CEnclosure::kControlDoorLock, 1); });
     }},
    {"slot assigned", 0x20010, "enclosures", true, false, [](EnclosureFaults& t) { return WriteSlots(t, true); }},
    {"slot freed", 0x20012, "enclosures", true, false, [](EnclosureFaults& t) { return WriteSlots(t, false); }},
    {"enclosure renamed", 0x20020, "enclosures", true, false,
     [](EnclosureFaults& t) {
         return NonIntelligent(t, [](CEnclosure& e) { return e.SetConfigNames("ACME", "RACK 9"); });
     }},
    {"entries replaced (the new configuration)", 0x20020, "enclosures", true, false,
     [](EnclosureFaults& t) {
         // When 0x20020 is refused, 0x20024 has already sent the old configuration back, so this
         // row also shows that the earlier step leaves the held state unchanged.
         return NonIntelligent(t, [](CEnclosure& e) {
             const EnclosureConfigEntry entries[] = {{1, 2, 3, 0}, {1, 0, 3, 1}};
             return e.ReplaceConfigEntries(entries, 2);
         });
     }},
    {"configuration read", 0x20021, "enclosures", false, false,
     [](EnclosureFaults& t) {
         return NonIntelligent(t, [](CEnclosure& e) {
             KRXArray<std::uint8_t> record;
             return e.LoadConfig(record);
         });
     }},
    {"configuration status", 0x20022, "enclosures", false, false,
     [](EnclosureFaults& t) {
         return NonIntelligent(t, [](CEnclosure& e) {
             std::uint8_t status[8] = {};
             return e.ReadStatus(status);
         });
     }},
    {"entries replaced (the old configuration first)", 0x20024, "enclosures", true, false,
     [](EnclosureFaults& t) {
         // Here the first of the two writes is refused, and the operation must stop there: going
         // on to 0x20020 would store the new entry and break the comparison.
         return NonIntelligent(t, [](CEnclosure& e) {
             const EnclosureConfigEntry entries[] = {{1, 0, 3, 1}};
             return e.ReplaceConfigEntries(entries, 1);
         });
     }},
    {"SAF-TE configurations removed", 0x20025, "enclosures", true, false,
     [](EnclosureFaults& t) {
         // The argument selects the kind of enclosure: 1 removes the SAF-TE configurations, 2 in
         // the next row the non-intelligent ones, both with the same opcode.
         return OnController(t, [](CController& c) { return c.RemoveEnclosureConfig(1); });
     }},
    {"non-intelligent configurations removed", 0x20025, "enclosures", true, false,
     [](EnclosureFaults& t) {
         return OnController(t, [](CController& c) { return c.RemoveEnclosureConfig(2); });
     }},
    {"channel states", 0x50, "faultbus", false, false,
     [](EnclosureFaults& t) {
         return OnController(t, [](CController& c) {
             std::uint8_t states[fb::kStatesSize] = {};
             states[0] = 2;
             return c.GetFaultBusStates(states);
         });
     }},
    {"LED test", 0x51, "faultbus", true, false,
     [](EnclosureFaults& t) { return OnController(t, [](CController& c) { return c.FaultBusLedTest(1); }); }},
    {"fault-bus settings written", 0x2B, "modern", true, false,
     [](EnclosureFaults& t) { return OnController(t, SwitchFaultBusOn); }},
    {"cluster channels written", 0x2B, "clusterfc", true, false,
     [](EnclosureFaults& t) { return OnController(t, ClusterOnTheLoop); }},
    {"fault-bus settings stored", 0x2C, "modern", true, true,
     [](EnclosureFaults& t) { return OnController(t, SwitchFaultBusOn); }},
    {"cluster channels stored", 0x2C, "clusterfc", true, true,
     [](EnclosureFaults& t) { return OnController(t, ClusterOnTheLoop); }},
};

// Every row begins with a newly started world, so neither a fault nor a change carries over to the
// next; the scoped trace adds the row's name to a failure reported inside Run.
TEST_F(EnclosureFaults, ARefusedRequestFailsTheOperationAndChangesNothing) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        Run(row);
    }
}

}  // namespace
