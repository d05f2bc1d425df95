// Pictures of the chipsets' banked modes: squares drawn into the four corners through each
// card's bank registers (so banks above 0 hold the bottom ones) must appear in the rendered
// frame exactly where a picture made here from the same rule puts them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "chipset_probes.h"
#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

using pc::testing::CallInt10;
using pc::testing::GranularityKb;
using pc::testing::SelectBank;
using pc::testing::WriteIndexed;

constexpr int kSquare = 16;
// Colours 1-4 (red, green, blue, white at full DAC level) and the frame pixels they give.
constexpr std::array<std::array<uint8_t, 3>, 4> kLevels = {
    {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}}};
constexpr std::array<uint32_t, 5> kPixels = {PackRgba(0, 0, 0), PackRgba(255, 0, 0),
                                             PackRgba(0, 255, 0), PackRgba(0, 0, 255),
                                             PackRgba(255, 255, 255)};

void LoadColours(Machine& m) {
  m.ports().Out8(0x3C8, 0);
  for (int i = 0; i < 3; ++i) m.ports().Out8(0x3C9, 0);
  for (const auto& c : kLevels)
    for (uint8_t level : c) m.ports().Out8(0x3C9, level);
}

// The colour of each corner square: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
int CornerColour(int x, int y, int width, int height) {
  bool left = x < kSquare, right = x >= width - kSquare;
  bool top = y < kSquare, bottom = y >= height - kSquare;
  if (top && left) return 1;
  if (top && right) return 2;
  if (bottom && left) return 3;
  if (bottom && right) return 4;
  return 0;
}

Frame ExpectedFrame(int width, int height) {
  Frame f;
  f.width = width;
  f.height = height;
  f.rgba.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      f.rgba[size_t(y) * size_t(width) + size_t(x)] =
          kPixels[size_t(CornerColour(x, y, width, height))];
  return f;
}

void ExpectFrame(Machine& m, int width, int height) {
  Frame got;
  m.video().RenderFrame(got);
  Frame want = ExpectedFrame(width, height);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  int wrong = 0;
  for (size_t i = 0; i < want.rgba.size() && wrong < 5; ++i)
    if (got.rgba[i] != want.rgba[i]) {
      ADD_FAILURE() << "pixel " << i % size_t(width) << "," << i / size_t(width);
      ++wrong;
    }
}

// Writes byte `value` at display memory address `address` through the card's window.
struct BankedWriter {
  Machine& m;
  std::string chip;
  uint32_t unit;
  uint32_t bank = ~0u;
  void Write(uint32_t address, uint8_t value) {
    if (address / unit != bank) {
      bank = address / unit;
      ASSERT_TRUE(SelectBank(m, chip, bank));
    }
    m.memory().Write8(0xA0000 + address % unit, value);
  }
};

struct PackedCase {
  const char* profile;
  uint16_t ax, bx;
  int width, height, pitch;
};

TEST(ChipsetFrames, PackedModesShowTheCornersDrawnThroughTheBanks) {
  const PackedCase cases[] = {
      {"ati", 0x0063, 0, 800, 600, 800},         {"everex", 0x0070, 0x14, 640, 400, 640},
      {"compaq", 0x002E, 0, 640, 480, 1024},     {"ncr", 0x005C, 0, 800, 600, 800},
      {"trident", 0x005D, 0, 640, 480, 640},     {"trident8900", 0x0062, 0, 1024, 768, 1024},
      {"video7", 0x6F05, 0x6A, 1024, 768, 1024}, {"genoa", 0x005E, 0, 800, 600, 800},
      {"paradise", 0x005F, 0, 640, 480, 640},    {"chips", 0x007B, 0, 800, 600, 800},
      {"et3000", 0x0030, 0, 800, 600, 800},      {"et4000", 0x0038, 0, 1024, 768, 1024},
      {"aheada", 0x0061, 0, 640, 480, 640},      {"aheadb", 0x0062, 0, 800, 600, 800},
      {"cirrus", 0x005C, 0, 800, 600, 800},      {"oak", 0x0059, 0, 1024, 768, 1024},
  };
  for (const PackedCase& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m{MachineOptions{*FindProfile(c.profile)}};
    CallInt10(m, c.ax, c.bx);
    LoadColours(m);
    BankedWriter w{m, c.profile, GranularityKb(c.profile) * 1024};
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (int colour = CornerColour(x, y, c.width, c.height))
          w.Write(uint32_t(y) * uint32_t(c.pitch) + uint32_t(x), uint8_t(colour));
    ExpectFrame(m, c.width, c.height);
  }
}

struct PlanarCase {
  const char* profile;
  uint16_t ax;
  int width, height;
};

TEST(ChipsetFrames, PlanarModesShowTheCornersDrawnThroughTheBanks) {
  const PlanarCase cases[] = {
      {"oak", 0x0058, 1280, 1024},   {"paradise", 0x005D, 1024, 768},    {"ncr", 0x005D, 1024, 768},
      {"et3000", 0x0037, 1024, 768}, {"trident8900", 0x005F, 1024, 768},
  };
  for (const PlanarCase& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m{MachineOptions{*FindProfile(c.profile)}};
    CallInt10(m, c.ax);
    LoadColours(m);
    // Palette registers 0-15 straight to DAC entries 0-15.
    m.ports().In8(0x3DA);
    for (uint8_t i = 0; i < 16; ++i) {
      m.ports().Out8(0x3C0, i);
      m.ports().Out8(0x3C0, i);
    }
    m.ports().Out8(0x3C0, 0x20);
    BankedWriter w{m, c.profile, GranularityKb(c.profile) * 1024};
    int pitch = c.width / 8;
    for (int plane = 0; plane < 4; ++plane) {
      WriteIndexed(m, 0x3C4, 0x02, uint8_t(1 << plane));
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; x += 8)
          if (int colour = CornerColour(x, y, c.width, c.height))
            w.Write(uint32_t(y * pitch + x / 8), (colour >> plane) & 1 ? 0xFF : 0x00);
    }
    ExpectFrame(m, c.width, c.height);
  }
}

// The older Cirrus chips page 256-colour memory: sequencer ADh bits 4-5 choose the 64 KB the
// processor sees, bits 6-7 the 64 KB on display.
TEST(ChipsetFrames, OlderCirrusPagesTheMode13hScreen) {
  Machine m{MachineOptions{*FindProfile("cirrusold")}};
  CallInt10(m, 0x0013);
  pc::testing::ProbeCirrusOld(m);  // leaves the extensions on
  LoadColours(m);
  auto draw = [&](uint8_t page_bits, bool corners) {
    WriteIndexed(m, 0x3C4, 0xAD, page_bits);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        int colour = corners ? CornerColour(x, y, 320, 200) : 4;
        m.memory().Write8(0xA0000 + uint32_t(y * 320 + x), uint8_t(colour));
      }
  };
  draw(0x00, false);                   // page 0 all white
  draw(0x10, true);                    // draw page 1: the corners
  WriteIndexed(m, 0x3C4, 0xAD, 0x50);  // view page 1, draw page 1
  ExpectFrame(m, 320, 200);
  EXPECT_EQ(m.video().vga().vram()[0x10000 + 319], 2);
  EXPECT_EQ(m.video().vga().vram()[0], 4);
}

// The cards' start address bits above the standard 16: setting bit 16 shows the picture from
// display memory byte 40000h on (the start address counts 4-byte units in 256-colour modes).
TEST(ChipsetFrames, StartAddressHighBitsMoveTheDisplayPastTheFirst256KB) {
  struct Case {
    const char* profile;
    uint16_t mode;
    uint16_t port;  // index port of the register that holds bit 16
    uint8_t index, bit;
    uint16_t unlock_port;  // 0: none needed
    uint8_t unlock_index, unlock_value;
  };
  const Case cases[] = {
      {"et4000", 0x2E, 0x3D4, 0x33, 0x01, 0, 0, 0},
      {"et3000", 0x2E, 0x3D4, 0x23, 0x02, 0, 0, 0},
      {"trident8900", 0x5D, 0x3D4, 0x1E, 0x20, 0, 0, 0},
      {"paradise", 0x5F, 0x3CE, 0x0D, 0x08, 0x3CE, 0x0F, 0x05},
      {"cirrus", 0x5F, 0x3D4, 0x1B, 0x01, 0x3C4, 0x06, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m{MachineOptions{*FindProfile(c.profile)}};
    CallInt10(m, c.mode);
    LoadColours(m);
    m.video().vga().vram()[0x40000] = 3;
    Frame f;
    m.video().RenderFrame(f);
    EXPECT_EQ(f.rgba[0], kPixels[0]);
    if (c.unlock_port) WriteIndexed(m, c.unlock_port, c.unlock_index, c.unlock_value);
    WriteIndexed(m, c.port, c.index, c.bit);
    m.video().RenderFrame(f);
    EXPECT_EQ(f.rgba[0], kPixels[3]);
    EXPECT_EQ(f.rgba[1], kPixels[0]);
  }
}

}  // namespace
}  // namespace pc::video
