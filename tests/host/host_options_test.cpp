// Reading the host command line: a table of good and bad words.
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "pc/profile.h"

namespace host {
namespace {

// Splits at white space only. There is no quoting, so a table line can't express an empty word or
// one with a space in it.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(HostOptions, GoodWords) {
  // The checks are lambdas without captures, which convert to plain function pointers and so fit
  // in a constant table.
  struct Case {
    const char* line;
    void (*check)(const HostOptions&);
  };
  const Case cases[] = {
      {"--headless demo",
       [](const HostOptions& o) {
         // An optional without a value is not equal to false, so this shows that --headless set
         // the choice and did not just leave it open.
         EXPECT_EQ(o.window, false);
         EXPECT_EQ(o.program_words, std::vector<std::string>{"demo"});
         // The index counts within program_words, not the whole command line: "demo" is the second
         // word typed but has index 0.
         EXPECT_EQ(o.program_file_index, 0);
       }},
      {"--window --time=virtual lib.kl intro /s",
       [](const HostOptions& o) {
         EXPECT_EQ(o.window, true);
         EXPECT_EQ(o.time, pc::ClockMode::kVirtual);
         EXPECT_EQ(o.program_words, (std::vector<std::string>{"lib.kl", "intro", "/s"}));
       }},
      // Program options before the library stay program words; host options still count.
      {"/s --time=real -d demo --headless",
       [](const HostOptions& o) {
         EXPECT_EQ(o.time, pc::ClockMode::kReal);
         // --headless comes after the library "demo" here, so it belongs to the program and the
         // window choice stays unset.
         EXPECT_FALSE(o.window.has_value());
         EXPECT_EQ(o.program_words, (std::vector<std::string>{"/s", "-d", "demo", "--headless"}));
         // The words kept are "/s", "-d" and "demo"; --time was taken out as a host option, which
         // leaves the library at index 2.
         EXPECT_EQ(o.program_file_index, 2);
       }},
      // An absolute host path is the library, not a "/x" program option.
      {"/s /tmp/lib.kl", [](const HostOptions& o) { EXPECT_EQ(o.program_file_index, 1); }},
      {"-- --odd.kl",
       [](const HostOptions& o) {
         // The "--" itself is dropped. It ends the host options, so a word starting with "--"
         // after it is not refused as an unknown one.
         EXPECT_EQ(o.program_words, std::vector<std::string>{"--odd.kl"});
         EXPECT_EQ(o.program_file_index, -1);  // starts with '-': a program option
       }},
      {"--drive=d:/tmp --drive=E:rel --machine=svga x",
       [](const HostOptions& o) {
         // ASSERT guards the indexing below. Inside a lambda it leaves only the lambda, so the
         // loop still goes on to the next row.
         ASSERT_EQ(o.drives.size(), 2u);
         // The drive letter was typed in lower case and is stored in upper case, which is also why
         // d: and D: count as the same drive in the table of bad words.
         EXPECT_EQ(o.drives[0].letter, 'D');
         EXPECT_EQ(o.drives[0].dir, "/tmp");
         EXPECT_EQ(o.drives[1].letter, 'E');
         EXPECT_EQ(o.machine, "svga");
       }},
      {"--screenshot=a.png --screenshot=b.PNG@2.5 --text-dump=t.txt x",
       [](const HostOptions& o) {
         ASSERT_EQ(o.screenshots.size(), 2u);
         EXPECT_FALSE(o.screenshots[0].at_ticks.has_value());
         // The "@2.5" is split off as the time and the path keeps its own case; the ending .PNG is
         // accepted as well as .png.
         EXPECT_EQ(o.screenshots[1].path, "b.PNG");
         EXPECT_EQ(o.screenshots[1].at_ticks, pc::Clock::FromSeconds(2.5));
         EXPECT_EQ(o.text_dump, "t.txt");
       }},
      {"--record=r.gif --audio=s.wav --max-time=3 --keys=esc --keys-file=k.txt x",
       [](const HostOptions& o) {
         EXPECT_EQ(o.record, "r.gif");
         EXPECT_EQ(o.audio, "s.wav");
         EXPECT_EQ(o.max_ticks, pc::Clock::FromSeconds(3));
         // --keys and --keys-file fill one list in the order given, and is_file tells a script's
         // text from the name of a file holding it.
         ASSERT_EQ(o.keys.size(), 2u);
         EXPECT_FALSE(o.keys[0].is_file);
         EXPECT_TRUE(o.keys[1].is_file);
         EXPECT_EQ(o.keys[1].text, "k.txt");
       }},
      {"--help",
       [](const HostOptions& o) {
         EXPECT_TRUE(o.help);
         // Help is accepted without a library word.
         EXPECT_TRUE(o.program_words.empty());
       }},
      {"-h", [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
      // After the library, -h is the program's own option.
      {"lib -h",
       [](const HostOptions& o) {
         EXPECT_FALSE(o.help);
         EXPECT_EQ(o.program_words, (std::vector<std::string>{"lib", "-h"}));
       }},
      {"--keys=help", [](const HostOptions& o) { EXPECT_TRUE(o.keys_help); }},
      {"--debug=dos,video x",
       [](const HostOptions& o) { EXPECT_EQ(o.debug_channels, "dos,video"); }},
      {"--debug=all x", [](const HostOptions& o) { EXPECT_EQ(o.debug_channels, "all"); }},
      {"--aspect=4:3 --fullscreen x",
       [](const HostOptions& o) {
         EXPECT_EQ(o.aspect, Aspect::kFourThree);
         EXPECT_TRUE(o.fullscreen);
       }},
      {"--aspect=native x", [](const HostOptions& o) { EXPECT_EQ(o.aspect, Aspect::kNative); }},
      {"x", [](const HostOptions& o) { EXPECT_FALSE(o.aspect.has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row starts from fresh options, so nothing set by one row can make a later one pass.
    HostOptions options;
    std::string error;
    std::vector<std::string> words = Words(c.line);
    // A refused line ends the whole test, because its check would read options that were not fully
    // parsed.
    ASSERT_TRUE(ParseHostOptions(words, ProgramKind::kLibrary, options, error)) << error;
    c.check(options);
  }
}

TEST(HostOptions, DosProgramTakesTheFirstWord) {
  HostOptions options;
  std::string error;
  std::vector<std::string> words = Words("--headless prog.com --window /x");
  ASSERT_TRUE(ParseHostOptions(words, ProgramKind::kDosProgram, options, error));
  // For a DOS program the first word that is not a host option is the program, and everything
  // after it goes to the program untouched.
  EXPECT_EQ(options.program_file_index, 0);
  EXPECT_EQ(options.program_words, (std::vector<std::string>{"prog.com", "--window", "/x"}));
  EXPECT_EQ(options.window, false);  // the --window after the program is the program's
}

TEST(HostOptions, BadWordsNameTheOption) {
  // A row gives a line that must be refused and a piece of text its message must contain. The same
  // line may appear twice to check two parts of one message, as --machine=pdp11 does for the
  // option and for the list of profiles.
  struct Case {
    const char* line;
    const char* named;  // must appear in the message
  };
  const Case cases[] = {
      {"--bogus x", "--bogus"},
      {"--headless=1 x", "--headless"},
      {"--time=fast x", "--time=fast"},
      {"--time x", "--time"},
      {"--machine=pdp11 x", "--machine=pdp11"},
      {"--machine=pdp11 x", "svga, vga, ati"},
      {"--vram=64 x", "--vram=64"},
      {"--vram=lots x", "--vram=lots"},
      {"--drive=C x", "--drive=C"},
      {"--drive=1:/tmp x", "--drive=1:/tmp"},
      {"--drive=d:/a --drive=D:/b x", "--drive=D:/b"},
      {"--screenshot=a.jpg x", "--screenshot=a.jpg"},
      {"--screenshot=a.png@soon x", "--screenshot=a.png@soon"},
      {"--record=a.avi x", "--record=a.avi"},
      {"--audio=a.mp3 x", "--audio=a.mp3"},
      {"--max-time=0 x", "--max-time=0"},
      {"--max-time=-1 x", "--max-time=-1"},
      {"--scale=9 x", "--scale=9"},
      {"--aspect=16:9 x", "--aspect=16:9: expects native or 4:3"},
      {"--fullscreen=1 x", "--fullscreen takes no value"},
      {"--debug=foo x", "unknown channel 'foo'; the channels are all, bios, dos,"},
      {"--debug=dos,,vidoe x", "'vidoe'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HostOptions options;
    std::string error;
    std::vector<std::string> words = Words(c.line);
    EXPECT_FALSE(ParseHostOptions(words, ProgramKind::kLibrary, options, error));
    // Only a part of the message is compared, so most of its wording can change without touching
    // the table.
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    // The message has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(HostOptions, UnknownOptionsSuggestCloseOnes) {
  // Here the whole message is compared. The unknown option is repeated with its value, while the
  // suggestions are bare names; with no close name the message points to --help.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"--headles x", "unknown option --headles: did you mean --headless?"},
      {"--screnshot=a.png x", "unknown option --screnshot=a.png: did you mean --screenshot?"},
      {"--maxtime=3 x", "unknown option --maxtime=3: did you mean --max-time?"},
      {"--key=esc x", "unknown option --key=esc: did you mean --keys or --keys-file?"},
      {"--colour x", "unknown option --colour (see --help)"},
  };
  for (const auto& c : cases) {
    HostOptions options;
    std::string error;
    std::vector<std::string> words = Words(c.line);
    EXPECT_FALSE(ParseHostOptions(words, ProgramKind::kLibrary, options, error)) << c.line;
    EXPECT_EQ(error, c.error);
  }
}

TEST(HostOptions, AnUnknownProfileGetsOneLineNamingEveryProfile) {
  HostOptions options;
  std::string error;
  std::vector<std::string> words = Words("--machine=ega2000 x");
  ASSERT_FALSE(ParseHostOptions(words, ProgramKind::kLibrary, options, error));
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // The names come from the profile table, so a new profile has to show up in the message too. The
  // space in front keeps "vga" from being found inside "svga".
  for (const pc::Profile& p : pc::Profiles())
    EXPECT_NE(error.find(" " + p.name), std::string::npos) << p.name << " in " << error;
}

TEST(HostOptions, HelpListsEveryOptionAndProfile) {
  std::string help = HelpText("kestort", ProgramKind::kLibrary);
  // A name ending in "=" also checks that the help shows the option as taking a value.
  for (const char* name :
       {"--headless", "--window", "--time=", "--machine=", "--drive=", "--keys=", "--keys-file=",
        "--screenshot=", "--text-dump=", "--record=", "--audio=", "--max-time=", "--debug=",
        "--help", "--version", "--aspect=native|4:3", "--fullscreen", "--vram="}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  // Profiles are expected behind an indent of two spaces, the same layout the documentation test
  // reads.
  for (const pc::Profile& p : pc::Profiles())
    EXPECT_NE(help.find("  " + p.name), std::string::npos);
  // The interpreter's own options, each at the start of a line.
  for (const char* name :
       {"/a", "/biospal", "/d", "/diskmax", "/dm", "/e", "/em", "/emsmax", "/f", "/m", "/nosvga",
        "/p", "/r", "/s", "/t", "/v", "/vesa", "/xm", "/xmsmax"}) {
    // An option is either the first spelling on its line, after the two-space indent, or a later
    // one after a comma. The later form must have a colon, as in "/dm:N, /diskmax:N".
    EXPECT_TRUE(help.find("\n  " + std::string(name)) != std::string::npos ||
                help.find(", " + std::string(name) + ":") != std::string::npos)
        << name;
  }
  // The interpreter's options mean nothing to a DOS program, so the help for dosrun must leave
  // them out; /biospal stands for the group.
  EXPECT_EQ(HelpText("dosrun", ProgramKind::kDosProgram).find("/biospal"), std::string::npos);
}

}  // namespace
}  // namespace host
