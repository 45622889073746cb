// The report's line writer: its lines byte for byte in both outputs, and the
// way it opens the file it is given.
#include "alloc_hook.h"
#include "temp_dir.h"

#include <vemorlib/report_text.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives one report writer through its two outputs, a file and a callback, and compares what comes
// out character by character. A shared routine writes a sample report, and a shared list of
// expected lines serves both outputs; the callback test adapts that list where the two differ.
// Tests with the callback read the lines from a global list that their fixture empties first.
// Tests with a file need a successful Create before the writes, and a Close or the destructor
// before the file is read back. The rest covers short file names and which paths Create refuses.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with non-empty text also proves that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The lines a callback writer hands over.
std::vector<std::string> g_lines;
// Copies the text out of the writer's buffer, so a later line cannot change what was collected.
// Lines arrive without their newline. The 0 returned here is not what the writer's own calls
// return: the tests expect a positive result from them with this callback.
int Collect(char* line) {
    g_lines.emplace_back(line);
    return 0;
}

// The callback is a plain function with no context argument, so the lines have to land in a
// global. Each test gets a new writer_, with indent 0, the default width and no heading
// remembered.
class CallbackWriter : public ::testing::Test {
protected:
    void SetUp() override { g_lines.clear(); }
    CReportText writer_{&Collect};
};

// Long enough to pass the width of 80 in the sample: indent 4, key column 18 and 70 letters make
// 92 characters.
const std::string kLongValue(70, 'v');
const std::string kLongText = "Plain lines are never cut: " + std::string(70, 'p');

// Both outputs get this same sequence of calls, so a change here must be matched in
// SampleFileLines() and in the line indexes the callback test uses.
void WriteSampleReport(CReportText& r) {
    r.WriteHeading("Sample Report", 2, true);
    r.WriteEmptyLines(1);
    // The false leaves the line open, so in a file the next WriteLine continues it. The callback
    // gets two separate lines instead.
    r.Write("Date/Time:        ", false);
    r.WriteLine("Thu Jan  1 00:00:00 1970");
    r.WriteEmptyLines(2);
    r.WriteHeading("Controller Information", 2, true);
    r.WriteEmptyLines(1);
    r.WriteColumns("Type:", "RQ-4000", "Slot/Address:", "0/12");
    // Both keys are 18 characters long and fill their column, so each value moves one blank to the
    // right. The second key still starts at column 34, because the first value ends at 20 and 14
    // blanks follow.
    r.WriteColumns("MAX_AGE_DIRTY_BUF:", "5", "FSTRAT1_THRESHOLD:", "9");
    r.WriteKeyValue("BBU:", "Supported, Available");
    r.WriteEmptyLines(1);
    r.WriteHeading("Host Drive 0", 1, false);
    r.Indent();
    r.WriteKeyValue("Name:", kLongValue.c_str());
    r.WriteLine(kLongText.c_str());
    r.WriteHeading("Partition Table", 1, false);
    r.WriteKeyValue("Partition:", "No Partition entry");
    // Repeats the underline of the latest heading at the current indent: 15 dashes, as long as
    // "Partition Table".
    r.WriteRule();
    r.Unindent();
    r.WriteLine("End");
}

// The sample report as a file shows it, line by line; the key/value line
// with the long value is the only one past 80 columns that a callback cuts.
std::vector<std::string> SampleFileLines() {
    // Centred headings are padded on both sides to 80 columns, and an odd blank goes to the right:
    // 13 characters leave 67, split into 33 and 34.
    return {
        Blanks(33) + "Sample Report" + Blanks(34),
        Blanks(33) + std::string(13, '=') + Blanks(34),
        "",
        "Date/Time:        Thu Jan  1 00:00:00 1970",
        "",
        "",
        Blanks(29) + "Controller Information" + Blanks(29),
        Blanks(29) + std::string(22, '=') + Blanks(29),
        "",
        "Type:" + Blanks(13) + "RQ-4000" + Blanks(9) + "Slot/Address:" + Blanks(5) + "0/12",
        "MAX_AGE_DIRTY_BUF: 5" + Blanks(14) + "FSTRAT1_THRESHOLD: 9",
        "BBU:" + Blanks(14) + "Supported, Available",
        "",
        "Host Drive 0",
        "------------",
        Blanks(4) + "Name:" + Blanks(13) + kLongValue,
        Blanks(4) + kLongText,
        Blanks(4) + "Partition Table",
        Blanks(4) + "---------------",
        Blanks(4) + "Partition:" + Blanks(8) + "No Partition entry",
        Blanks(4) + "---------------",
        "End",
    };
}

TEST(ReportTextFile, SampleReportByteForByte) {
    TempDir dir;
    const std::string path = dir.file("raidsave.txt");
    {
        // The inner scope ends the writer's life before the file is read, so this also tests that
        // the destructor writes out what is still buffered.
        CReportText r;
        ASSERT_EQ(r.Create(path.c_str(), false), 0);
        WriteSampleReport(r);
    }  // the destructor closes the file
    std::string expected;
    for (const std::string& line : SampleFileLines()) expected += line + "\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// A file is UTF-8: each code-page-437 character is written as the glyph the
// screen shows, control characters included; the screen's callback keeps
// the code page.
TEST(ReportTextFile, CodePageCharactersAreWrittenAsUtf8) {
    TempDir dir;
    const std::string path = dir.file("raidsave.txt");
    // The literal is split after \xF8 because a hex escape takes in as many hex digits as follow,
    // and the C would become part of it.
    const char line[] = "29 \xF8" "C, \xC4\xC4 \x01 \x1B[2J \x7F \x82t\xE9";
    {
        CReportText r;
        ASSERT_EQ(r.Create(path.c_str(), false), 0);
        r.WriteLine(line);
        // Padding counts characters, not UTF-8 bytes: the degree sign takes two bytes in the file,
        // yet the five-character value still gets 11 blanks to reach column 34.
        r.WriteColumns("Temperature:", "29 \xF8" "C", "Key:", "\xB0");
    }
    EXPECT_EQ(ReadFile(path), "29 \u00B0C, \u2500\u2500 \u263A \u2190[2J \u2302 \u00E9t\u0398\n"
                              "Temperature:      29 \u00B0C" + Blanks(11) + "Key:" + Blanks(14) + "\u2591\n");
    std::vector<std::string> lines;
    // A lambda converts to a plain function pointer only if it captures nothing. A static variable
    // can be used without a capture, so the pointer carries the local vector in.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    CReportText screen([](char* text) {
        sink->push_back(text);
        return 1;
    });
    screen.WriteLine(line);
    EXPECT_EQ(lines, std::vector<std::string>{line});
}

TEST_F(CallbackWriter, SampleReportLineByLine) {
    // With a callback, Create succeeds without touching the disk; the Exists check at the end
    // confirms that the name was never made.
    ASSERT_EQ(writer_.Create("ignored.txt", false), 0);
    WriteSampleReport(writer_);
    std::vector<std::string> expected = SampleFileLines();
    // The text without a newline arrives as a line of its own.
    expected[3] = "Date/Time:        ";
    // The inserted line moves the later ones down by one, which puts the "Name:" line at index 16
    // instead of 15.
    expected.insert(expected.begin() + 4, "Thu Jan  1 00:00:00 1970");
    // Key/value lines are cut at the width; plain lines are not.
    const std::size_t nameLine = 16;
    // Guards the index: only the "Name:" line has 4 + 18 + 70 = 92 characters, so a changed sample
    // stops here instead of cutting the wrong line.
    ASSERT_EQ(expected[nameLine].size(), 92u);
    expected[nameLine].resize(80);
    EXPECT_GT(expected[nameLine + 1].size(), 80u);
    EXPECT_EQ(g_lines, expected);
    EXPECT_FALSE(writer_.Exists("ignored.txt"));
}

TEST_F(CallbackWriter, KeyValueColumns) {
    struct Case {
        int level;
        const char* key;
        const char* value;
        std::string line;
    };
    // The value starts 18 columns after the indent. A key of 18 or more characters gets one blank
    // after it, so 19 characters put the value at column 20. A null key or value counts as empty,
    // and an empty value still leaves the key padded to 18.
    const Case cases[] = {
        {2, "Name:", "abc", Blanks(8) + "Name:" + Blanks(13) + "abc"},
        {0, "Twenty characters :", "x", "Twenty characters : x"},  // 19 characters
        {0, "Twenty characters!!:", "x", "Twenty characters!!: x"},
        {0, "Exactly 18 chars::", "x", "Exactly 18 chars:: x"},  // never run together
        {0, "Seventeen chars::", "x", "Seventeen chars::" + Blanks(1) + "x"},
        {1, "Empty value:", "", Blanks(4) + "Empty value:" + Blanks(6)},
        {3, nullptr, nullptr, Blanks(12 + 18)},
        {0, "", "only value", Blanks(18) + "only value"},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        // The writer is shared by the cases, so the indent left by the previous one is taken back
        // until Unindent reports level 0.
        while (writer_.Unindent()) {
        }
        for (int i = 0; i < c.level; ++i) writer_.Indent();
        EXPECT_GT(writer_.WriteKeyValue(c.key, c.value), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], c.line) << (c.key ? c.key : "(null)");
    }
}

TEST_F(CallbackWriter, TwoPairColumns) {
    struct Case {
        const char* k1;
        const char* v1;
        const char* k2;
        const char* v2;
        std::string line;
    };
    const std::string v1Long = "A value of 22 letters.";
    // The fields start at columns 0, 18, 34 and 52. A field that is not empty moves to one blank
    // past the previous text when that text reaches its column. With the 22-letter value, text
    // ends at 40, the second key starts at 41 and ends at 44, and 8 blanks lead to column 52
    // again.
    const Case cases[] = {
        {"Cache:", "On", "Delayed Write:", "Off",
         "Cache:" + Blanks(12) + "On" + Blanks(14) + "Delayed Write:" + Blanks(4) + "Off"},
        // A long first value pushes the second key one blank past it, which
        // then still leaves the second value at its own column.
        {"Type:", v1Long.c_str(), "K2:", "v2", "Type:" + Blanks(13) + v1Long + " K2:" + Blanks(8) + "v2"},
        // A first value that ends right at the second key's column.
        {"Type:", "Yes (320.0 MB/s)", "Disconnect:", "On",
         "Type:" + Blanks(13) + "Yes (320.0 MB/s) Disconnect:" + Blanks(6) + "On"},
        // A long second key pushes the second value.
        {"A:", "1", "Second key of 20 ch:", "v", "A:" + Blanks(16) + "1" + Blanks(15) + "Second key of 20 ch: v"},
        // An empty field is never pushed: it adds no blank.
        {"Partition:", "1", "No Partition entry", "", "Partition:" + Blanks(8) + "1" + Blanks(15) + "No Partition entry"},
        {"Only key:", "", "", "", "Only key:" + Blanks(52 - 9)},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        EXPECT_GT(writer_.WriteColumns(c.k1, c.v1, c.k2, c.v2), 0);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0], c.line) << c.k1;
    }
}

TEST_F(CallbackWriter, FieldLinesAreCutAtTheWidthOnlyForTheCallback) {
    const std::string value(100, 'w');
    writer_.Indent();
    writer_.WriteColumns("K1:", "v1", "K2:", value.c_str());
    writer_.SetWidth(30);
    writer_.WriteKeyValue("Key:", value.c_str());
    writer_.WriteLine(value.c_str());
    ASSERT_EQ(g_lines.size(), 3u);
    // The indent shifts the columns, so the second value starts at 4 + 52 = 56 and 24 of its 100
    // letters fit into 80.
    EXPECT_EQ(g_lines[0], Blanks(4) + "K1:" + Blanks(15) + "v1" + Blanks(14) + "K2:" + Blanks(15) +
                              std::string(80 - 56, 'w'));
    // SetWidth applies to the lines that follow: 4 + 18 = 22 columns are used, which leaves 8
    // letters of a width of 30.
    EXPECT_EQ(g_lines[1], Blanks(4) + "Key:" + Blanks(14) + std::string(30 - 22, 'w'));
    EXPECT_EQ(g_lines[2], Blanks(4) + value);

    TempDir dir;
    const std::string path = dir.file("wide.txt");
    CReportText file;
    ASSERT_EQ(file.Create(path.c_str(), false), 0);
    file.WriteKeyValue("Key:", value.c_str());
    file.Close();
    EXPECT_EQ(ReadFile(path), "Key:" + Blanks(14) + value + "\n");
}

TEST_F(CallbackWriter, IndentLevels) {
    EXPECT_FALSE(writer_.Unindent());
    // Writes one line at each of the levels 0 to 3, four blanks per level, and indents only
    // between them, so the loop ends at the deepest level.
    for (int level = 0; level <= 3; ++level) {
        writer_.WriteLine("x");
        if (level < 3) {
            EXPECT_TRUE(writer_.Indent());
        }
    }
    EXPECT_FALSE(writer_.Indent());  // the fourth
    EXPECT_EQ(writer_.IndentLevel(), 3);
    writer_.WriteLine("y");
    EXPECT_TRUE(writer_.Unindent());
    EXPECT_EQ(writer_.IndentLevel(), 2);
    const std::vector<std::string> expected = {"x", Blanks(4) + "x", Blanks(8) + "x", Blanks(12) + "x",
                                               Blanks(12) + "y"};
    EXPECT_EQ(g_lines, expected);
}

TEST_F(CallbackWriter, Headings) {
    EXPECT_EQ(writer_.WriteRule(), 0);  // no heading yet: no rule
    EXPECT_TRUE(g_lines.empty());

    writer_.WriteHeading("Twelve chars", 1, false);
    writer_.WriteHeading("Level two", 2, false);
    // A level 0 heading leaves the remembered underline alone, so the rule after it is the nine
    // "=" of "Level two" and not ten characters long.
    writer_.WriteHeading("Level zero", 0, false);  // no underline; the rule stays
    EXPECT_GT(writer_.WriteRule(), 0);
    const std::string wide(80, 'h');
    writer_.WriteHeading(wide.c_str(), 1, true);  // as long as the width: not centred
    writer_.WriteHeading("Odd", 1, true);
    const std::vector<std::string> expected = {
        "Twelve chars", std::string(12, '-'),
        "Level two",    std::string(9, '='),
        "Level zero",   std::string(9, '='),
        wide,           std::string(80, '-'),
        Blanks(38) + "Odd" + Blanks(39), Blanks(38) + "---" + Blanks(39),
    };
    EXPECT_EQ(g_lines, expected);
}

TEST(ReportTextFile, FailedWritesAreReported) {
    CReportText r;  // no file created
    EXPECT_LT(r.WriteLine("lost"), 0);
    EXPECT_LT(r.WriteEmptyLines(3), 0);
    EXPECT_LT(r.WriteKeyValue("Key:", "value"), 0);
    EXPECT_LT(r.WriteHeading("Heading", 1, false), 0);
    // Zero lines need no output, so this succeeds even without a file.
    EXPECT_EQ(r.WriteEmptyLines(0), 1);
}

TEST_F(CallbackWriter, LineBufferThatCannotGrowDropsTheLine) {
    {
        FailingAllocations fail;
        // A dropped line returns 0, which differs from the negative result of a failed write.
        // These are the writer's first lines, so no buffer from an earlier line can stand in for
        // the failed allocation.
        EXPECT_EQ(writer_.WriteLine("dropped"), 0);
        EXPECT_EQ(writer_.WriteKeyValue("Key:", "dropped"), 0);
    }
    EXPECT_TRUE(g_lines.empty());
    EXPECT_GT(writer_.WriteLine("kept"), 0);
    EXPECT_EQ(g_lines, std::vector<std::string>{"kept"});
}

TEST(ReportText, ShortFileNames) {
    struct Case {
        const char* name;
        const char* shortName;
    };
    // The result is eight characters of name and three of extension, upper case, padded with
    // blanks and without the dot. The directory or drive prefix goes first, so the dot in
    // "dir.d/file" does not count. The extension starts at the first remaining dot; a later dot
    // within its three characters becomes X, as in "T.X" to "TXX". Blanks, "-", "~" and bytes such
    // as \xe9 become X too, while "_" stays.
    const Case cases[] = {
        {"c:\\dir/ab.text.old", "AB      TEX"},
        {"raidsave.txt", "RAIDSAVETXT"},
        {"README", "README     "},
        {"longfilename.c", "LONGFILEC  "},
        {"a-b c.t~", "AXBXC   TX "},
        {"dir.d/file", "FILE       "},
        {"C:NAME_1.T.X", "NAME_1  TXX"},
        {".profile", "        PRO"},
        {"name.", "NAME       "},
        {"\xe9t\xe9.TXT", "XTX     TXT"},
        {"dir/", "           "},
        {"", "           "},
        {nullptr, "           "},
    };
    for (const Case& c : cases) {
        char result[CReportText::kShortNameSize];
        // The filler makes a position that was never written show up in the comparison, including
        // the terminator at index 11.
        std::memset(result, '#', sizeof result);
        EXPECT_EQ(CReportText::ToShortFileName(c.name, result), result);
        EXPECT_EQ(result[11], '\0');
        EXPECT_EQ(std::string(result), c.shortName) << (c.name ? c.name : "(null)");
    }
}

class ReportFile : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return dir_.file(name); }
    TempDir dir_;
};

TEST_F(ReportFile, ExclusiveCreateLeavesAnExistingFileAlone) {
    const std::string path = dir_.write("report.txt", "earlier report\n");
    CReportText r;
    EXPECT_TRUE(r.Exists(path.c_str()));
    EXPECT_EQ(r.Create(path.c_str(), false), CReportText::kCannotCreate);
    // The refused Create leaves the writer without a file, so the line fails instead of reaching
    // the earlier report.
    EXPECT_LT(r.WriteLine("nowhere"), 0);
    EXPECT_EQ(ReadFile(path), "earlier report\n");

    ASSERT_EQ(r.Create(path.c_str(), true), 0);  // overwrite empties it
    r.WriteLine("new");
    // Closing before the read puts the buffered line on disk, and it frees the same writer for the
    // next Create.
    r.Close();
    EXPECT_EQ(ReadFile(path), "new\n");

    const std::string fresh = Path("fresh.txt");
    EXPECT_FALSE(r.Exists(fresh.c_str()));
    ASSERT_EQ(r.Create(fresh.c_str(), false), 0);
    r.WriteLine("first");
    r.Close();
    EXPECT_EQ(ReadFile(fresh), "first\n");
}

TEST_F(ReportFile, SymbolicLinksAreNeverFollowed) {
    const std::string target = dir_.write("target.txt", "precious\n");
    const std::string link = Path("link.txt");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = Path("dangling.txt");
    const std::string missing = Path("missing.txt");
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);

    CReportText r;
    EXPECT_TRUE(r.Exists(link.c_str()));      // the name is taken
    EXPECT_TRUE(r.Exists(dangling.c_str()));  // so the operator is asked before the refusal
    // Overwriting is tried too, because that mode accepts an existing name and could otherwise
    // empty the link's target.
    for (bool overwrite : {true, false}) {
        EXPECT_EQ(r.Create(link.c_str(), overwrite), CReportText::kCannotCreate);
        EXPECT_EQ(r.Create(dangling.c_str(), overwrite), CReportText::kCannotCreate);
    }
    EXPECT_EQ(ReadFile(target), "precious\n");
    struct stat st {};
    EXPECT_NE(::stat(missing.c_str(), &st), 0);  // nothing created through the dangling link
}

TEST_F(ReportFile, OnlyRegularFilesAreWritten) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = Path("sub");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);

    CReportText r;
    EXPECT_TRUE(r.Exists(fifo.c_str()));  // without waiting for a writer
    EXPECT_TRUE(r.Exists(directory.c_str()));
    // Overwrite mode has to refuse these as well, though the first three names exist. Opening a
    // FIFO for writing normally blocks until a reader comes, so a Create that waited would hang
    // the test here.
    for (const std::string& name : {fifo, directory, std::string("/dev/null"), std::string("")}) {
        EXPECT_EQ(r.Create(name.c_str(), true), CReportText::kCannotCreate) << name;
        EXPECT_EQ(r.Create(name.c_str(), false), CReportText::kCannotCreate) << name;
    }
    EXPECT_EQ(r.Create(nullptr, true), CReportText::kCannotCreate);
    EXPECT_FALSE(r.Exists(nullptr));
    EXPECT_LT(r.WriteLine("nowhere"), 0);
}

TEST_F(ReportFile, ALineLostAtCloseIsReported) {
    // A file size limit makes the buffered line fail when it is written out.
    const std::string path = Path("full.txt");
    // The statement runs in a child process, so the size limit and the ignored signal do not reach
    // the other tests. The exit code carries the result back: 0 only if Create succeeded and Close
    // reported kCannotWrite.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 8;
            setrlimit(RLIMIT_FSIZE, &limit);
            CReportText r;
            const bool created = r.Create(path.c_str(), false) == 0;
            r.WriteLine("a line longer than the eight bytes the file may hold");
            std::exit(created && r.Close() == CReportText::kCannotWrite ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    CReportText r;
    ASSERT_EQ(r.Create(Path("fine.txt").c_str(), false), 0);
    r.WriteLine("fits");
    EXPECT_EQ(r.Close(), 0);
}

}  // namespace
