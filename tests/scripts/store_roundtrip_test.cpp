// Whole runs of a presentation-sized workload: ten times the conventional memory in handles,
// each loaded from the library and touched, then every byte saved to a file and compared. It runs
// with XMS only, EMS only, the swap file only and all three; with no store at all it ends in the
// memory manager's report; with a disk that fills up it still gets every byte back or ends in
// the report. The swap file never outlives a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../host/process_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHandleBytes = 60000;
constexpr int kHandles = 110;  // 6.6 MB

// Sizes of the handles: all of 60,000 bytes, or 60,000 and 20,000 in turn.
uint32_t SizeOf(int i, bool mixed) {
  return mixed && i % 2 != 0 ? 20000 : kHandleBytes;
}

// What handle i holds: bytes of its own, no two handles alike.
std::string Expected(int i, bool mixed) {
  std::string bytes(SizeOf(i, mixed), '\0');
  for (uint32_t k = 0; k < bytes.size(); ++k) {
    bytes[k] = static_cast<char>(((k * 131 + static_cast<uint32_t>(i) * 7) ^ (k >> 7)) & 0xFF);
  }
  return bytes;
}

// Each handle is loaded from its member and touched (a copy of its list opens and touches
// it), so only a store can keep it once memory runs out; then each is saved to a file.
std::string Workload(int handles, const std::string& between) {
  std::string s = "send xb.txt @xmsfree\r\nsend eb.txt @emsfree\r\n";
  for (int i = 0; i < handles; ++i) {
    const std::string h = "h" + std::to_string(i);
    s += "load " + h + "\r\nset p @" + h + "\r\nunlock " + h + "\r\n";
  }
  s += "send xa.txt @xmsfree\r\nsend ea.txt @emsfree\r\n" + between;
  for (int i = 0; i < handles; ++i) s += "save h" + std::to_string(i) + "\r\n";
  return s;
}

class StoreRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_h10_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    Build(kHandles, false);
  }
  // `between` runs after the handles are filled, before they are saved.
  void Build(int handles, bool mixed, const std::string& between = "") {
    handles_ = handles;
    mixed_ = mixed;
    fs::create_directories(dir_ / "src");
    std::vector<std::string> argv = {host::test::ToolPath("kltool").string(), "create", "demo.kl",
                                     "src/test.txt"};
    std::ofstream(dir_ / "src" / "test.txt", std::ios::binary) << Workload(handles, between);
    for (int i = 0; i < handles; ++i) {
      const std::string member = "src/h" + std::to_string(i) + ".grp";
      std::ofstream(dir_ / member, std::ios::binary) << Expected(i, mixed);
      argv.push_back(member);
    }
    const host::test::ProcessResult made = host::test::RunProcess(argv, dir_);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::remove_all(dir_ / "src");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs kestort with host options, then the library and the program's options; `file_kb`
  // caps the size of every file the run writes (the disk fills up there).
  host::test::ProcessResult Run(const std::vector<std::string>& host_options,
                                const std::vector<std::string>& options, int file_kb = 0) {
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=600"};
    argv.insert(argv.end(), host_options.begin(), host_options.end());
    argv.insert(argv.end(), {"demo.kl", "/d", "/s"});
    argv.insert(argv.end(), options.begin(), options.end());
    if (file_kb != 0) {
      // a file size limit the shell sets; writes past it come up short, as on a full disk
      std::string line = "trap '' XFSZ; ulimit -f " + std::to_string(file_kb * 2) + "; exec";
      for (const std::string& a : argv) line += " '" + a + "'";
      argv = {"/bin/sh", "-c", line};
    }
    return host::test::RunProcess(argv, dir_);
  }

  int IntactHandles() {
    int intact = 0;
    for (int i = 0; i < handles_; ++i) {
      const fs::path file = dir_ / ("h" + std::to_string(i) + ".grp");
      intact += host::test::ReadFile(file) == Expected(i, mixed_);
      fs::remove(file);
    }
    return intact;
  }
  long Figure(const std::string& name) {
    return std::stol("0" + host::test::ReadFile(dir_ / name));
  }
  bool SwapFileLeft() {
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() == ".TMP" || e.path().extension() == ".tmp") return true;
    }
    return false;
  }

  fs::path dir_;
  int handles_ = 0;
  bool mixed_ = false;
};

TEST_F(StoreRoundTripTest, EveryByteComesBackFromEachStore) {
  const struct {
    std::string name;
    std::vector<std::string> host_options;
    std::vector<std::string> options;
    bool xms_used, ems_used;
  } cases[] = {
      {"XMS only", {"--ems=0"}, {"/dm:0"}, true, false},
      {"EMS only", {"--xms=0", "--ems=8192"}, {"/dm:0"}, false, true},
      {"swap file only", {"--xms=0", "--ems=0"}, {}, false, false},
      {"all three", {}, {"/xm:2048", "/em:2048"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::test::ProcessResult r = Run(c.host_options, c.options);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(IntactHandles(), kHandles);
    EXPECT_FALSE(SwapFileLeft());
    // what the free figures say before and after the handles were filled
    // (a store that holds it all has about 6 MB less; one that cannot is full)
    for (const auto& [used, before, after] :
         {std::tuple{c.xms_used, "xb.txt", "xa.txt"}, {c.ems_used, "eb.txt", "ea.txt"}}) {
      if (used) {
        EXPECT_GT(Figure(before), 2'000'000);
        EXPECT_LT(Figure(after), std::max(Figure(before) - 5'900'000, long{kHandleBytes}));
      } else {
        EXPECT_EQ(Figure(before), 0);
        EXPECT_EQ(Figure(after), 0);
      }
    }
  }
}

TEST_F(StoreRoundTripTest, WithNoStoreTheWorkloadEndsInTheReport) {
  const host::test::ProcessResult r = Run({"--xms=0", "--ems=0"}, {"/dm:0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Memory Manager Error, "), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("\r\n\r\n    Not enough memory to allocate block\r\n"), std::string::npos);
  EXPECT_EQ(IntactHandles(), 0);
  EXPECT_FALSE(SwapFileLeft());
}

TEST_F(StoreRoundTripTest, ADiskThatFillsUpLosesNothing) {
  // 2 MB of swap file beside the conventional memory: 2.4 MB of handles come back whole
  // although saves failed once the file was full; 2.8 MB end in the report
  const std::string failed = "[memory] Disk store: writing handle ";
  for (const auto& [handles, exit_code] : {std::pair{60, 0}, {70, 1}}) {
    SCOPED_TRACE(handles);
    Build(handles, true);
    const host::test::ProcessResult r = Run({"--xms=0", "--ems=0", "--debug=memory"}, {}, 2048);
    EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
    EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
    EXPECT_EQ(IntactHandles(), exit_code == 0 ? handles : 0);
    if (exit_code != 0) {
      EXPECT_NE(r.out.find("Memory Manager Error, "), std::string::npos);
    }
    EXPECT_FALSE(SwapFileLeft());
  }
}

TEST_F(StoreRoundTripTest, AProgramRunByExecFindsTheDriversMemoryFree) {
  const fs::path source = fs::path(KESTO_TEST_FIXTURES) / "store" / "drivers.asm";
  const host::test::ProcessResult assembled = host::test::RunProcess(
      {"/usr/bin/nasm", "-f", "bin", "-o", (dir_ / "DRIVERS.COM").string(), source.string()}, dir_);
  ASSERT_EQ(assembled.exit_code, 0) << assembled.err;
  // 1.8 MB of handles, in XMS (1 MB of it) and EMS when the program runs
  Build(30, false,
        "exec drivers.com\r\ngetkey k\r\nsend code.txt asc(@k)\r\n"
        "send xm.txt @xmsfree\r\n");
  const host::test::ProcessResult r = Run({}, {"/xm:1024"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // 16 MB of XMS and 4 MB of EMS free for the program (the data waited in the swap file)
  EXPECT_EQ(host::test::ReadFile(dir_ / "code.txt"), "164\r\n");
  EXPECT_EQ(Figure("xm.txt"), 16384L * 1024 - 4);  // the store came back, empty and whole
  EXPECT_EQ(IntactHandles(), 30);
  EXPECT_FALSE(SwapFileLeft());
}

}  // namespace
