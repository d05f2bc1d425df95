// kltool tofont and the fonts the build ships: a BDF written by the test and the PCF that
// bdftopcf makes of it convert to the same bytes in every layout; the converted font draws
// the BDF's pixels; every shipped font loads and measures; bad input is one error line.
#include <string>

#include "text_run_support.h"

namespace {

namespace fs = std::filesystem;
using host::test::ProcessResult;
using host::test::RunProcess;
using host::test::ToolPath;
using text_test::DrawLine;
using text_test::Pen;
using text_test::TestFont;
using text_test::TextRunTest;
using video_test::Lit;
using video_test::Points;

// Three glyphs in a font of ascent 6 and descent 2: "A" 5 wide, "i" 1 wide (left bearing 2)
// and "g" with a descender.
constexpr const char* kBdf =
    "STARTFONT 2.1\n"
    "FONT -kesto-test-medium-r-normal--8-80-75-75-c-60-iso8859-1\n"
    "SIZE 8 75 75\n"
    "FONTBOUNDINGBOX 6 8 0 -2\n"
    "STARTPROPERTIES 4\n"
    "FONT_ASCENT 6\n"
    "FONT_DESCENT 2\n"
    "CHARSET_REGISTRY \"ISO8859\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "ENDPROPERTIES\n"
    "CHARS 4\n"
    "STARTCHAR space\nENCODING 32\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
    "STARTCHAR A\nENCODING 65\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 5 6 0 0\nBITMAP\n"
    "20\n50\n88\nF8\n88\n88\nENDCHAR\n"
    "STARTCHAR i\nENCODING 105\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 1 5 2 0\nBITMAP\n"
    "80\n00\n80\n80\n80\nENDCHAR\n"
    "STARTCHAR g\nENCODING 103\nSWIDTH 750 0\nDWIDTH 6 0\nBBX 4 5 0 -2\nBITMAP\n"
    "70\n90\n70\n10\nE0\nENDCHAR\n"
    "ENDFONT\n";

// The same glyphs in their 6 x 8 cells, as the conversion must place them.
TestFont CellsOfTheBdf() {
  TestFont f;
  f.width = 6;
  f.height = 8;
  f.glyphs['A'] = {"..#...", ".#.#..", "#...#.", "#####.", "#...#.", "#...#.", "......", "......"};
  f.glyphs['i'] = {"......", "..#...", "......", "..#...", "..#...", "..#...", "......", "......"};
  f.glyphs['g'] = {"......", "......", "......", ".###..", "#..#..", ".###..", "...#..", "###..."};
  return f;
}

class TofontTest : public TextRunTest {
 protected:
  ProcessResult Kltool(std::vector<std::string> words) {
    words.insert(words.begin(), ToolPath("kltool").string());
    return RunProcess(words, dir_);
  }
  std::string Read(const std::string& name) { return host::test::ReadFile(dir_ / name); }
};

TEST_F(TofontTest, BdfAndItsPcfGiveTheSameFontInEveryLayout) {
  std::ofstream(dir_ / "test.bdf", std::ios::binary) << kBdf;
  const ProcessResult pcf = RunProcess({"/usr/bin/bdftopcf", "-o", "test.pcf", "test.bdf"}, dir_);
  ASSERT_EQ(pcf.exit_code, 0) << pcf.err << " (bdftopcf comes with xfonts-utils)";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--layout=1"},
        {"--layout=2"},
        {"--layout=2", "--proportional"},
        {"--layout=3"},
        {"--layout=3", "--whole", "--first=33", "--last=126"},
        {"--layout=3", "--proportional", "--first=32", "--last=122"}}) {
    std::vector<std::string> from_bdf = {"tofont", "test.bdf", "a.fnt"};
    std::vector<std::string> from_pcf = {"tofont", "test.pcf", "b.fnt"};
    from_bdf.insert(from_bdf.end(), options.begin(), options.end());
    from_pcf.insert(from_pcf.end(), options.begin(), options.end());
    const ProcessResult a = Kltool(from_bdf), b = Kltool(from_pcf);
    ASSERT_EQ(a.exit_code, 0) << a.err << options[0];
    ASSERT_EQ(b.exit_code, 0) << b.err << options[0];
    EXPECT_EQ(Read("a.fnt"), Read("b.fnt")) << options[0];
  }
}

TEST_F(TofontTest, ConvertedFontsDrawTheGlyphsOfTheSource) {
  std::ofstream(dir_ / "test.bdf", std::ios::binary) << kBdf;
  const TestFont cells = CellsOfTheBdf();
  // the font's advance (6) for every code of a fixed font's width table
  std::map<uint8_t, std::pair<int, int>> advances;
  for (int c = 32; c < 127; ++c) advances[static_cast<uint8_t>(c)] = {0, 6};
  // widths cut to the ink: A 5, i 1, g 4; codes without a glyph half the widest (5)
  std::map<uint8_t, std::pair<int, int>> trimmed;
  for (int c = 32; c < 127; ++c) trimmed[static_cast<uint8_t>(c)] = {0, 2};
  trimmed['A'] = {0, 5};
  trimmed['i'] = {0, 1};
  trimmed['g'] = {0, 4};
  TestFont shifted = cells;  // trimmed glyphs begin at their first ink column
  shifted.glyphs['i'] = {"......", "#.....", "......", "#.....",
                         "#.....", "#.....", "......", "......"};
  // gap 6 / 10 + 1; the blank as wide as "n", which this font lacks
  const struct {
    std::vector<std::string> options;
    const TestFont* font;
    const std::map<uint8_t, std::pair<int, int>>* columns;  // null: from the ink
    int blank;
  } cases[] = {
      // one width for all: no table, so the ink decides, and "n" has none
      {{"--layout=1"}, &cells, nullptr, 0},
      {{"--layout=2"}, &cells, nullptr, 0},
      {{"--layout=2", "--proportional"}, &shifted, &trimmed, 2},
      // layout 3 always has a table: the advances
      {{"--layout=3"}, &cells, &advances, 6},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"tofont", "test.bdf", "conv.fnt"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const ProcessResult made = Kltool(words);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string font = Read("conv.fnt");
    const video_test::VideoRun run =
        RunWith("video l\r\nfload conv\r\ntext 10 100 \"Aig A\"\r\n", {{"conv.fnt", font}});
    EXPECT_EQ(run.err, "") << c.options.back();
    Pen pen{10, 100, 1, c.blank};
    EXPECT_EQ(Lit(run.screen), DrawLine(*c.font, "Aig A", pen, c.columns)) << c.options.back();
  }
}

TEST_F(TofontTest, EveryShippedFontLoadsAndMeasures) {
  const fs::path fonts = fs::path(KESTO_BINARY_DIR) / "fonts";
  for (const char* name :
       {"fixed8.fnt", "fixed14.fnt", "fixed16.set", "sans16.fnt", "sans24.set"}) {
    ASSERT_TRUE(fs::exists(fonts / name)) << name;
    const video_test::VideoRun run =
        RunWith(std::string("video x\r\nfload ") + name +
                    " f1\r\ntext 0 700 \"Kesto\"\r\nsend out.txt width(\"W\") \" \" @fontysize\r\n",
                {{name, host::test::ReadFile(fonts / name)}});
    EXPECT_EQ(run.err, "") << name;
    EXPECT_FALSE(Lit(run.screen).empty()) << name;
    const int height = std::stoi(run.out.substr(run.out.find(' ') + 1));
    EXPECT_GE(height, 8) << name;
    EXPECT_GT(std::stoi(run.out), 1) << name;
  }
}

TEST_F(TofontTest, BadInputIsOneErrorLine) {
  std::ofstream(dir_ / "text.bdf", std::ios::binary) << "not a font\n";
  std::ofstream(dir_ / "test.bdf", std::ios::binary) << kBdf;
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"tofont", "missing.bdf", "x.fnt", "--layout=1"}, "kltool: cannot read missing.bdf\n"},
      {{"tofont", "text.bdf", "x.fnt", "--layout=1"},
       "kltool: text.bdf: neither a BDF nor a PCF font\n"},
      {{"tofont", "test.bdf", "x.fnt", "--layout=4"},
       "kltool: --layout takes 1, 2 or 3 (kltool --help shows the usage)\n"},
      {{"tofont", "test.bdf", "x.fnt", "--layout=3", "--whole", "--first=32", "--last=200"},
       "kltool: test.bdf: layout 3 with whole glyphs needs 10 to 94 codes from 32 on, cells of 4 "
       "to 96\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Kltool(c.words);
    EXPECT_EQ(r.exit_code, 2) << c.words[1];
    EXPECT_EQ(r.err, c.err) << c.words[1];
    EXPECT_FALSE(fs::exists(dir_ / "x.fnt")) << c.words[1];
  }
}

}  // namespace
