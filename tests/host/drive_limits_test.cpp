// Which host folders a run may change: the folder of a library or program outside C: is a
// read-only drive unless the user maps it with --drive, and writable drives take at most
// --disk-quota megabytes more than they had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class DriveLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_drives_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    fs::create_directories(dir_ / "lib");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// A library in another folder, whose script deletes a file next to itself and writes one.
TEST_F(DriveLimitsTest, TheLibraryFolderIsReadOnlyUnlessMapped) {
  std::ofstream(dir_ / "lib" / "keep.txt") << "kept";
  std::ofstream(dir_ / "lib" / "show.txt")
      << "send r1.txt delete(d:keep.txt)\r\nset f create(d:new.txt)\r\nsend r2.txt @f\r\n";
  test::ProcessResult made = test::RunProcess(
      {test::ToolPath("kltool").string(), "create", "show.kl", "show.txt"}, dir_ / "lib");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  fs::remove(dir_ / "lib" / "show.txt");
  struct Case {
    std::vector<std::string> options;
    std::string deleted, created;
    bool changed;
  } cases[] = {
      {{}, "-1\r\n", "0\r\n", false},
      {{"--drive=E:" + (dir_ / "run").string()}, "-1\r\n", "0\r\n", false},
      {{"--drive=D:" + (dir_ / "lib").string()}, "0\r\n", "", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=20"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back((dir_ / "lib" / "show.kl").string());
    argv.push_back("/d");
    test::ProcessResult r = test::RunProcess(argv, dir_ / "run");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir_ / "run" / "r1.txt"), c.deleted);
    if (!c.created.empty()) {
      EXPECT_EQ(test::ReadFile(dir_ / "run" / "r2.txt"), c.created);
    }
    EXPECT_EQ(fs::exists(dir_ / "lib" / "keep.txt"), !c.changed);
    EXPECT_EQ(fs::exists(dir_ / "lib" / "new.txt"), c.changed);
    std::ofstream(dir_ / "lib" / "keep.txt") << "kept";
    fs::remove(dir_ / "lib" / "new.txt");
  }
  test::ProcessResult help = test::RunProcess({test::ToolPath("kestort").string(), "--help"}, dir_);
  EXPECT_NE(help.out.find("read-only"), std::string::npos);
  EXPECT_NE(help.out.find("--disk-quota=MB"), std::string::npos);
}

TEST_F(DriveLimitsTest, DiskQuotaStopsWritesShort) {
  ASSERT_FALSE(test::AssembleCom("fill", dir_ / "run").empty());
  for (int mb : {1, 3}) {
    test::ProcessResult r = test::RunProcess(
        {test::ToolPath("dosrun").string(), "--disk-quota=" + std::to_string(mb), "FILL.COM"},
        dir_ / "run");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir_ / "run" / "fill.dat"), uintmax_t(mb) << 20);
    fs::remove(dir_ / "run" / "fill.dat");
  }
}

}  // namespace
}  // namespace host
