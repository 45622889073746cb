/*
 * Makes reports repeatable and captures them line by line. SetUp fixes the time zone and the
 * report's clock, then Read installs an emulated world with its own clock stopped at the same time
 * and rebuilds controller_ against a pinned host. Lines and Report then run one section or the
 * whole report while g_lines points at a local vector, which Collect fills. Read therefore comes
 * before either of them, and one capture must end before the next begins.
 */
#include "saveinfo_world.h"

#include <krxlib/krxdriver.h>
#include <rqdx/le_bytes.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "report_common.h"

namespace saveinfo {

namespace {

// The line callback has no argument for a context, so it finds its vector here; null outside a
// capture, when Collect drops the line.
std::vector<std::string>* g_lines = nullptr;

int Collect(char* line) {
    if (g_lines) g_lines->emplace_back(line);
    return 1;
}

std::time_t FixedClock() { return kFixedTime; }

}  // namespace

HostInfoBlock PinnedHost() {
    HostInfoBlock host(0, 0, 1);
    krxOsInfo os;
    os.type = krxOsInfoLayout::kTypeValue;
    os.major = 5;
    os.minor = 0;
    os.third = 7;
    std::strcpy(os.name, krxOsInfoLayout::kNameValue);
    host.SetOsInfo(os);
    std::uint8_t record[HostInfoLayout::kHostRecordSize] = {};
    le::put32(record, 0, 262144);  // memory in KB
    // The record begins at kMemoryKb, so the HostInfoLayout offsets are made relative to that
    // field.
    le::put16(record, HostInfoLayout::kProcessorsValid - HostInfoLayout::kMemoryKb, 1);
    std::uint8_t* cpu = record + (HostInfoLayout::kProcessors - HostInfoLayout::kMemoryKb);
    cpu[HostInfoLayout::kArchitecture] = 1;
    cpu[HostInfoLayout::kFamily] = 6;
    cpu[HostInfoLayout::kModel] = 8;
    cpu[HostInfoLayout::kStepping] = 3;
    host.SetHostRecord(record);
    return host;
}

void AddMessages(rqdxemu::World& world, int count, std::size_t textLength) {
    for (int i = 0; i < count; ++i) {
        rqdxemu::ServiceMessage m;
        m.kind = i % 4 == 3 ? 3 : 1;
        m.time = kFixedTime + i;
        m.source = (m.kind == 3 ? "Async event " : "Service ") + std::to_string(i);
        m.text = "message " + std::to_string(i) + " " + std::string(textLength, static_cast<char>('a' + i % 26));
        world.controllers[0].serviceMessages.push_back(m);
    }
}

void Test::SetUp() {
    emulated::Test::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    report::SetClock(FixedClock);
}

void Test::TearDown() { report::SetClock(nullptr); }

CController& Test::Read(rqdxemu::World world) {
    world.clock.mode = rqdxemu::ClockMode::manual;
    world.clock.manualNow = kFixedTime;
    emulated::Install(std::move(world));
    controller_ = CController(0, 0, PinnedHost());
    EXPECT_EQ(controller_.GetError(), 0u);
    EXPECT_TRUE(controller_.Rescan()) << std::hex << controller_.GetError();
    return controller_;
}

std::vector<std::string> Test::Lines(const std::function<void(CReportText&)>& section) {
    std::vector<std::string> lines;
    g_lines = &lines;
    {
        // The inner scope destroys the writer while g_lines is still set, so a line sent during
        // destruction would be captured too.
        CReportText report(Collect);
        section(report);
    }
    g_lines = nullptr;
    return lines;
}

std::vector<std::string> Test::Report(bool* ok) {
    std::vector<std::string> lines;
    g_lines = &lines;
    const bool written = controller_.SaveInformation(nullptr, "Save Information", Collect);
    g_lines = nullptr;
    if (ok) *ok = written;
    return lines;
}

std::string LineWith(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, key.size(), key) == 0) return line;
    }
    // The empty result lets the caller go on, but a substr at a column past 0 then throws.
    ADD_FAILURE() << "no line with " << key << " in\n" << Joined(lines);
    return "";
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line == text) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace saveinfo
