// Text in every mode family through kestort: the pixel renderer and the cell renderer
// (quicktext, cells rounded to whole bytes of the mode) in packed, planar, unchained, banked,
// HiColor, true-colour, CGA and Hercules modes; standard output, the debug display and the
// error report drawn on a graphics screen with the ROM's 8 x 8 font.
#include <string>

#include "pc/video/rom_fonts.h"
#include "text_run_support.h"

namespace {

using text_test::DrawLine;
using text_test::Pen;
using text_test::TestFont;
using text_test::TextRunTest;
using video_test::Lit;
using video_test::Points;
using video_test::Rect;
using video_test::Union;

// Two letters in 6-pixel cells.
TestFont NarrowFont() {
  TestFont f;
  f.width = 6;
  f.height = 7;
  f.glyphs['A'] = {".##...", "#..#..", "#..#..", "####..", "#..#..", "#..#..", "......"};
  f.glyphs['B'] = {"###...", "#..#..", "###...", "#..#..", "#..#..", "###...", "......"};
  f.glyphs['n'] = {"......", "......", "###...", "#..#..", "#..#..", "#..#..", "......"};
  return f;
}

std::string NarrowFile() {
  return text_test::Layout1(NarrowFont(), 32, 96);
}

// The set pixels of whole cells of `font` drawn from (x, y), each `cell` pixels wide.
Points Cells(const TestFont& font, const std::string& text, int x, int y, int cell) {
  Points lit;
  for (const char ch : text) {
    auto it = font.glyphs.find(static_cast<uint8_t>(ch));
    if (it != font.glyphs.end()) {
      for (int r = 0; r < font.height; ++r)
        for (int c = 0; c < font.width; ++c)
          if (it->second[r][c] == '#') lit.insert({x + c, y + font.height - 1 - r});
    }
    x += cell;
  }
  return lit;
}

// The ROM's 8 x 8 glyphs of `text` as cells from column `column` of text row `row`.
Points RomCells(const std::string& text, int column, int row, int screen_height) {
  const auto rom = pc::video::RomFont8x8();
  Points lit;
  for (const char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (rom[c * 8u + r] & (0x80 >> b))
          lit.insert({column * 8 + b, screen_height - 1 - row * 8 - r});
    ++column;
  }
  return lit;
}

struct Family {
  const char* mode;
  const char* machine;
  int byte_pixels;  // pixels in one byte of a plane: the cell renderer's granularity
};

constexpr Family kFamilies[] = {
    {"l", "svga", 1}, {"m", "svga", 8},     {"g", "svga", 8},  {"w", "svga", 1},
    {"x", "svga", 1}, {"s2", "svga", 1},    {"l3", "svga", 1}, {"a", "svga", 4},
    {"c", "svga", 8}, {"h", "hercules", 8}, {"e", "ega", 8},
};

TEST_F(TextRunTest, PixelRendererInEveryModeFamily) {
  for (const Family& f : kFamilies) {
    const video_test::VideoRun run =
        RunWith(std::string("video ") + f.mode + "\r\nfload narrow\r\ntext 10 100 \"AB nA\"\r\n",
                {{"narrow.fnt", NarrowFile()}}, {std::string("--machine=") + f.machine});
    ASSERT_EQ(run.err, "") << f.mode;
    // gap 6 / 10 + 1, the blank as wide as "n"
    Pen pen{10, 100, 1, 4};
    EXPECT_EQ(Lit(run.screen), DrawLine(NarrowFont(), "AB nA", pen)) << f.mode;
  }
}

TEST_F(TextRunTest, QuicktextCellsInEveryModeFamily) {
  for (const Family& f : kFamilies) {
    const int cell = (6 + f.byte_pixels - 1) / f.byte_pixels * f.byte_pixels;
    const video_test::VideoRun run =
        RunWith(std::string("video ") + f.mode +
                    "\r\nfload narrow\r\nset quicktext on\r\ntext 16 100 \"AB\"\r\ncolor 1 1\r\n"
                    "text 16 50 \"AB\"\r\nsend out.txt @textx \" \" width(\"AB\")\r\n",
                {{"narrow.fnt", NarrowFile()}}, {std::string("--machine=") + f.machine});
    ASSERT_EQ(run.err, "") << f.mode;
    // set bits on the background 0, then two whole cells in a background that shows
    EXPECT_EQ(Lit(run.screen),
              Union(Cells(NarrowFont(), "AB", 16, 100, cell), Rect(16, 50, 16 + 2 * cell - 1, 56)))
        << f.mode;
    EXPECT_EQ(run.out, std::to_string(16 + 2 * cell) + " " + std::to_string(2 * 6) + "\r\n")
        << f.mode;
  }
}

TEST_F(TextRunTest, StandardOutputIsDrawnAtTheConsoleCursorAfterVideo) {
  const struct {
    const char* name;
    std::string script;
    Points expected;
  } cases[] = {
      {"two writes go on on one row", "set n write(1, \"AB\")\r\nset n write(1, \"C\")",
       RomCells("ABC", 0, 0, 200)},
      {"a tab goes to the next multiple of 8 columns", "set n write(1, \"A\tB\")",
       Union(RomCells("A", 0, 0, 200), RomCells("B", 8, 0, 200))},
      {"after the right column the next row", "set n write(1, string(41, \"x\"))",
       Union(RomCells(std::string(40, 'x'), 0, 0, 200), RomCells("x", 0, 1, 200))},
      {"after the bottom row the top row again, without scrolling",
       "set n write(1, string(1000, \"x\"))\r\nset n write(1, \"A\")",
       [] {
         Points p;
         for (int row = 0; row < 25; ++row)
           p = Union(p, RomCells(std::string(40, 'x'), 0, row, 200));
         for (const auto& q : RomCells("x", 0, 0, 200)) p.erase(q);
         return Union(p, RomCells("A", 0, 0, 200));
       }()},
  };
  for (const auto& c : cases) {
    const video_test::VideoRun run = RunWith("video l\r\n" + c.script + "\r\n", {});
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(Lit(run.screen), c.expected) << c.name;
  }
}

TEST_F(TextRunTest, DebugDisplayOnAGraphicsScreen) {
  const video_test::VideoRun run = RunWith("video l\r\nset debug on\r\ncolor 15\r\n", {});
  ASSERT_EQ(run.err, "");
  // row 23 of 25 holds the statement; row 24 the memory figures
  Points row23;
  for (const auto& p : Lit(run.screen))
    if (p.second >= 8 && p.second <= 15) row23.insert(p);
  EXPECT_EQ(row23, RomCells("color 15", 0, 23, 200));
}

TEST_F(TextRunTest, ErrorReportBlanksItsRowsOnTheGraphicsScreen) {
  batch_errors = false;
  const video_test::VideoRun run =
      RunWith("video l\r\nclearscr 4\r\nnosuchcommand\r\n", {}, {"--keys=@1 return"});
  ASSERT_EQ(run.err, "");
  // the three status rows (24 lines at the top) go back to background 0, the rest keeps 4
  const video_test::Picture& s = run.screen;
  const uint32_t red = s.At(0, 199);
  EXPECT_NE(red, 0u);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(s.At(x, y), y < 24 ? 0u : red) << x << "," << y;
}

}  // namespace
