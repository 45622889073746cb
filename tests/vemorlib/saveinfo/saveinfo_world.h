// The Save Information report against the emulated controller: a fixed
// date in UTC and a fixed host, so that a report reads the same on every
// machine, and the lines of a report or of one section as the console's
// line callback receives them.
#pragma once

#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <functional>
#include <string>
#include <vector>

#include "emulated_driver.h"

namespace saveinfo {

// Mon Mar  2 14:05:09 2026 in UTC.
inline constexpr std::time_t kFixedTime = 1772460309;

// An SCO host with memory and one x86 processor (family 6, model 8, stepping 3).
HostInfoBlock PinnedHost();
// A world's messages for the log: count entries, every fourth an asynchronous event.
void AddMessages(rqdxemu::World& world, int count, std::size_t textLength = 40);

class Test : public emulated::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the world and reads its first controller as the console does: the object, then its lists.
    CController& Read(rqdxemu::World world);
    // The lines a writer with the line callback received while section ran.
    std::vector<std::string> Lines(const std::function<void(CReportText&)>& section);
    // The whole report through the line callback; its result in ok.
    std::vector<std::string> Report(bool* ok = nullptr);

    CController controller_;
};

// The line at the key (the first line that begins with it, blanks before it
// skipped), or "" with a test failure.
std::string LineWith(const std::vector<std::string>& lines, const std::string& key);
bool HasLine(const std::vector<std::string>& lines, const std::string& text);
std::string Joined(const std::vector<std::string>& lines);

}  // namespace saveinfo
