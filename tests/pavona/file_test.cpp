/*
 * Runs the file class against real files and checks results by a second route. Each test works in
 * a temporary directory of its own, made before it and removed after it. Contents are prepared and
 * read back with standard streams, so an error in the class cannot hide itself by being made
 * twice. Besides the bytes, the tests follow three pieces of state in the object: the last error,
 * the handle, which is -1 when closed, and the file position.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <pavona/file.h>

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running at the same time out of each
        // other's directories.
        dir = fs::temp_directory_path() /
              ("pavona-file-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns a temporary string, so a c_str() taken from it directly is good only until the end
    // of the calling statement.
    std::string Path(const char* name) const { return (dir / name).string(); }

    void WriteFile(const std::string& path, const std::string& bytes) {
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the bytes are in the file before the class opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Pattern(std::size_t n) {
        std::string s(n, '\0');
        // The i / 251 term breaks the 26-byte cycle that i * 7 alone would have: byte 251 is 'Q'
        // instead of 'P'. Bytes 4096 apart always differ, so a block copied to the wrong place
        // shows up.
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
        return s;
    }
    static int Mode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return static_cast<int>(st.st_mode & 0777);
    }

    fs::path dir;
};

}  // namespace

TEST_F(FileTest, ExistsOfAMissingAndAnExistingFile) {
    file f;
    EXPECT_EQ(f.Exists(Path("missing").c_str()), 0);
    EXPECT_EQ(f.GetError(), kFileErrorNotFound);
    WriteFile(Path("there"), "x");
    EXPECT_EQ(f.Exists(Path("there").c_str()), 1);
    EXPECT_EQ(f.GetHandle(), -1);  // closed again
    // A successful call clears the error left by the failed one above.
    EXPECT_EQ(f.GetError(), 0);
}

TEST_F(FileTest, CreatedFilesGetTheirPermissions) {
    file rw, ro;
    rw.Open(Path("rw").c_str(), kFileCreate);
    ASSERT_EQ(rw.GetError(), 0);
    rw.Close();
    ro.Open(Path("ro").c_str(), kFileCreate | kFileReadOnly);
    ASSERT_EQ(ro.GetError(), 0);
    ro.Close();
    // The process's umask may take bits away, never add any.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(Mode(Path("rw")), static_cast<int>(0600 & ~mask));
    EXPECT_EQ(Mode(Path("ro")), static_cast<int>(0400 & ~mask));
}

TEST_F(FileTest, OpenErrors) {
    file f;
    f.Open(Path("missing").c_str(), 0);
    EXPECT_EQ(f.GetError(), kFileErrorNotFound);
    EXPECT_EQ(f.GetHandle(), -1);
    // Creating a file does not create its missing parent directories.
    f.Open((dir / "no" / "such" / "dir").c_str(), kFileCreate);
    EXPECT_EQ(f.GetError(), kFileErrorNotFound);
    f.Open(dir.c_str(), 0);  // a directory opened read-write
    EXPECT_EQ(f.GetError(), kFileErrorOther);
    EXPECT_EQ(f.Remove(Path("missing").c_str()), -1);
    EXPECT_EQ(f.GetError(), kFileErrorNotFound);
}

TEST_F(FileTest, AppendPositionAndTruncate) {
    WriteFile(Path("f"), "0123456789");
    file f;
    f.Open(Path("f").c_str(), kFileAppendPosition);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.GetSize(), 10);
    // Asking for the size must not move the position, hence the second Tell.
    EXPECT_EQ(f.Tell(), 10);
    f.Close();
    f.Open(Path("f").c_str(), kFileTruncate);
    EXPECT_EQ(f.GetSize(), 0);
    f.Close();
}

TEST_F(FileTest, ReadWriteSeek) {
    file f;
    f.Open(Path("f").c_str(), kFileCreate);
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Seek(6, SEEK_SET), 6);
    // Zero-filled, so the five bytes read are already terminated for the string comparison.
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 5), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Seek(-100, SEEK_SET), -1);
    EXPECT_EQ(f.GetError(), kFileErrorInvalid);
    f.Close();
    EXPECT_EQ(f.GetSizeOf(Path("f").c_str()), 11);
    EXPECT_EQ(f.GetSizeOf(Path("missing").c_str()), -1);
}

TEST_F(FileTest, SetSizeGrowsWithZerosAndKeepsThePosition) {
    WriteFile(Path("f"), "abc");
    file f;
    f.Open(Path("f").c_str(), 0);
    f.Seek(1, SEEK_SET);
    EXPECT_EQ(f.SetSize(10), 0);
    EXPECT_EQ(f.Tell(), 1);
    EXPECT_EQ(f.GetSize(), 10);
    // Setting the present size succeeds and changes nothing; only a smaller size is refused.
    EXPECT_EQ(f.SetSize(10), 0);
    EXPECT_EQ(f.SetSize(2), -1);  // shortening is Truncate's job
    EXPECT_EQ(f.GetError(), kFileErrorInvalid);
    f.Close();
    EXPECT_EQ(ReadFile(Path("f")), std::string("abc") + std::string(7, '\0'));
    EXPECT_EQ(FileExtend(-1, 5), -1);
}

TEST_F(FileTest, InsertGapMovesTheTailUp) {
    // One tail fits in a single 4096-byte block and the other needs three. The tail moves up by
    // only 10 bytes and so overlaps itself: copying blocks from the front would overwrite the
    // first 10 bytes of the next block before they were read.
    for (std::size_t tail : {std::size_t{100}, std::size_t{2 * 4096 + 1234}}) {
        SCOPED_TRACE(tail);
        const std::string old = Pattern(3 + tail);
        WriteFile(Path("f"), old);
        file f;
        f.Open(Path("f").c_str(), 0);
        f.InsertGap(3, "0123456789", 10);
        EXPECT_EQ(f.GetError(), 0);
        f.Close();
        EXPECT_EQ(ReadFile(Path("f")), old.substr(0, 3) + "0123456789" + old.substr(3));
    }
}

TEST_F(FileTest, InsertGapWithoutDataLeavesTheGap) {
    WriteFile(Path("f"), "abcdef");
    file f;
    f.Open(Path("f").c_str(), 0);
    // The gap begins at the old end, so its three bytes are new and read as zeros. The second
    // insertion must then carry them along with the text, giving 11 bytes.
    f.InsertGap(6, nullptr, 3);
    f.InsertGap(0, "xy", 2);
    f.Close();
    EXPECT_EQ(ReadFile(Path("f")), std::string("xyabcdef") + std::string(3, '\0'));
}

TEST_F(FileTest, DeleteRangeMovesTheTailDownAndShortensTheFile) {
    for (std::size_t size : {std::size_t{50}, std::size_t{3 * 4096 + 77}}) {
        SCOPED_TRACE(size);
        const std::string old = Pattern(size);
        WriteFile(Path("f"), old);
        file f;
        f.Open(Path("f").c_str(), 0);
        // The result is the new file size, for example 50 - 20 = 30.
        EXPECT_EQ(f.DeleteRange(5, 20), static_cast<int>(size) - 20);
        EXPECT_EQ(f.GetError(), 0);
        f.Close();
        // No stale bytes are left at the end.
        EXPECT_EQ(ReadFile(Path("f")), old.substr(0, 5) + old.substr(25));
    }
}

TEST_F(FileTest, DeleteRangeAtTheEnd) {
    WriteFile(Path("f"), "0123456789");
    file f;
    f.Open(Path("f").c_str(), 0);
    EXPECT_EQ(f.DeleteRange(7, 3), 7);   // exactly the last bytes
    // The file has 7 bytes by now, so only the 2 after offset 5 go and the size becomes 5.
    EXPECT_EQ(f.DeleteRange(5, 50), 5);  // a range past the end
    EXPECT_EQ(f.DeleteRange(9, 1), 5);   // beginning past the end: nothing
    EXPECT_EQ(f.DeleteRange(-1, 1), -1);
    EXPECT_EQ(f.GetError(), kFileErrorInvalid);
    f.Close();
    EXPECT_EQ(ReadFile(Path("f")), "01234");
}

TEST_F(FileTest, ReadOnlyFileRefusesWrites) {
    WriteFile(Path("f"), "abc");
    file f;
    f.Open(Path("f").c_str(), kFileReadOnly);
    EXPECT_EQ(f.Write("x", 1), -1);
    EXPECT_EQ(f.GetError(), kFileErrorOther);  // EBADF
    f.Close();
    // Closing a closed file is reported as an error, not ignored.
    EXPECT_EQ(f.Close(), -1);
    EXPECT_EQ(f.GetError(), kFileErrorOther);
}
