// The swap file of a whole interpreter run, watched through a hook on int 21h: made at start
// in the folder SWAPPATH names (or the root) when neither XMS nor EMS is there, named from
// the DOS time of day, and deleted at the end, after a normal exit and after the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "startup/run_interpreter.h"

namespace kesto::testing {
namespace {

namespace fs = std::filesystem;

class SwapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_h10_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "SWAP");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteLibrary(const std::string& script) {
    const std::vector<LibraryMember> members = {
        LibraryMember{"test.txt", std::vector<uint8_t>(script.begin(), script.end())}};
    const BuiltLibrary built = BuildLibrary(members, LibraryLayout{});
    ASSERT_TRUE(built.error.empty()) << built.error;
    std::ofstream(dir_ / "demo.kl", std::ios::binary)
        .write(reinterpret_cast<const char*>(built.bytes.data()),
               static_cast<std::streamsize>(built.bytes.size()));
  }

  // Runs demo.kl on a machine with `xms_kb` of extended memory and no expanded memory;
  // records the names int 21h creates and deletes.
  int Run(const std::vector<std::string>& environment, uint32_t xms_kb = 0,
          const std::string& program_options = "") {
    pc::MachineOptions options;
    options.profile.xms_kb = xms_kb;
    options.profile.ems_kb = 0;
    pc::Machine machine(options);
    machine.dos().MapDrive('C', dir_);
    machine.dos().SetMasterEnvironment(environment);
    machine.dos().SetConsoleSink([this](int, std::string_view text) { out_ += text; });
    const pc::FarPtr dos = machine.GetVector(0x21);
    machine.SetVector(0x21, machine.AddTrap("spy", pc::TrapReturn::kInterrupt, [&](pc::Regs& r) {
      const uint8_t function = r.ah();
      const std::string name = machine.memory().ReadString(pc::FarPtr{r.ds, r.dx()}.Linear(), 128);
      machine.IntVia(dos, r);
      if (function == 0x3C && !r.carry() && name.ends_with(".TMP")) created_.push_back(name);
      if (function == 0x41 && !r.carry()) deleted_.push_back(name);
    }));
    InterpreterLaunch launch;
    launch.command_tail = " demo.kl /d /s" + program_options;
    return RunInterpreter(machine, launch);
  }

  fs::path dir_;
  std::string out_;
  std::vector<std::string> created_, deleted_;
};

TEST_F(SwapFileTest, MadeInSwappathAtStartAndDeletedAtTheEnd) {
  WriteLibrary("exit 3\r\n");
  EXPECT_EQ(Run({"COMSPEC=C:\\COMMAND.COM", "SWAPPATH=C:\\SWAP"}), 3) << out_;
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_TRUE(std::regex_match(created_[0], std::regex(R"(C:\\SWAP\\10\d{6}\.TMP)")))
      << created_[0];
  EXPECT_EQ(deleted_, created_);
  EXPECT_TRUE(fs::is_empty(dir_ / "SWAP"));
  // a folder named from the current one gets its full name, kept for the delete
  created_.clear();
  deleted_.clear();
  EXPECT_EQ(Run({"COMSPEC=C:\\COMMAND.COM", "SWAPPATH=swap"}), 3) << out_;
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_TRUE(std::regex_match(created_[0], std::regex(R"(C:\\SWAP\\10\d{6}\.TMP)")))
      << created_[0];
  EXPECT_EQ(deleted_, created_);
}

TEST_F(SwapFileTest, InTheRootWithoutSwappathAndGoneAfterTheReport) {
  WriteLibrary("alloc big 100000000\r\nsave big\r\n");
  EXPECT_EQ(Run({"COMSPEC=C:\\COMMAND.COM"}), 1);
  EXPECT_NE(out_.find("Memory Manager Error, "), std::string::npos) << out_;
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_TRUE(std::regex_match(created_[0], std::regex(R"(C:\\\d{8}\.TMP)"))) << created_[0];
  EXPECT_EQ(deleted_, created_);
  for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
    EXPECT_NE(e.path().extension(), ".TMP") << e.path();
  }
}

TEST_F(SwapFileTest, BesideXmsItWaitsUntilItIsNeeded) {
  WriteLibrary("exit\r\n");
  EXPECT_EQ(Run({"COMSPEC=C:\\COMMAND.COM"}, 1024), 0) << out_;
  EXPECT_TRUE(created_.empty());
  EXPECT_TRUE(deleted_.empty());
  // the diskmax option opens it at once
  EXPECT_EQ(Run({"COMSPEC=C:\\COMMAND.COM"}, 1024, " /dm:100"), 0) << out_;
  EXPECT_EQ(created_.size(), 1u);
  EXPECT_EQ(deleted_, created_);
}

TEST_F(SwapFileTest, AFileOfTheSameNameIsLeftAlone) {
  // virtual time starts every run at the same moment, so two runs in one folder meet
  WriteLibrary("exit\r\n");
  ASSERT_EQ(Run({"COMSPEC=C:\\COMMAND.COM"}), 0);
  ASSERT_EQ(created_.size(), 1u);
  const std::string first = created_[0].substr(3);  // past "C:\"
  std::ofstream(dir_ / first) << "another run's swap file";
  created_.clear();
  deleted_.clear();
  ASSERT_EQ(Run({"COMSPEC=C:\\COMMAND.COM"}), 0);
  ASSERT_EQ(created_.size(), 1u);
  EXPECT_NE(created_[0].substr(3), first);
  EXPECT_EQ(deleted_, created_);
  std::ifstream kept(dir_ / first);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another run's swap file");
}

}  // namespace
}  // namespace kesto::testing
