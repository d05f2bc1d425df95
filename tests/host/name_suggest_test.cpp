// Close names for unknown words, the key-name help and the list of debug channels.
#include "host/name_suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "host/key_stroke.h"
#include "pc/debug_log.h"

namespace host {
namespace {

TEST(NameSuggest, EditDistance) {
  // Letter case costs nothing, and the distance may be larger than what would be suggested as a
  // close name.
  const struct {
    std::string_view a, b;
    size_t distance;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"headles", "headless", 1},
      {"HEADLESS", "headless", 0},
      {"recrod", "record", 1},  // a swap of neighbours is one edit
      {"backspace", "backsp", 3},
      {"kitten", "sitting", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
    // The distance has to be the same in both directions.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(NameSuggest, CloseNamesClosestFirst) {
  const std::string_view names[] = {"record", "recorder", "window", "time", "timer"};
  EXPECT_EQ(CloseNames("recrod", names), (std::vector<std::string>{"record"}));
  // "rec" is 3 and 5 edits away from these names but begins both, so a beginning counts as close
  // even when the distance is large.
  EXPECT_EQ(CloseNames("rec", names), (std::vector<std::string>{"record", "recorder"}));
  EXPECT_EQ(CloseNames("tme", names), (std::vector<std::string>{"time"}));
  // Both names are one edit away: r changed to e, or an e put in. "tme" above leaves out "timer",
  // which is two away.
  EXPECT_EQ(CloseNames("timr", names), (std::vector<std::string>{"time", "timer"}));
  EXPECT_TRUE(CloseNames("zzz", names).empty());
  // An empty word begins every name, yet must suggest none.
  EXPECT_TRUE(CloseNames("", names).empty());
  const std::vector<std::string> three = {"a", "b", "c"};
  EXPECT_EQ(JoinAlternatives(three, "--"), "--a, --b or --c");
}

TEST(NameSuggest, KeyNamesHelpNamesEveryKeyItAccepts) {
  const std::string help = KeyNamesHelp();
  std::istringstream lines(help);
  std::string line;
  int named = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("  named keys:")) continue;
    // 13 is the length of "  named keys:", so only the key names are left.
    std::istringstream words(line.substr(13));
    for (std::string w; words >> w; ++named) {
      EXPECT_TRUE(ParseKeyStroke(w).has_value()) << w;
      EXPECT_TRUE(ParseKeyStroke("shift-" + w).has_value()) << w;
    }
  }
  // If the heading changed, the loop would check nothing; this lower limit makes that fail.
  EXPECT_GE(named, 20);
  for (const char* also : {"backsp", "pgup", "f12", "alt-", "move:X,Y", "@SECONDS"})
    EXPECT_NE(help.find(also), std::string::npos) << also;
}

// Every channel the sources write to is one the host accepts for --debug.
TEST(NameSuggest, DebugChannelsListedAreTheOnesUsed) {
  namespace fs = std::filesystem;
  // Finds calls whose channel is a literal right after the bracket. The raw string needs its own
  // delimiter because the pattern contains a bracket followed by a quote.
  const std::regex call(R"re(DebugLog\("([a-z0-9_]+)")re");
  std::set<std::string> used;
  for (const char* top : {"src", "tools"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KESTO_SOURCE_DIR) / top)) {
      if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      // The match iterators point into this string, so it must be a named object that outlives the
      // loop.
      const std::string s = text.str();
      for (std::sregex_iterator m(s.begin(), s.end(), call), end; m != end; ++m)
        used.insert((*m)[1]);
    }
  }
  // Without a single match the loop below would pass unseen.
  EXPECT_FALSE(used.empty());
  for (const std::string& name : used) EXPECT_TRUE(pc::IsDebugChannel(name)) << name;
  EXPECT_TRUE(std::is_sorted(pc::kDebugChannels.begin(), pc::kDebugChannels.end()));
  // Shows that the lookup can also say no.
  EXPECT_FALSE(pc::IsDebugChannel("nosuch"));
}

}  // namespace
}  // namespace host
