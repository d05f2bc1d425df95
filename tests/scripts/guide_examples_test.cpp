// The examples of docs/guide.md, run as a reader would run them: every script block (a text
// block whose first line is "; file: NAME") is written to a folder, and every command line of
// the shell blocks is run there in order, kltool as written and kestort headless with /d, so a
// script error or a failing command fails the test. The first screen is then compared with a
// picture drawn here from the drawing rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../program/docs/markdown_tables.h"
#include "video_run_support.h"

namespace {

namespace fs = std::filesystem;
using host::test::ProcessResult;
using host::test::RunProcess;
using host::test::ToolPath;

struct CodeBlock {
  std::string language;
  std::string body;
};

std::vector<CodeBlock> CodeBlocks(const std::string& text) {
  std::vector<CodeBlock> blocks;
  std::istringstream in(text);
  std::string line;
  CodeBlock* open = nullptr;
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({line.substr(3), {}});
        open = &blocks.back();
      }
    } else if (open) {
      open->body += line + "\n";
    }
  }
  return blocks;
}

// Words of a shell line; a double-quoted part belongs to its word, without the quotes.
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

class GuideExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kesto_guide_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(GuideExamples, EveryScriptAndCommandWorks) {
  const std::string guide =
      kesto::testing::ReadTextFile(std::string(KESTO_SOURCE_DIR) + "/docs/guide.md");
  ASSERT_FALSE(guide.empty());
  const std::vector<CodeBlock> blocks = CodeBlocks(guide);
  int scripts = 0, commands = 0;
  for (const CodeBlock& block : blocks) {
    if (block.language != "text" || !block.body.starts_with("; file: ")) continue;
    const std::string name = block.body.substr(8, block.body.find('\n') - 8);
    std::ofstream(dir_ / name, std::ios::binary) << block.body;
    ++scripts;
  }
  for (const CodeBlock& block : blocks) {
    if (block.language != "sh") continue;
    std::istringstream lines(block.body);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.starts_with("build/")) continue;
      std::vector<std::string> words = ShellWords(line);
      const std::string tool = words[0].substr(6);
      if (tool == "kestort") {
        // window runs wait for a person; the headless ones are the reader's checks
        if (line.find("--headless") == std::string::npos) continue;
        words.insert(words.begin() + 1, "--max-time=60");
        if (line.find(" /d") == std::string::npos) words.push_back("/d");
      }
      // the paths into the build folder, as the reader's build/ beside their files
      for (std::string& word : words) {
        if (word.starts_with("build/"))
          word = (fs::path(KESTO_BINARY_DIR) / word.substr(6)).string();
      }
      const ProcessResult r = RunProcess(words, dir_);
      EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
      ++commands;
    }
  }
  EXPECT_GE(scripts, 6);
  EXPECT_GE(commands, 10);
  for (const char* made : {"hello.kl", "sky.pic", "show.kl", "show.gif", "show.wav", "SHOW.EXE"}) {
    EXPECT_GT(fs::exists(dir_ / made) ? fs::file_size(dir_ / made) : 0, 0u) << made;
  }

  // The title screen of section 1: blue, a yellow frame three pixels wide ten pixels inside
  // the edges, a white rectangle; y counts from the bottom.
  video_test::Picture shot;
  ASSERT_TRUE(video_test::ReadPng(dir_ / "hello.png", shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint32_t expected = 0x0000AA;  // colour 1 of the default palette
      for (int k = 0; k < 3; ++k) {
        const bool inside = x >= 10 + k && x <= 309 - k && y >= 10 + k && y <= 189 - k;
        const bool edge = x == 10 + k || x == 309 - k || y == 10 + k || y == 189 - k;
        if (inside && edge) expected = 0xFFFF55;  // colour 14
      }
      if (x >= 110 && x <= 210 && y >= 80 && y <= 120) expected = 0xFFFFFF;  // colour 15
      if (shot.At(x, 199 - y) != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
