// Preparing a run: the library or program file made reachable under a DOS name, the command
// tail, and the checks that refuse bad input before the machine starts.
#include "host/run_plan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace host {
namespace {

namespace fs = std::filesystem;

// Turns command words into a run plan and checks the plan or the refusal, with no machine
// involved. SetUp builds a small tree under the temporary folder: "c" is served as drive C, and
// "elsewhere" lies outside it. A test hands its words to Prepare, which parses the options and
// then plans the run, and looks at plan_ or at the returned error text. Each Prepare call starts
// from a fresh plan_, while files a test adds to the tree stay until TearDown removes it.
class RunPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time in separate trees; the removal
    // below clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("kesto_plan_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "c" / "sub");
    fs::create_directories(root_ / "elsewhere" / "long folder name");
    Touch(root_ / "c" / "demo.kl");
    Touch(root_ / "c" / "sub" / "show.kl");
    Touch(root_ / "c" / "prog.com");
    Touch(root_ / "elsewhere" / "other.kl");
    Touch(root_ / "elsewhere" / "long folder name" / "x.kl");
    Touch(root_ / "elsewhere" / "longer-than-8.kl");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

  // Prepares "--drive=C:<root>/c WORDS..." and gives the error (empty when it worked).
  std::string Prepare(std::vector<std::string> words, ProgramKind kind = ProgramKind::kLibrary) {
    // Both words go in at the front, so the final order is --headless, --drive, then the test's
    // own words.
    words.insert(words.begin(), "--drive=C:" + (root_ / "c").string());
    words.insert(words.begin(), "--headless");
    HostOptions options;
    std::string error;
    // The prefix tells a refused option from a refused plan. Tests that search the text accept
    // either; a test that compares the whole text pins down which step refused.
    if (!ParseHostOptions(words, kind, options, error)) return "parse: " + error;
    plan_ = RunPlan{};
    if (!PrepareRun(options, kind, plan_, error)) return error;
    return "";
  }

  fs::path root_;
  RunPlan plan_;
};

TEST_F(RunPlanTest, LibraryInsideDriveCKeepsItsWord) {
  // The library is given as a host path and reaches the tail as a DOS path, while the words after
  // it pass unchanged. The tail starts with a space.
  ASSERT_EQ(Prepare({(root_ / "c" / "demo.kl").string(), "intro", "/d"}), "");
  EXPECT_EQ(plan_.program_dos_path, "C:\\DEMO.KL");
  EXPECT_EQ(plan_.command_tail, " C:\\DEMO.KL intro /d");
  ASSERT_EQ(plan_.drives.size(), 1u);
  // The plan holds the resolved folder, so the comparison must resolve links in the temporary path
  // too.
  EXPECT_EQ(plan_.drives[0].dir, fs::canonical(root_ / "c"));
}

TEST_F(RunPlanTest, LibraryWithoutDotIsFoundWithTheDefaultExtension) {
  ASSERT_EQ(Prepare({(root_ / "c" / "sub" / "show").string()}), "");
  EXPECT_EQ(plan_.command_tail, " C:\\SUB\\SHOW");  // the program appends .kl itself
  EXPECT_EQ(plan_.program_dos_path, "C:\\SUB\\SHOW.KL");
}

TEST_F(RunPlanTest, LibraryOutsideDriveCGetsAFurtherDrive) {
  // The option comes before the library, so the library is not simply the first word, and "/s"
  // must keep its place in the tail.
  ASSERT_EQ(Prepare({"/s", (root_ / "elsewhere" / "other.kl").string(), "menu"}), "");
  ASSERT_EQ(plan_.drives.size(), 2u);
  EXPECT_EQ(plan_.drives[1].letter, 'D');
  EXPECT_EQ(plan_.drives[1].dir, fs::canonical(root_ / "elsewhere"));
  EXPECT_EQ(plan_.command_tail, " /s D:\\OTHER.KL menu");
  EXPECT_EQ(plan_.program_dos_path, "D:\\OTHER.KL");
  // A folder whose name DOS cannot write is reached the same way.
  ASSERT_EQ(Prepare({(root_ / "elsewhere" / "long folder name" / "x.kl").string()}), "");
  // The folder itself becomes the root of D, so its name never appears in the DOS path.
  EXPECT_EQ(plan_.command_tail, " D:\\X.KL");
}

TEST_F(RunPlanTest, MissingLibraryIsNamedAsDosWouldReachIt) {
  fs::create_directories(root_ / "c" / "dir.kl");
  const struct {
    std::string word;
    std::string tail;
    // Two when the missing file's folder exists and can be a drive of its own; one when that
    // folder is missing too, although the tail still says D.
    size_t drives;
  } cases[] = {
      {(root_ / "c" / "missing.kl").string(), " C:\\MISSING.KL", 1},
      {(root_ / "c" / "missing").string(), " C:\\MISSING", 1},
      {(root_ / "c" / "dir.kl").string(), " C:\\DIR.KL", 1},  // a folder is no library
      {(root_ / "c" / "no" / "x.kl").string(), " C:\\NO\\X.KL", 1},
      {(root_ / "elsewhere" / "gone.kl").string(), " D:\\GONE.KL", 2},
      {(root_ / "elsewhere" / "no" / "gone.kl").string(), " D:\\NO\\GONE.KL", 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    ASSERT_EQ(Prepare({k.word, "intro"}), "");
    EXPECT_EQ(plan_.command_tail, k.tail + " intro");
    // An empty path beside a successful Prepare is how the plan says that no library file was
    // found.
    EXPECT_EQ(plan_.program_dos_path, "");
    // Asserted rather than expected, as drives[1] is read below.
    ASSERT_EQ(plan_.drives.size(), k.drives);
    if (k.drives == 2) {
      EXPECT_EQ(plan_.drives[1].dir, fs::canonical(root_ / "elsewhere"));
    }
  }
}

TEST_F(RunPlanTest, DosProgramArgumentsFormTheTail) {
  // Unlike a library, the program itself does not appear in the tail, only its arguments do.
  // "prog" is found as PROG.COM.
  ASSERT_EQ(Prepare({(root_ / "c" / "prog").string(), "a", "/b"}, ProgramKind::kDosProgram), "");
  EXPECT_EQ(plan_.program_dos_path, "C:\\PROG.COM");
  EXPECT_EQ(plan_.command_tail, " a /b");
}

TEST_F(RunPlanTest, ScriptedInputFromOptionsAndFilesContinuesInOrder) {
  std::ofstream(root_ / "keys.txt") << "@2 esc\n  f1, return\n";
  ASSERT_EQ(Prepare({"--keys=a @1 b", "--keys-file=" + (root_ / "keys.txt").string(), "--keys=c",
                     (root_ / "c" / "demo.kl").string()}),
            "");
  // In order: a at 0 s, b at 1 s, then esc, f1 and return from the file, whose times start at 2 s,
  // and c. Spaces, a comma and line ends all separate keys.
  ASSERT_EQ(plan_.input.size(), 6u);
  EXPECT_EQ(plan_.input[0].at_ticks, 0u);
  EXPECT_EQ(plan_.input[1].at_ticks, pc::Clock::FromSeconds(1));
  EXPECT_EQ(plan_.input[2].at_ticks, pc::Clock::FromSeconds(2));
  EXPECT_EQ(plan_.input[4].key.scan, 0x1C);                       // return
  EXPECT_EQ(plan_.input[5].at_ticks, pc::Clock::FromSeconds(2));  // "c" goes on at the last time
}

TEST_F(RunPlanTest, BadInputIsRefusedNamingIt) {
  std::string c = (root_ / "c").string();
  // 130 letters are over the limit of 126 by themselves, whatever the library's DOS path adds.
  std::string longtail(130, 'w');
  struct Case {
    // The words given to Prepare, and below them a piece of text that its error must contain; the
    // wording around that piece is free.
    std::vector<std::string> words;
    const char* named;
  };
  const Case cases[] = {
      {{(root_ / "elsewhere" / "longer-than-8.kl").string()}, "longer-than-8.kl"},
      {{c + "/demo.kl", longtail}, "126"},
      {{"--keys=@1 nokey", c + "/demo.kl"}, "nokey"},
      {{"--keys=backspace", c + "/demo.kl"}, "'backspace' (did you mean backsp?)"},
      {{"--keys=shift-escape", c + "/demo.kl"}, "(did you mean shift-esc?)"},
      {{"--keys=zzzzzz", c + "/demo.kl"}, "'zzzzzz' (--keys=help lists the key names)"},
      {{"--keys-file=/nonexistent/keys.txt", c + "/demo.kl"}, "/nonexistent/keys.txt"},
      {{"--screenshot=/nonexistent/a.png", c + "/demo.kl"}, "/nonexistent/a.png"},
      {{"--text-dump=" + c, c + "/demo.kl"}, c.c_str()},
      {{"--audio=/nonexistent/a.wav", c + "/demo.kl"}, "/nonexistent/a.wav"},
      {{"--drive=E:/nonexistent", c + "/demo.kl"}, "/nonexistent"},
      {{"--fullscreen", c + "/demo.kl"}, "--fullscreen: there is no window"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.named);
    std::string error = Prepare(k.words);
    EXPECT_NE(error.find(k.named), std::string::npos) << error;
  }
  // A missing DOS program (a missing library is the interpreter's to report).
  EXPECT_NE(Prepare({c + "/nothere.com"}, ProgramKind::kDosProgram).find("nothere.com"),
            std::string::npos);
  // With no words at all there is no program to run, which is an error for this kind.
  EXPECT_NE(Prepare({}, ProgramKind::kDosProgram), "");
}

TEST_F(RunPlanTest, Mp4NeedsFfmpegOnThePath) {
  std::string c = (root_ / "c").string();
  const char* old = std::getenv("PATH");
  // Copied at once, since setenv may invalidate the pointer that getenv gave.
  std::string saved = old ? old : "";
  // A folder holding an executable "ffmpeg" satisfies the check; an empty PATH does not.
  fs::create_directories(root_ / "bin");
  // The file holds only an "x", so the test rests on its name and execute permission, not on what
  // it does.
  Touch(root_ / "bin" / "ffmpeg");
  fs::permissions(root_ / "bin" / "ffmpeg", fs::perms::owner_all);
  ::setenv("PATH", (root_ / "bin").c_str(), 1);
  EXPECT_EQ(Prepare({"--record=" + c + "/v.mp4", c + "/demo.kl"}), "");
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_NE(Prepare({"--record=" + c + "/v.mp4", c + "/demo.kl"}).find("ffmpeg"),
            std::string::npos);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(fs::exists(root_ / "c" / "v.mp4"));  // the check leaves no file behind
}

TEST(DosName, EightDotThree) {
  // These sit at the limits: one letter without an extension, a full eight and three, and the
  // punctuation that is allowed.
  for (const char* good : {"DEMO.KL", "a", "12345678.123", "x_y-z.t~t"})
    EXPECT_TRUE(IsDosName(good)) << good;
  // One broken rule each: empty, nine characters, a four-character extension, two dots, a space,
  // no base name, a dot with nothing after it, a plus sign, a letter outside ASCII.
  for (const char* bad : {"", "123456789", "a.1234", "a.b.c", "a b", ".kl", "a.", "a+b", "é"})
    EXPECT_FALSE(IsDosName(bad)) << bad;
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// --vram picks one of the sizes the profile's card came in; any other size is refused with
// one line naming the sizes there are.
TEST_F(RunPlanTest, VramChoosesAmongTheSizesTheCardCameIn) {
  struct Case {
    const char* machine;
    const char* vram;
    uint32_t memory_kb;  // 0: refused
    const char* message;
  };
  const Case cases[] = {
      {"svga", "512", 512, ""},
      {"trident8900", "768", 768, ""},
      {"cirrus", "2048", 2048, ""},
      {"svga", "768", 0, "--vram=768: the svga card has one of 256, 512, 1024, 2048 or 4096 KB"},
      {"trident", "1024", 0, "--vram=1024: the trident card has 512 KB only"},
      {"vga", "512", 0, "--vram=512: the vga card has 256 KB only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.vram);
    std::string error =
        Prepare({std::string("--machine=") + c.machine, std::string("--vram=") + c.vram,
                 (root_ / "c" / "demo.kl").string()});
    if (c.memory_kb) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(plan_.profile.video_memory_kb, c.memory_kb);
    } else {
      // The whole line is compared and has no "parse: " in front, so this refusal comes from
      // PrepareRun, after the option itself was accepted.
      EXPECT_EQ(error, c.message);
    }
  }
  // Outside 256 to 4096 the option itself is refused.
  EXPECT_NE(Prepare({"--vram=128", (root_ / "c" / "demo.kl").string()}).find("256 to 4096"),
            std::string::npos);
  EXPECT_NE(Prepare({"--vram=8192", (root_ / "c" / "demo.kl").string()}).find("256 to 4096"),
            std::string::npos);
}

}  // namespace
}  // namespace host
