// alloc, realloc, unlock, free, load and save in whole scripts: kestort runs libraries made
// with kltool in batch error mode; the files save writes, the error line or the fatal report
// are compared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string out;  // standard output (the fatal reports go there)
  std::string err;  // standard error (the batch error line)
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WithCrLf(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// Bytes no text tool would produce, so a copy that went wrong cannot pass.
std::string BinaryBytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 7));
  return bytes;
}

class MemoryCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kesto_memcmd_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds demo.kl from test.txt and the other members (`seed` scrambles it) and runs it.
  Outcome Run(const std::string& script,
              const std::vector<std::pair<std::string, std::string>>& members = {},
              const std::string& seed = "") {
    std::string names = " test.txt";
    std::ofstream(dir_ / "test.txt", std::ios::binary) << WithCrLf(script);
    for (const auto& [name, content] : members) {
      std::ofstream(dir_ / name, std::ios::binary) << content;
      names += " '" + name + "'";
    }
    Outcome r;
    const std::string seed_option = seed.empty() ? "" : " --seed=" + seed;
    if (Shell("'" KESTO_BINARY_DIR "/kltool' create demo.kl" + seed_option + names) != 0) {
      return r;
    }
    fs::remove(dir_ / "test.txt");
    for (const auto& [name, content] : members) fs::remove(dir_ / name);
    r.exit_code = Shell("'" KESTO_BINARY_DIR "/kestort' --headless --max-time=60 demo.kl /d /s");
    r.out = ReadAll(dir_ / ".stdout");
    r.err = ReadAll(dir_ / ".err");
    return r;
  }

  int Shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() + "' && " + command + " >.stdout 2>.err";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(MemoryCommandsTest, AllocReallocAndSaveWriteTheHandleData) {
  const Outcome r =
      Run("alloc buf 1000 small 3\n"
          "save buf\n"
          "realloc small 70000\n"
          "save c:small.dat\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadAll(dir_ / "buf.grp"), std::string(1000, '\0'));
  // the word names the variable small and the file small.dat
  EXPECT_EQ(ReadAll(dir_ / "small.dat"), std::string(70000, '\0'));
  EXPECT_FALSE(fs::exists(dir_ / "small.grp"));
}

TEST_F(MemoryCommandsTest, LoadReadsAMemberAsStoredEvenFromAScrambledLibrary) {
  const std::string table = BinaryBytes(40000, 3);
  const std::string notes = BinaryBytes(777, 9);
  for (const std::string seed : {"", "12345"}) {
    SCOPED_TRACE(seed);
    const Outcome r = Run("load table notes\nsave table notes\n",
                          {{"table.grp", table}, {"notes.hlp", notes}}, seed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "table.grp") == table);
    EXPECT_TRUE(ReadAll(dir_ / "notes.grp") == notes);
  }
}

TEST_F(MemoryCommandsTest, LoadFindsAFileOnDiskWithADefaultExtension) {
  const std::string sound = BinaryBytes(5000, 1);
  std::ofstream(dir_ / "beep.snd", std::ios::binary) << sound;
  const Outcome r = Run("load beep\nsave beep\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadAll(dir_ / "beep.grp") == sound);
}

TEST_F(MemoryCommandsTest, ErrorsAreReportedAtTheirLine) {
  const struct {
    std::string script;
    std::string error;
  } cases[] = {
      {"realloc nothing 5\n", "test.txt(1): Undefined variable"},
      {"free nothing\n", "test.txt(1): Undefined variable"},
      {"save nothing\n", "test.txt(1): Undefined variable"},
      {"set x 5\nsave x\n", "test.txt(2): Mismatched object type"},
      {"set x 5\nrealloc x 9\n", "test.txt(2): Mismatched object type"},
      {"alloc a 10\nfree a\nunlock nothing a\nsave a\n", "test.txt(4): Mismatched object type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome r = Run(c.script);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.error + "\r\n");
  }
  const Outcome missing = Run("load missing\n");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err.rfind("test.txt(1): Error loading file", 0), 0u) << missing.err;
}

// The handle count of the fatal report that opening a handle of 100,000,000 bytes gives.
std::string HandleCountOfReport(const std::string& out) {
  const std::string tail =
      " handle(s), 100000000 Bytes\r\n\r\n    Not enough memory to allocate block\r\n";
  const size_t end = out.find(tail);
  const size_t start = out.rfind("Memory Manager Error, ", end);
  if (end == std::string::npos || start == std::string::npos) return "";
  return out.substr(start + 22, end - start - 22);
}

constexpr const char* kUnopenable = "alloc big 100000000\nsave big\n";

TEST_F(MemoryCommandsTest, DataThatCannotBeMadeResidentEndsInTheFatalReport) {
  const Outcome r = Run(kUnopenable);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(HandleCountOfReport(r.out).empty()) << r.out;
  // the memory usage lines follow the report
  EXPECT_NE(r.out.find(" bytes of local memory free\r\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "big.grp"));
}

TEST_F(MemoryCommandsTest, SizesNoMemoryHoldsEndInTheReportNotACrash) {
  for (const std::string script : {"alloc x -5\nsave x\n", "alloc x 9\nsave x\nrealloc x -1\n",
                                   "alloc x 2000000\nunlock x\nsave x\n"}) {
    SCOPED_TRACE(script);
    const Outcome r = Run(script);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Memory Manager Error, "), std::string::npos) << r.out << r.err;
  }
}

TEST_F(MemoryCommandsTest, TenThousandAllocFreePairsLeaveHeapAndTableAsTheyWere) {
  // each alloc of x frees what x held: 16 pairs a line
  std::string line = "alloc";
  for (int i = 0; i < 16; ++i) line += " x 9";
  // x exists before the first figure, so only the pairs count (the two file names are
  // as long as each other, so the statements measuring take the same room)
  std::string script = "alloc x 9\nfree x\nsend first.txt @nearmem\n";
  for (int i = 0; i < 625; ++i) script += line + "\n";
  script += "free x\nsend after.txt @nearmem\n";
  const Outcome r = Run(script + kUnopenable);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_FALSE(ReadAll(dir_ / "first.txt").empty());
  EXPECT_EQ(ReadAll(dir_ / "after.txt"), ReadAll(dir_ / "first.txt"));
  // the table holds as many handles as in a script that allocated nothing before
  const std::string count = HandleCountOfReport(r.out);
  EXPECT_FALSE(count.empty()) << r.out;
  EXPECT_EQ(count, HandleCountOfReport(Run(kUnopenable).out));
}

}  // namespace
