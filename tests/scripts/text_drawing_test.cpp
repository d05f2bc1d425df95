// Text through kestort with fonts the test writes itself: the exact pixels of the pixel
// renderer (widths from the glyphs or the font, gaps, continuing texts, colour escapes,
// breaking and clipping at the window, wrap, centring, shadows), the same text from every font
// layout, the cell renderer in text modes, and the failures of fload.
#include <string>

#include "text_run_support.h"

namespace {

using text_test::DrawLine;
using text_test::Glyph;
using text_test::Pen;
using text_test::TestFont;
using text_test::TextRunTest;
using video_test::Lit;
using video_test::Points;
using video_test::Union;

// Inked widths are 6 for A, B and n, 1 for i and 2 for the comma; the expected positions in the
// tests are sums of these. The i and the comma start at column 2 of their cells, so a renderer
// that does not skip the empty columns puts them in the wrong place. The n is there because the
// blank takes its width.
TestFont LetterFont() {
  TestFont f;
  f.glyphs['A'] = {"..##....", ".#..#...", "#....#..", "######..",
                   "#....#..", "#....#..", "........", "........"};
  f.glyphs['B'] = {"#####...", "#....#..", "#####...", "#....#..",
                   "#....#..", "#####...", "........", "........"};
  f.glyphs['n'] = {"........", "........", "#####...", "#....#..",
                   "#....#..", "#....#..", "........", "........"};
  f.glyphs['i'] = {"..#.....", "........", "..#.....", "..#.....",
                   "..#.....", "..#.....", "........", "........"};
  f.glyphs[','] = {"........", "........", "........", "........",
                   "........", "...#....", "..#.....", "........"};
  return f;
}

// Layout 1 with codes 32 to 127: no widths of its own, so the glyphs give them.
std::string LetterFile() {
  // 96 is a count: codes 32 to 127. Codes below 32, such as the \x01 in one of the cases, have no
  // glyph.
  return text_test::Layout1(LetterFont(), 32, 96);
}

// gap = 8 / 10 + 1, blank = the width of "n"
Pen At(int x, int y) {
  // 8 / 10 is 0 in whole numbers, so the gap is 1. A letter A moves the pen 6 + 1 = 7 pixels, and
  // so does a blank.
  return Pen{x, y, 1, 6};
}

// Starts a new pen at x, so it suits one line of text. Cases with two lines join two calls with
// Union, the second at y 91: y counts up from the bottom, and a line takes 8 pixels and a line gap
// of 1.
Points Line(const std::string& text, int x, int y) {
  Pen pen = At(x, y);
  return DrawLine(LetterFont(), text, pen);
}

// The limit is inclusive: a window from 0 to 99 is clipped with max_x 99.
Points Clipped(Points points, int max_x) {
  Points kept;
  for (const auto& p : points)
    if (p.first <= max_x) kept.insert(p);
  return kept;
}

TEST_F(TextRunTest, PixelRendererDrawsTheGlyphsOfTheLineRules) {
  // Breaks follow from the 7-pixel advance. "AB " takes 21 pixels, so in a 100-pixel window the
  // fourth blank ends at 84 and the fifth would end at 105; the line breaks after the fourth. The
  // comma after the fifth AB fills columns 98 and 99, so it still fits. In 40 pixels five letters
  // take 35 and a sixth would reach column 40. The centred line starts at (100 - 40) / 2 = 30, the
  // right-aligned one at 100 - 40 = 60.
  const struct {
    const char* name;
    std::string script;
    Points expected;
  } cases[] = {
      {"proportional widths from the glyphs, the gap and the blank", "text 10 100 \"AB iA\"",
       Line("AB iA", 10, 100)},
      {"a second text without coordinates goes on after the first",
       "text 10 100 \"AB\"\r\ntext \" iA\"", Line("AB iA", 10, 100)},
      {"a line feed starts the next line at the window's left edge, height + line gap down",
       "set wrap off\r\ntext 10 100 \"AB\niA\"", Union(Line("AB", 10, 100), Line("iA", 0, 91))},
      {"with wrap on a line feed inside a paragraph reads as a blank", "text 10 100 \"AB\niA\"",
       Line("AB iA", 10, 100)},
      {"a blank before the line feed keeps one blank", "text 10 100 \"AB \niA\"",
       Line("AB iA", 10, 100)},
      {"a window 100 pixels wide breaks after the last blank that fits",
       "window 0 0 99 199\r\ntext 0 100 \"AB AB AB AB AB AB\"",
       Union(Line("AB AB AB AB", 0, 100), Line("AB AB", 0, 91))},
      {"a break after a comma keeps the comma",
       "window 0 0 99 199\r\ntext 0 100 \"AB AB AB AB AB,AB\"",
       Union(Line("AB AB AB AB AB,", 0, 100), Line("AB", 0, 91))},
      {"with no break point the line is cut at the edge",
       "window 0 0 39 199\r\ntext 0 100 \"ABABABAB\"",
       Union(Line("ABABA", 0, 100), Line("BAB", 0, 91))},
      {"with cliptext on the line runs on and is clipped at the window",
       "window 0 0 99 199\r\nset cliptext on\r\ntext 0 100 \"AB AB AB AB AB AB\"",
       Clipped(Line("AB AB AB AB AB AB", 0, 100), 99)},
      {"centred: a 40-pixel line in a 100-pixel window starts 30 pixels in",
       "window 0 0 99 199\r\nset center on\r\ntext 0 100 \"ABABiiiiii\"",
       // four letters of 6 + 1 and six of 1 + 1 pixels: 40 with their gaps
       Line("ABABiiiiii", 30, 100)},
      {"right-aligned", "window 0 0 99 199\r\nset right on\r\ntext 0 100 \"ABABiiiiii\"",
       Line("ABABiiiiii", 60, 100)},
      {"a code outside the font takes only the gap",
       "text 10 100 \"A\x01"
       "B\"",
       [] {
         // DrawLine leaves the pen behind the text, here at 10 + 7 = 17; the missing glyph adds
         // the gap, so B starts at 18. The script's literal is split before the B because B is a
         // hex digit and would be read as part of \x01.
         Pen pen = At(10, 100);
         Points a = DrawLine(LetterFont(), "A", pen);
         pen.x += 1;
         return Union(a, DrawLine(LetterFont(), "B", pen));
       }()},
      {"a step-left character moves one pixel back", "text 10 100 \"A~B\"",
       [] {
         // The pen stands at 17 after the A and steps back to 16, so B starts in the column that
         // was the gap.
         Pen pen = At(10, 100);
         Points a = DrawLine(LetterFont(), "A", pen);
         pen.x -= 1;
         return Union(a, DrawLine(LetterFont(), "B", pen));
       }()},
      {"a backslash without its ending is drawn as it is", "text 10 100 \"A\\\\4\"",
       Line("A", 10, 100)},
      {"Ctrl-Z ends the text", "text 10 100 \"AB\x1A iA\"", Line("AB", 10, 100)},
  };
  for (const auto& c : cases) {
    const video_test::VideoRun run = RunWith("video l\r\nfload letters f1\r\n" + c.script + "\r\n",
                                             {{"letters.fnt", LetterFile()}});
    EXPECT_EQ(run.err, "") << c.name;
    // The two sets must be equal, so a stray pixel fails the case just as a missing one does.
    EXPECT_EQ(Lit(run.screen), c.expected) << c.name;
  }
}

TEST_F(TextRunTest, ColourEscapesAndShadows) {
  // colour 4 and colour 2 as the display shows them, from points drawn beside the text
  const video_test::VideoRun run = RunWith(
      "video l\r\nfload letters\r\ncolor 4\r\npoint 0 0\r\ncolor 2\r\npoint 1 0\r\n"
      "text 10 100 \"\\4.A\\15.B\"\r\ncolor 15 2\r\nfstyle 6 2\r\ntext 10 50 \"A\"\r\n",
      {{"letters.fnt", LetterFile()}});
  ASSERT_EQ(run.err, "");
  const video_test::Picture& s = run.screen;
  // The picture's row 0 is at the top while the script counts y from the bottom, hence the flip.
  auto colour_at = [&s](int x, int y) { return s.At(x, s.height - 1 - y); };
  // Red and green are read from the two reference points and not written as constants, so the test
  // does not depend on how the display maps colours 4 and 2.
  const uint32_t red = colour_at(0, 0), green = colour_at(1, 0), white = 0xFFFFFF;
  // If a reference point were black, unlit pixels would match it and the comparisons below would
  // prove nothing.
  ASSERT_NE(red, 0u);
  ASSERT_NE(green, 0u);
  Pen pen = At(10, 100);
  const Points a = DrawLine(LetterFont(), "A", pen);
  const Points b = DrawLine(LetterFont(), "B", pen);
  for (const auto& p : a) EXPECT_EQ(colour_at(p.first, p.second), red);
  for (const auto& p : b) EXPECT_EQ(colour_at(p.first, p.second), white);
  // fstyle 6 2: first in the background colour 2 pixels right and up, then the glyph itself
  Pen front_pen = At(10, 50), back_pen = At(12, 52);
  const Points front = DrawLine(LetterFont(), "A", front_pen);
  const Points back = DrawLine(LetterFont(), "A", back_pen);
  for (const auto& p : front) EXPECT_EQ(colour_at(p.first, p.second), white);
  for (const auto& p : back) {
    // The glyph is drawn over its shadow, so points that belong to both are white and are left out
    // here.
    if (!front.count(p)) {
      EXPECT_EQ(colour_at(p.first, p.second), green);
    }
  }
}

TEST_F(TextRunTest, EveryFontLayoutDrawsTheSameText) {
  const TestFont f = LetterFont();
  // Codes 32 to 126, 95 in all. A glyph without ink is given the full cell width of 8.
  std::map<uint8_t, int> widths;
  std::vector<int> stored_widths;
  for (int c = 32; c < 127; ++c) {
    const int w = f.Ink(static_cast<uint8_t>(c)).second;
    widths[static_cast<uint8_t>(c)] = w == 0 ? 8 : w;
    stored_widths.push_back(w == 0 ? 8 : w);
  }
  // the font's own widths: start column 0, end column the width
  std::map<uint8_t, std::pair<int, int>> columns;
  // A stored width counts from column 0, while a width taken from the glyph starts at its first
  // inked column. The i shows the difference: its width is 1 but its ink is in column 2. That is
  // why there are two expected pictures, own and ink.
  for (const auto& [code, w] : widths) columns[code] = {0, w};
  Pen pen{10, 100, 1, 6};
  const Points own = DrawLine(f, "AB iA,", pen, &columns);
  // The first DrawLine moved the pen, so it is set back before the same text is drawn again.
  pen = Pen{10, 100, 1, 6};
  const Points ink = DrawLine(f, "AB iA,", pen);
  // Layout 1 takes the number of codes, 95. The layout 3 calls pass one less than that: 32 + 94
  // and 33 + 93 both give 126, the last code with a stored width. The font that starts at 33 drops
  // the first stored width to stay in step.
  const struct {
    const char* name;
    std::string file;
    Points expected;
  } cases[] = {
      {"layout 1 (widths from the glyphs)", text_test::Layout1(f, 32, 95), ink},
      {"layout 2 (a width table)", text_test::Layout2(f, widths), own},
      {"layout 3, whole glyphs without widths", text_test::Layout3Whole(f, 32, 94), ink},
      {"layout 3, whole glyphs with widths", text_test::Layout3Whole(f, 32, 94, stored_widths),
       own},
      {"layout 3, trimmed glyphs", text_test::Layout3Trimmed(f, 32, 94, stored_widths), own},
      {"layout 3 starting at 33 gets a blank cell for 32",
       text_test::Layout3Trimmed(f, 33, 93,
                                 std::vector<int>(stored_widths.begin() + 1, stored_widths.end())),
       own},
  };
  for (const auto& c : cases) {
    // All layouts are stored under the same file name, so nothing but the contents can tell them
    // apart.
    const video_test::VideoRun run =
        RunWith("video l\r\nfload glyphs\r\ntext 10 100 \"AB iA,\"\r\n", {{"glyphs.set", c.file}});
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(Lit(run.screen), c.expected) << c.name;
  }
}

TEST_F(TextRunTest, FontsThatNoLayoutFitsAreLoadErrors) {
  // Each bad file is a good font with one thing changed, so the refusal can be put down to that
  // change: one byte missing at the end, a height of 0, or a count of 200 where the file holds 96
  // glyphs.
  std::string cut = LetterFile();
  cut.resize(cut.size() - 1);
  std::string zero_height = LetterFile();
  zero_height[5] = 0;
  std::string long_count = LetterFile();
  long_count[2] = static_cast<char>(200);
  // The cell is 8 pixels wide, so 9 is the smallest width that does not fit. The next table has A
  // and C but no B, which leaves a hole in the run of codes.
  std::map<uint8_t, int> wide = {{'A', 9}};
  std::map<uint8_t, int> gapped = {{'A', 8}, {'C', 8}};
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"cut short", cut},
      {"zero height", zero_height},
      {"more glyphs than the file holds", long_count},
      {"a width past the cell", text_test::Layout2(LetterFont(), wide)},
      {"present characters that are not one run", text_test::Layout2(LetterFont(), gapped)},
      {"empty", std::string(3, '\0')},
  };
  for (const auto& c : cases) {
    const video_test::VideoRun run = RunWith("video l\r\nfload bad f2\r\n", {{"bad.fnt", c.file}});
    EXPECT_EQ(run.err, "intro.txt(2): Error loading font   File \"BAD.FNT\"\r\n") << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
  }
  // A file that does not exist gives the same message as one that cannot be read as a font.
  const video_test::VideoRun missing = RunWith("video l\r\nfload nothing\r\n", {});
  EXPECT_EQ(missing.err, "intro.txt(2): Error loading font   File \"NOTHING.FNT\"\r\n");
}

TEST_F(TextRunTest, CellRendererWritesTextModeCells) {
  // Must be set before RunWith, since the run is what fills text_dump.
  want_text_dump = true;
  const video_test::VideoRun run = RunWith(
      "video 1\r\ntext 5 20 \"Hello\"\r\ntext \" there\"\r\nwindow 0 0 9 24\r\n"
      "text 0 10 \"one two three\"\r\n",
      {});
  ASSERT_EQ(run.err, "");
  std::vector<std::string> lines;
  // Cuts the dump into rows. This relies on a line feed after each row, the last one included: at
  // then lands on the size of the dump and the loop ends.
  for (size_t at = 0; at < text_dump.size();) {
    const size_t end = text_dump.find('\n', at);
    lines.push_back(text_dump.substr(at, end - at));
    at = end + 1;
  }
  // Stops the test before rows 4, 14 and 15 are read from a dump that is too short.
  ASSERT_GE(lines.size(), 16u);
  // Rows count from the bottom in the script and from the top in the dump: with 25 rows, y 20 is
  // index 24 - 20 = 4 and y 10 is index 14.
  EXPECT_EQ(lines[4], "     Hello there");
  // a window ten columns wide breaks after the blanks
  EXPECT_EQ(lines[14], "one two");
  // "one two " takes 8 of the 10 columns, and "three" would need 13, so it moves down a row.
  EXPECT_EQ(lines[15], "three");
}

TEST_F(TextRunTest, FontVariablesAndWidths) {
  const struct {
    const char* name;
    std::string script;
    std::string out;
  } cases[] = {
      {"the font's figures", "send out.txt @font \" \" @fontxsize \" \" @fontysize", "f3 8 8"},
      // gap 8 / 10 + 1, blank the width of "n" plus the gap, line gap 8 / 8
      {"default gaps", "send out.txt @gap \" \" @sgap \" \" @vgap", "1 7 1"},
      // A 6+1, B 6+1, blank 6+1, i 1+1, A 6+1
      {"width() measures in the current font", "send out.txt width(\"AB iA\")", "30"},
      {"fgaps sets the gap, the blank's advance and the line gap",
       "fgaps 2 10 3\r\nsend out.txt @gap \" \" @sgap \" \" @vgap", "2 10 3"},
      {"the text position follows the text",
       "fgaps 2\r\ntext 0 100 \"AB\"\r\nsend out.txt @textx \" \" @texty", "16 100"},
      {"a gap above 255 is an error", "fgaps 300", ""},
      {"font without a buffer goes back to the built-in font", "font\r\nsend out.txt @font", "f0"},
  };
  for (const auto& c : cases) {
    const video_test::VideoRun run = RunWith("video l\r\nfload letters f3\r\n" + c.script + "\r\n",
                                             {{"letters.fnt", LetterFile()}});
    if (c.out.empty()) {
      EXPECT_EQ(run.err, "intro.txt(3): Invalid gap value\r\n") << c.name;
    } else {
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(run.out, c.out + "\r\n") << c.name;
    }
  }
}

}  // namespace

namespace {

TEST_F(TextRunTest, CommandsThatTheirWordsRule) {
  // the hardware cursor's cell from the CRT controller: registers 0Eh and 0Fh
  const std::string crtc =
      "out 0x3d4 14\r\nset h in(0x3d5)\r\nout 0x3d4 15\r\nsend out.txt @h*256+in(0x3d5)\r\n";
  // The cursor cell is the row from the top times 80 plus the column: y 20 is row 4, so 4 * 80 + 5
  // = 325. 65535 means both registers hold 0FFh, a cell beyond the screen. The delay case waits
  // 150 hundredths, which is 1500 in @elapsed, and dividing by 100 absorbs small delays of the
  // run. "f088151" is f0, 8, 8, 1, 5 and 1 sent without blanks between them.
  const struct {
    const char* name;
    std::string script;
    std::string out;  // or the error line
  } cases[] = {
      {"cursor x y in a text mode moves the hardware cursor to the cell",
       "video 1\r\ncursor 5 20\r\n" + crtc, std::to_string(4 * 80 + 5)},
      {"showing it again at the same cell moves it off the screen",
       "video 1\r\ncursor 5 20\r\ncursor\r\n" + crtc, "65535"},
      {"cursor off moves it off the screen", "video 1\r\ncursor 5 20\r\ncursor off\r\n" + crtc,
       "65535"},
      {"cursor with one other word is an error", "video 1\r\ncursor 5\r\n",
       "intro.txt(2): Illegal argument(s)"},
      {"cursor outside the screen", "video 1\r\ncursor 80 0\r\n", "intro.txt(2): Error in xcoord"},
      {"text outside the screen", "video l\r\ntext 0 200 \"A\"\r\n",
       "intro.txt(2): Error in ycoord"},
      {"fstyle above 8", "video l\r\nfstyle 9\r\n", "intro.txt(2): Invalid font style"},
      {"fload into a picture buffer's variable", "video l\r\npnewbuf 1 10 10\r\nfload x p1\r\n",
       "intro.txt(3): Mismatched object type"},
      {"a text without coordinates goes on after the cursor's position",
       "video 1\r\ncursor 5 20\r\ntext \"ab\"\r\nsend out.txt @textx \" \" @texty\r\n", "7 20"},
      {"a text in a text mode moves one row down after a line feed",
       "video 1\r\nset wrap off\r\ntext 5 20 \"ab\ncd\"\r\nsend out.txt @textx \" \" @texty\r\n",
       "2 19"},
      {"a delay waits after every character: 3 characters of 50 hundredths",
       "video l\r\ntimer\r\ntext 0 100 \"abc\" 50\r\nsend out.txt @elapsed/100\r\n", "15"},
      {"the built-in font is 8 x 8 with its default gaps, @font names it",
       "video l\r\nsend out.txt @font @fontxsize @fontysize @gap @sgap @vgap\r\n", "f088151"},
      {"a font name that names nothing keeps the last font",
       "video l\r\nfont nothing\r\nsend out.txt @font \" \" width(\"ab\")\r\n", "nothing 0"},
  };
  for (const auto& c : cases) {
    const video_test::VideoRun run = RunWith(c.script, {});
    // The expected text itself tells which kind of case it is: one that begins with the script's
    // name is an error line and is looked for in the error output.
    if (c.out.starts_with("intro.txt")) {
      EXPECT_EQ(run.err, c.out + "\r\n") << c.name;
    } else {
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(run.out, c.out + "\r\n") << c.name;
    }
  }
}

TEST_F(TextRunTest, TextModeWritesWaitForTheRetraceWhereTheDisplayShowsSnow) {
  // 2000 cells on a CGA: each write waits for the display to leave the memory alone; an EGA
  // or VGA (no snow) and option r do not wait
  const std::string script =
      "video 1\r\ntimer\r\ntext 0 24 string(2000, \"x\")\r\nsend out.txt @elapsed\r\n";
  // The second and third case differ from the first by one thing, the option or the machine, so
  // the wait is tied to a CGA without option r. The text fills the screen, 80 * 25 = 2000 cells.
  const struct {
    const char* machine;
    bool option_r;
    bool waits;
  } cases[] = {{"cga", false, true}, {"cga", true, false}, {"vga", false, false}};
  for (const auto& c : cases) {
    want_text_dump = true;
    // Assigned in both cases, so that the /r of one run is not carried into the next.
    extra_words = c.option_r ? std::vector<std::string>{"/r"} : std::vector<std::string>{};
    const video_test::VideoRun run = RunWith(script, {}, {std::string("--machine=") + c.machine});
    // Ends the test on a script error, before stoi would throw on output that is not a number.
    ASSERT_EQ(run.err, "") << c.machine;
    EXPECT_EQ(std::stoi(run.out) > 20, c.waits) << c.machine << " " << run.out;
    EXPECT_EQ(text_dump.substr(0, 80), std::string(80, 'x')) << c.machine;
  }
}

TEST_F(TextRunTest, MonospaceCentresEveryGlyphInTheWidestAndWidthsWritesTheTable) {
  // monospace: the gap 1, the blank and every advance the widest (6)
  const video_test::VideoRun run = RunWith(
      "video l\r\nfload letters\r\nset monospace on\r\ntext 10 100 \"iA\"\r\n"
      "set n widths(0x30000000)\r\nsend out.txt width(\"iA\") \" \" @gap \" \" @sgap \" \" "
      "peek(0x30000000+105) \" \" peek(0x30000000+32) \" \" peek(0x30000000+258)\r\n",
      {{"letters.fnt", LetterFile()}});
  ASSERT_EQ(run.err, "");
  const TestFont f = LetterFont();
  // "i" (1 wide) centred in 6: 2 pixels in; "A" at 10 + 6 + 1
  Pen i_pen = At(12, 100), a_pen = At(17, 100);
  // The spare columns of the i are (6 - 1) / 2 = 2 on its left, so it is drawn at 12. The A is as
  // wide as the widest glyph and does not shift.
  EXPECT_EQ(Lit(run.screen), Union(DrawLine(f, "i", i_pen), DrawLine(f, "A", a_pen)));
  // width: the advance of monospaced text, 6 + 1 each; widths: i 1 + gap, blank 6 + gap, cell 8
  EXPECT_EQ(run.out, "14 1 7 2 7 8\r\n");
}

TEST_F(TextRunTest, TextModeColoursAndQuicktextCodesPastTheBuiltInFont) {
  want_text_dump = true;
  // Text memory holds a character and its attribute in turn, so offsets 1 and 3 are the attributes
  // of the first two cells. Row 24 is the top row, where that memory begins.
  const video_test::VideoRun run = RunWith(
      "video 1\r\ntext 0 24 \"\\14.\\1!ab\"\r\nset n peek(0xb8000000+1) peek(0xb8000000+3)\r\n"
      "send out.txt peek(0xb8000001) \" \" peek(0xb8000003)\r\n",
      {});
  ASSERT_EQ(run.err, "");
  // yellow on blue: attribute 1 * 16 + 14 for both characters
  EXPECT_EQ(run.out, "30 30\r\n");
  EXPECT_EQ(text_dump.substr(0, 2), "ab");
  // the built-in font has codes 0 to 127: quicktext draws 128 and up as blanks
  want_text_dump = false;
  const video_test::VideoRun quick =
      RunWith("video l\r\nset quicktext on\r\ncolor 15 0\r\ntext 0 100 \"\x80\x81\xFF\"\r\n", {});
  // An empty screen would also result from a script that stopped early, so the run must first be
  // free of errors.
  ASSERT_EQ(quick.err, "");
  EXPECT_TRUE(Lit(quick.screen).empty());
}

}  // namespace
