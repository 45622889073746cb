// What an operator reading the report file on a Linux host expects of it:
// valid UTF-8, keys that never run into values, every message log entry
// whole on its line, and the configuration as the controller has it (the
// mirror's name, the disks' rates, a fault-bus enclosure on its channel,
// world wide names in all their digits).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "saveinfo_world.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ValidUtf8(const std::string& text, std::size_t* bad) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) {
            *bad = i;
            return false;
        }
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                *bad = i;
                return false;
            }
        i += n;
    }
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Fidelity : public saveinfo::Test {
protected:
    // The report of the world's first controller as its file holds it.
    std::string FileReport(rqdxemu::World world) {
        Read(std::move(world));
        char dir[] = "/tmp/saveinfo-fidelity-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        const std::string file = std::string(dir) + "/saveinfo.txt";
        EXPECT_TRUE(controller_.SaveInformation(file.c_str(), "Save Information", nullptr));
        std::string text = ReadFile(file);
        std::remove(file.c_str());
        rmdir(dir);
        return text;
    }
};

// Each excerpt is a run of whole lines of the preset's report, in order.
struct Excerpt {
    const char* preset;
    const char* what;
    std::vector<std::string> lines;
};

const Excerpt kExcerpts[] = {
    {"default", "a first value that fills its column keeps a blank before the second key",
     {"Sync. Trans. Md.: ST              Dom. Validation:  --",
      "Synchr. Transfer: Yes (320.0 MB/s) Disconnect:      On"}},
    {"default", "an 18-character key keeps a blank before its value",
     {"MAX_AGE_DIRTY_BUF: 300            FSTRAT1_THRESHOLD: 4"}},
    {"default", "the mirror's name, where the controller keeps it",
     {"Drive Number:     5               Type:             Mirror",
      "Capacity:         70006 MB        Status:           ready",
      "Name:             MIRROR          Attributes:       RW "}},
    {"default", "disks of a 160 MB/s channel run at its rate",
     {"Channel:          SCSI-C          Target ID:        0", "LUN:              0               Data Path Width:  Wide",
      "Sync. Trans. Md.: ST              Dom. Validation:  --",
      "Synchr. Transfer: Yes (160.0 MB/s) Disconnect:      On"}},
    {"default", "a channel whose disks run at 320 MB/s reports that bus speed",
     {"Dom. Validation:  Off             Max. Bus Speed:   320MB/s"}},
    {"default", "a partition table that could not be read has one rule",
     {"    Partition Table", "    ---------------", "    Not available", "    -------------", "", "Host Drive 7"}},
    {"sata", "SATA disks at the interface's rate, with their caches",
     {"Channel:          SATA            Target ID:        A:0", "Transfer Rate:    Yes (150.0 MB/s)",
      "Read Cache:       On              Write Cache:      On", "Tagged Queues:    On"}},
    {"wide", "a world wide name whose second word begins with a zero nibble has 16 digits",
     {"World Wide Name:  200000D801010002 (hex.)"}},
    {"wide", "a long key keeps a blank before its value", {"Link Speed[MBaud]: 1062, 2125"}},
    {"enclosures", "a fault-bus enclosure on the channel its bus runs along, at no target",
     {"Drive Name:       KESTREL SHELF 8", "Rev.:             ", "Attributes:       --",
      "Channel:          SCSI-C          Target ID:        --", "LUN:              --              Data Path Width:  Narrow"}},
    {"modern", "the degree sign in UTF-8", {"Voltage:          8.320 V         Temperature:      29 \u00B0C / 84 \u00B0F"}},
};

class Excerpts : public Fidelity, public ::testing::WithParamInterface<Excerpt> {};

TEST_P(Excerpts, TheReportHasTheLines) {
    const Excerpt& e = GetParam();
    const std::vector<std::string> lines = SplitLines(FileReport(emulated::Preset(e.preset)));
    bool found = false;
    for (std::size_t i = 0; !found && i + e.lines.size() <= lines.size(); ++i)
        found = std::equal(e.lines.begin(), e.lines.end(), lines.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_TRUE(found) << e.preset << ": " << e.what << "\n  wanted:\n    " << saveinfo::Joined(e.lines);
}

INSTANTIATE_TEST_SUITE_P(Presets, Excerpts, ::testing::ValuesIn(kExcerpts),
                         [](const ::testing::TestParamInfo<Excerpt>& param) {
                             return std::string(param.param.preset) + "_" + std::to_string(param.index);
                         });

// Every preset's report is valid UTF-8, and no key follows a text without a
// blank: a colon ends a key (a blank or the line's end after it) or stands
// inside a value (a time, a SATA disk's label).
TEST_F(Fidelity, EveryPresetsReportIsUtf8WithKeysApartFromValues) {
    for (const char* preset : {"default", "gate", "single", "wide", "modern", "sata", "enclosures", "building"}) {
        rqdxemu::World world = emulated::Preset(preset);
        if (world.controllers.empty()) continue;
        saveinfo::AddMessages(world, 8);
        const std::string text = FileReport(std::move(world));
        std::size_t bad = 0;
        EXPECT_TRUE(ValidUtf8(text, &bad)) << preset << " at byte " << bad;
        for (const std::string& line : SplitLines(text)) {
            if (line.rfind("Date/Time:", 0) == 0) continue;
            for (std::size_t at = line.find(':'); at != std::string::npos; at = line.find(':', at + 1)) {
                const char next = at + 1 < line.size() ? line[at + 1] : ' ';
                const char before = at > 0 ? line[at - 1] : ' ';
                const bool label = std::isupper(static_cast<unsigned char>(before)) && std::isdigit(static_cast<unsigned char>(next));
                EXPECT_TRUE(next == ' ' || label) << preset << ": a key runs into its value: " << line;
            }
            // The two-pair lines: a second key never touches the first value.
            EXPECT_EQ(line.find(")Disconnect:"), std::string::npos) << preset << ": " << line;
        }
    }
}

// A service message of any length the controller keeps (up to 255
// characters) is one line "source: text", whole.
TEST_F(Fidelity, LongServiceMessagesAreWrittenWhole) {
    rqdxemu::World world = emulated::Preset("default");
    world.controllers[0].serviceMessages.clear();
    saveinfo::AddMessages(world, 2, 220);  // longer than a report value holds
    const std::vector<std::string> lines = SplitLines(FileReport(std::move(world)));
    const std::string first = "Service 0: message 0 " + std::string(220, 'a');
    const std::string second = "Service 1: message 1 " + std::string(220, 'b');
    EXPECT_NE(std::find(lines.begin(), lines.end(), first), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), second), lines.end());
}

}  // namespace
