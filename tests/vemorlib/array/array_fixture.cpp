/*
 * Tests shape a World as a plain value with MakeWorld and AddArray, and nothing of it reaches the
 * emulated driver until Install hands it over. Read then copies the world back out of the store
 * and fills a fresh CController's lists from it, logical drives first because the arrays' member
 * lists refer to their positions. Now and Change go through the same store, one to look and one to
 * alter. Read and Change also empty the memory trace, so Opcodes reports what was served since
 * then.
 */
#include "array_fixture.h"

#include <vemorlib/array_drive.h>
#include <vemorlib/log_drive.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <cstdio>
#include <cstdlib>

#include "driver/trace.h"
#include "model/clock.h"
#include "records/array_record.h"
#include "store/state_store.h"

namespace arraytest {

using namespace rqdxemu;

World MakeWorld(Firmware fw, int disks, int smallDisks) {
    Controller c = preset::makeController("RX-ARRAY", 0x00A11A05, {fw.major, fw.minor, 5, 0x44}, 64);
    preset::addChannel(c, kChannelScsi, 12);
    for (int t = 0; t < disks; ++t) {
        const auto target = static_cast<std::uint8_t>(t);
        // The small disks sit at the end: with 5 disks and 1 small, only t = 4 reaches 5 - 1 and
        // gets kSmallDisk.
        const std::uint64_t size = t >= disks - smallDisks ? kSmallDisk : kDisk;
        preset::addDevice(c, 0, preset::makeDisk(target, "KESTREL", "KS3607LW", size, "AR" + std::to_string(t)));
        preset::addDiskDrive(c, target, {0, target, 0});
        preset::addHostDrive(c, target);
    }
    World w = preset::worldOf({c});
    // Time stands at a set value until a test calls Advance, which is why exact progress figures
    // can be expected.
    setManualClock(w, 1000000);
    return w;
}

Controller& Ctl(World& w) { return w.controllers.front(); }

ArrayDrive& AddArray(World& w, std::uint8_t level, const std::vector<std::uint16_t>& members) {
    Controller& c = Ctl(w);
    // A member's space now belongs to the array, so its own host drive goes and the array gets one
    // below.
    std::erase_if(c.hostDrives, [&](const HostDrive& h) {
        return std::count(members.begin(), members.end(), h.drive) != 0;
    });
    preset::addArray(c, level, members);
    // The reference points into the controller's vector, so adding a further array may leave it
    // dangling.
    ArrayDrive& a = c.arrayDrives.back();
    a.componentStates.assign(members.size(), 0);
    a.capacity = arrayrecord::possibleCapacity(c, level, members);
    preset::addHostDrive(c, a.number);
    return a;
}

void Test::Install(rqdxemu::World world) {
    emulated::Install(std::move(world));
    // Objects read from the earlier world are dropped; call Read before using Controller, Array or
    // LogIndex again.
    controller_.reset();
}

namespace {
std::shared_ptr<StateStore> Store() { return storeFor(std::getenv("RQDX_DRIVER")); }
}  // namespace

CController& Test::Read() {
    const World w = Now();
    const rqdxemu::Controller& c = w.controllers.front();
    controller_ = std::make_unique<CController>(0, 0, HostInfoBlock());
    CController& ctl = *controller_;
    KRXArray<CLogDrive>& lds = ctl.GetLogDrives();
    EXPECT_TRUE(lds.SetSize(static_cast<int>(c.logicalDrives.size())));
    for (std::size_t i = 0; i < c.logicalDrives.size(); ++i) {
        std::uint8_t entry[rqdx::arraylist::kEntrySize];
        arrayrecord::encodeListEntry(c, c.logicalDrives[i].number, entry);
        lds[static_cast<int>(i)] = CLogDrive(0, c.logicalDrives[i].number, le::get32(entry, 0), le::get32(entry, 4),
                                             le::get32(entry, 8), &ctl, 1);
    }
    KRXArray<CArrayDrive>& arrays = ctl.GetArrayDrives();
    EXPECT_TRUE(arrays.SetSize(static_cast<int>(c.arrayDrives.size())));
    for (std::size_t i = 0; i < c.arrayDrives.size(); ++i) {
        CArrayDrive& a = arrays[static_cast<int>(i)];
        a = CArrayDrive(0, c.arrayDrives[i].number, &ctl, 1);
        EXPECT_TRUE(a.GetMembers().SetSize(static_cast<int>(c.arrayDrives[i].members.size())));
        // Members are stored as positions in the logical-drive list, not as drive numbers;
        // LogIndex gives -1 for a number not listed.
        for (std::size_t m = 0; m < c.arrayDrives[i].members.size(); ++m)
            a.GetMembers()[static_cast<int>(m)] = LogIndex(c.arrayDrives[i].members[m]);
    }
    const std::vector<std::uint16_t> free = freeDriveNumbers(c, 255);
    EXPECT_TRUE(ctl.GetLogDriveBuilders().SetSize(static_cast<int>(free.size())));
    for (std::size_t i = 0; i < free.size(); ++i)
        ctl.GetLogDriveBuilders()[static_cast<int>(i)] = CLogDriveBuilder(0, free[i], &ctl);
    // Building the objects may send commands of its own, which must not count as the test's.
    clearMemoryTrace();
    return ctl;
}

CArrayDrive& Test::Array(std::uint16_t number) {
    for (CArrayDrive& a : controller_->GetArrayDrives())
        if (a.GetNumber() == number) return a;
    // ADD_FAILURE marks the test failed but does not leave it, so a reference still has to be
    // returned.
    ADD_FAILURE() << "no array " << number;
    return controller_->GetArrayDrives()[0];
}

CArrayDrive& Test::Raid5(int disks, const std::function<void(rqdxemu::ArrayDrive&)>& tweak) {
    rqdxemu::World w = MakeWorld(kMinor32, disks);
    rqdxemu::ArrayDrive& a = AddArray(w, 5, {0, 1, 2});
    if (tweak) tweak(a);
    Install(w);
    Read();
    return Array(0);
}

int Test::LogIndex(std::uint16_t number) const {
    const KRXArray<CLogDrive>& lds = controller_->GetLogDrives();
    for (int i = 0; i < lds.Count(); ++i)
        if (lds[i].GetNumber() == number) return i;
    return -1;
}

World Test::Now() {
    rqdxemu::World copy;
    Store()->transact([&](rqdxemu::World& w) {
        copy = w;
        return false;
    });
    return copy;
}

void Test::Change(const std::function<void(rqdxemu::World&)>& change) {
    EXPECT_EQ(Store()->transact([&](rqdxemu::World& w) {
        change(w);
        return true;
    }),
              0);
    clearMemoryTrace();
}

void Test::Advance(std::int64_t seconds) {
    Change([seconds](rqdxemu::World& w) { advanceClock(w, seconds); });
}

std::vector<std::uint32_t> Test::Opcodes() {
    std::vector<std::uint32_t> out;
    for (const TraceEntry& e : memoryTrace())
        if (e.ioctl == 0x4A00) out.push_back(e.opcode);
    clearMemoryTrace();
    return out;
}

std::string Hex(std::uint32_t value) {
    // Enough for the longest result, 0xFFFFFFFF: ten characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace arraytest
