// Where the report goes: a file created with overwrite, a name that cannot
// be created, and a disk that fills up under it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "saveinfo_world.h"

namespace {

class ReportFile : public saveinfo::Test {
protected:
    void SetUp() override {
        saveinfo::Test::SetUp();
        char dir[] = "/tmp/saveinfo-file-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        Read(emulated::Preset("single"));
    }
    void TearDown() override {
        std::system(("rm -rf '" + dir_ + "'").c_str());
        saveinfo::Test::TearDown();
    }
    std::string dir_;
};

TEST_F(ReportFile, AnExistingReportIsOverwritten) {
    const std::string file = dir_ + "/saveinfo.txt";
    std::ofstream(file) << std::string(100000, '~');
    ASSERT_TRUE(controller_.SaveInformation(file.c_str(), "T", nullptr));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find('~'), std::string::npos);
    EXPECT_EQ(text.str().substr(0, 41), std::string(39, ' ') + "T" + std::string(1, ' '));
}

TEST_F(ReportFile, ANameThatCannotBeCreatedFailsWithTheFileCode) {
    const std::string link = dir_ + "/link.txt";
    ASSERT_EQ(symlink((dir_ + "/elsewhere.txt").c_str(), link.c_str()), 0);
    const std::string names[] = {dir_ + "/no/such/folder/saveinfo.txt", dir_, link, ""};
    for (const std::string& name : names) {
        controller_.SetError(0);
        EXPECT_FALSE(controller_.SaveInformation(name.c_str(), "T", nullptr)) << name;
        EXPECT_EQ(controller_.GetError(), 0x04000005u) << name;
    }
    EXPECT_FALSE(controller_.SaveInformation(nullptr, "T", nullptr));
    EXPECT_EQ(controller_.GetError(), 0x04000005u);
    // The link was not followed.
    EXPECT_NE(access((dir_ + "/elsewhere.txt").c_str(), F_OK), 0);
}

// The full device is no regular file: the writer never writes to it.
TEST_F(ReportFile, TheFullDeviceIsRefused) {
    struct stat st {};
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(controller_.SaveInformation("/dev/full", "T", nullptr));
    EXPECT_EQ(controller_.GetError(), 0x04000005u);
}

// A disk that fills up under the report: the file may grow to a few blocks
// only, as on a full file system. A report the disk could not take in whole
// is a failure, never a report.
TEST_F(ReportFile, AFullDiskIsAFailure) {
    const std::string file = dir_ + "/saveinfo.txt";
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    controller_.SetError(0);
    const bool written = controller_.SaveInformation(file.c_str(), "T", nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(controller_.GetError(), 0x04000006u);
    // The same report fits when the disk has room.
    EXPECT_TRUE(controller_.SaveInformation(file.c_str(), "T", nullptr));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 4096);
}

}  // namespace
