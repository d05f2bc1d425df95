// The colour commands run directly on a program: spread's fixed-point fade write by write,
// the palettes pictures carry converted for each mode, palette with and without a buffer.
#include <gtest/gtest.h>

#include "palette_fixture.h"
#include "video/palette_commands.h"

namespace kesto::testing {
namespace {

using Triple = std::array<uint8_t, 3>;

// The interpreter's own default colour table: the 16 standard colours, three ramps of 16
// mixed colours and three ramps of 64 pure ones.
std::vector<uint8_t> DefaultTable() {
  std::vector<uint8_t> t;
  for (int i = 0; i < 16; ++i) {
    const int third = i & 8 ? 21 : 0;
    Triple c{static_cast<uint8_t>((i & 4 ? 42 : 0) + third),
             static_cast<uint8_t>((i & 2 ? 42 : 0) + third),
             static_cast<uint8_t>((i & 1 ? 42 : 0) + third)};
    if (i == 6) c[1] = 21;  // brown
    t.insert(t.end(), c.begin(), c.end());
  }
  for (int group = 0; group < 3; ++group) {
    for (int v = 3; v <= 63; v += 4) {
      const uint8_t b = static_cast<uint8_t>(v);
      const Triple c = group == 0   ? Triple{b, b, 0}
                       : group == 1 ? Triple{0, b, b}
                                    : Triple{b, 0, b};
      t.insert(t.end(), c.begin(), c.end());
    }
  }
  for (int group = 0; group < 3; ++group) {
    for (int v = 0; v < 64; ++v) {
      Triple c{0, 0, 0};
      c[static_cast<size_t>(group)] = static_cast<uint8_t>(v);
      t.insert(t.end(), c.begin(), c.end());
    }
  }
  return t;
}

class PaletteCommandsTest : public PaletteFixture {
 protected:
  // The 256 entries as the colour table holds them now.
  std::vector<uint8_t> ShownTable() {
    std::vector<uint8_t> out;
    for (int i = 0; i < 256; ++i) {
      const Triple t = Dac(i);
      out.insert(out.end(), t.begin(), t.end());
    }
    return out;
  }
};

TEST_F(PaletteCommandsTest, SpreadTakesOneWritePerStepAndEndsOnTheTarget) {
  SetMode('L');
  // entry 7 is (42, 42, 42); the picture's differs by 10 in red and 4 in blue
  std::vector<uint8_t> table = ShownTable();
  ASSERT_EQ(Dac(7), (Triple{42, 42, 42}));
  table[7 * 3] = 52;
  table[7 * 3 + 2] = 46;
  MakeBuffer("pic", kKindPalette256, table);
  std::vector<Triple> seen;
  counter_.on_write = [&] { seen.push_back(Dac(7)); };
  counter_.writes = 0;
  EXPECT_EQ(Command(CommandSpread, {0, std::string("pic"), 0}), 0);
  counter_.on_write = nullptr;
  // start, nine steps, target: (|0| + 1) x (10 + 1) steps
  EXPECT_EQ(counter_.writes, 11);
  EXPECT_EQ(Dac(7), (Triple{52, 42, 46}));
  // before each write: the table as the previous one left it; red climbs by 512/512 a step,
  // blue by (4 << 9) / 10 = 204 (truncated), so it lags behind and the target catches up
  ASSERT_EQ(seen.size(), 11u);
  for (int s = 1; s <= 10; ++s) {
    const uint8_t red = static_cast<uint8_t>(42 + (s - 1));
    const uint8_t blue = static_cast<uint8_t>(42 + (((s - 1) * 204) >> 9));
    EXPECT_EQ(seen[static_cast<size_t>(s)], (Triple{red, 42, blue})) << "write " << s;
  }
  EXPECT_EQ(ShownTable(), table);
}

TEST_F(PaletteCommandsTest, SpreadStepCounts) {
  SetMode('L');
  std::vector<uint8_t> table = ShownTable();
  table[20 * 3 + 1] = static_cast<uint8_t>(table[20 * 3 + 1] + 40);
  MakeBuffer("p2", kKindPalette256, table);
  struct Case {
    std::vector<Word> words;
    int writes;
  };
  for (const Case& c : std::vector<Case>{
           {{0, std::string("2"), 5}, 5},  // start, three steps, target
           {{0, std::string("2"), 1}, 2},  // one step: the start, then the target at once
           {{std::string("2")}, 41},       // one word: the target; (0 + 1) x (40 + 1)
           {{0, 2, -2}, 123},              // (2 + 1) x (40 + 1)
           {{std::string("2"), std::string("2")}, 0},  // no difference: nothing written
       }) {
    SetMode('L');
    counter_.writes = 0;
    EXPECT_EQ(Command(CommandSpread, c.words), 0);
    EXPECT_EQ(counter_.writes, c.writes) << c.words.size();
    if (c.writes > 0) {
      EXPECT_EQ(ShownTable(), table);
    }
  }
  // from the picture back to what was shown before
  SetMode('L');
  const std::vector<uint8_t> shown = ShownTable();
  ASSERT_EQ(Command(CommandSpread, {std::string("p2")}), 0);
  MakeBuffer("back", kKindPalette256, shown);
  EXPECT_EQ(Command(CommandSpread, {std::string("p2"), std::string("back"), 3}), 0);
  EXPECT_EQ(ShownTable(), shown);
}

TEST_F(PaletteCommandsTest, SpreadWithoutTargetOrPalette) {
  SetMode('L');
  counter_.writes = 0;
  EXPECT_EQ(Command(CommandSpread, {0}), 22);
  EXPECT_EQ(Command(CommandSpread, {std::string("pic"), std::string("0")}), 22);
  // a name that is no buffer, and a picture without a palette, do nothing
  EXPECT_EQ(Command(CommandSpread, {std::string("nosuch")}), 0);
  const uint16_t image = MakeBuffer("plain", kKindPalette256, std::vector<uint8_t>(768));
  NearHeap& heap = program_.heap();
  heap.NearFree(ImageRecordView(program_.data(), image).palette());
  ImageRecordView(program_.data(), image).set_palette(0);
  EXPECT_EQ(Command(CommandSpread, {std::string("plain")}), 0);
  EXPECT_EQ(counter_.writes, 0);
}

TEST_F(PaletteCommandsTest, SpreadInRegisterFormFadesLevels) {
  SetMode('G');
  // register 1 of the EGA default is 01h (blue two thirds); the picture makes it white
  std::vector<uint8_t> regs = {0x00, 0x3F, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  MakeBuffer("egapic", kKindPalette64, regs);
  EXPECT_EQ(Command(CommandSpread, {std::string("egapic")}), 0);
  EXPECT_EQ(AttributePalette(), regs);
  // a 6-bit picture palette is taken in levels: (63, 0, 21) is red both bits, blue one third
  std::vector<uint8_t> triples(48);
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = regs[static_cast<size_t>(i)];
    triples[static_cast<size_t>(i * 3)] =
        static_cast<uint8_t>((v & 4 ? 42 : 0) + (v & 0x20 ? 21 : 0));
    triples[static_cast<size_t>(i * 3 + 1)] =
        static_cast<uint8_t>((v & 2 ? 42 : 0) + (v & 0x10 ? 21 : 0));
    triples[static_cast<size_t>(i * 3 + 2)] =
        static_cast<uint8_t>((v & 1 ? 42 : 0) + (v & 0x08 ? 21 : 0));
  }
  triples[2 * 3] = 63, triples[2 * 3 + 1] = 0, triples[2 * 3 + 2] = 21;
  MakeBuffer("rgbpic", kKindPalette16, triples);
  EXPECT_EQ(Command(CommandSpread, {std::string("egapic"), std::string("rgbpic"), 4}), 0);
  regs[2] = 0x24 | 0x08;
  EXPECT_EQ(AttributePalette(), regs);
}

// What a palette block becomes when a picture is shown in a mode, and what the display shows.
TEST_F(PaletteCommandsTest, PicturePalettesConvertForTheMode) {
  // 16 triples whose 64-colour values are 00h, 03h, 05h, 07h, then grey
  std::vector<uint8_t> cga0(48, 21);
  const uint8_t first[4][3] = {{0, 0, 0}, {0, 42, 42}, {42, 0, 42}, {42, 42, 42}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) cga0[static_cast<size_t>(i * 3 + c)] = first[i][c];
  SetMode('A');
  uint16_t image = MakeBuffer("cga", kKindPalette16, cga0);
  EXPECT_EQ(Command(CommandPalette, {std::string("cga")}), 0);
  EXPECT_EQ(PaletteKind(image), kKindCgaPalette);
  EXPECT_EQ(PaletteBytes(image, 2), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(program_.video().palette().cga_palette(), 0);
  std::vector<uint8_t> regs = AttributePalette();
  EXPECT_EQ(std::vector<uint8_t>(regs.begin(), regs.begin() + 4),
            (std::vector<uint8_t>{0x00, 0x03, 0x05, 0x07}));

  // light green, light red, yellow on blue: CGA palette 4 with background 1
  std::vector<uint8_t> cga4 = {0, 0, 42, 21, 63, 21, 63, 21, 21, 63, 63, 21};
  cga4.resize(48, 0);
  image = MakeBuffer("p4", kKindPalette16, cga4);
  EXPECT_EQ(Command(CommandPalette, {4}), 0);
  EXPECT_EQ(PaletteBytes(image, 2), (std::vector<uint8_t>{4, 1}));
  regs = AttributePalette();
  EXPECT_EQ(std::vector<uint8_t>(regs.begin(), regs.begin() + 4),
            (std::vector<uint8_t>{0x01, 0x3A, 0x3C, 0x3E}));

  // IRGB registers in G become 64-colour ones, kept as such
  SetMode('G');
  std::vector<uint8_t> irgb = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  image = MakeBuffer("irgb", kKindPaletteIrgb, irgb);
  EXPECT_EQ(Command(CommandPalette, {std::string("irgb")}), 0);
  const std::vector<uint8_t> ega = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  EXPECT_EQ(PaletteKind(image), kKindPalette64);
  EXPECT_EQ(PaletteBytes(image, 16), ega);
  EXPECT_EQ(AttributePalette(), ega);

  // 64-colour registers in M on an analog display become triples in the colour table
  SetMode('M');
  std::vector<uint8_t> values = ega;
  values[3] = 0x3F;
  image = MakeBuffer("vga16", kKindPalette64, values);
  EXPECT_EQ(Command(CommandPalette, {std::string("vga16")}), 0);
  EXPECT_EQ(PaletteKind(image), kKindPalette16);
  EXPECT_EQ(Dac(3), (Triple{63, 63, 63}));
  EXPECT_EQ(Dac(6), (Triple{42, 21, 0}));
  EXPECT_EQ(Dac(9), (Triple{21, 21, 63}));
  EXPECT_EQ(PaletteBytes(image, 6), (std::vector<uint8_t>{0, 0, 0, 0, 0, 42}));

  // triples in D are reduced to IRGB: (63, 21, 63) is 3Dh, light magenta 13
  SetMode('D');
  std::vector<uint8_t> d(48, 0);
  d[5 * 3] = 63, d[5 * 3 + 1] = 21, d[5 * 3 + 2] = 63;
  d[6 * 3] = 42, d[6 * 3 + 1] = 21;
  image = MakeBuffer("dpic", kKindPalette16, d);
  EXPECT_EQ(Command(CommandPalette, {std::string("dpic")}), 0);
  EXPECT_EQ(PaletteKind(image), kKindPaletteIrgb);
  const std::vector<uint8_t> reduced = PaletteBytes(image, 16);
  EXPECT_EQ(reduced[5], 13);
  EXPECT_EQ(reduced[6], 6);
  EXPECT_EQ(reduced[0], 0);

  // 256 triples in L go to the colour table whole; palette alone restores the default
  SetMode('L');
  std::vector<uint8_t> all(768);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>((i * 7) & 63);
  image = MakeBuffer("full", kKindPalette256, all);
  EXPECT_EQ(Command(CommandPalette, {std::string("full")}), 0);
  EXPECT_EQ(ShownTable(), all);
  EXPECT_EQ(PaletteKind(image), kKindPalette256);
  EXPECT_EQ(Command(CommandPalette, {}), 0);
  EXPECT_EQ(ShownTable(), DefaultTable());
  // a missing buffer does nothing
  counter_.writes = 0;
  EXPECT_EQ(Command(CommandPalette, {std::string("nothing")}), 0);
  EXPECT_EQ(counter_.writes, 0);
}

TEST_F(PaletteCommandsTest, ColourOutOfRangeIsReportedAndKept) {
  SetMode('G');
  DrawingSurface& surface = program_.video().surface();
  EXPECT_EQ(Command(CommandColor, {20}), 10);
  EXPECT_EQ(surface.colours.drawing, 20u);
  EXPECT_EQ(surface.colours.text, 20u);
  EXPECT_EQ(Command(CommandColor, {3, std::string("R")}), 0);
  EXPECT_EQ(surface.colours.drawing, 7u);  // (20 + 3) masked with 15
  EXPECT_EQ(surface.colours.text, 7u);
  EXPECT_EQ(Command(CommandColor, {1, 17}), 10);
  EXPECT_EQ(surface.colours.drawing, 1u);
  EXPECT_EQ(surface.colours.second, 17u);
  EXPECT_EQ(surface.colours.text_background, 17u);
  EXPECT_EQ(Command(CommandColor, {1}), 0);
  EXPECT_EQ(surface.colours.second, 0u);
  // a second colour in red, green, blue
  SetMode('S', '2');
  EXPECT_EQ(Command(CommandColor, {0, 0, 255, 0, 255, 0}), 0);
  EXPECT_EQ(surface.colours.drawing, 0x001Fu);
  EXPECT_EQ(surface.colours.second, 0x07E0u);
  // true colour keeps all 24 bits
  SetMode('S', '3');
  EXPECT_EQ(Command(CommandColor, {18, 52, 86}), 0);
  EXPECT_EQ(surface.colours.drawing, 0x123456u);
}

}  // namespace
}  // namespace kesto::testing
