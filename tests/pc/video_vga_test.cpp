// The VGA at register level: write and read modes on a known plane pattern, chain-4 and
// unchained addressing, the DAC's indexes, the attribute flip-flop, and the retrace bits of
// input status 1 following the clock.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

constexpr uint32_t kA000 = 0xA0000;

void SetMode(Machine& m, uint8_t mode) {
  Regs r;
  r.set_ax(mode);
  ASSERT_TRUE(m.Int(0x10, r).ok());
}

void Graphics(PortBus& p, uint8_t index, uint8_t value) {
  p.Out8(0x3CE, index);
  p.Out8(0x3CF, value);
}
void Sequencer(PortBus& p, uint8_t index, uint8_t value) {
  p.Out8(0x3C4, index);
  p.Out8(0x3C5, value);
}

// Mode 12h with planes 0-3 of byte 0 holding 0Fh, 33h, 55h, FFh and the latches loaded.
struct PlanarFixture {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Vga& vga = m.video().vga();
  PortBus& p = m.ports();
  PlanarFixture() {
    SetMode(m, 0x12);
    const uint8_t pattern[4] = {0x0F, 0x33, 0x55, 0xFF};
    for (int plane = 0; plane < 4; ++plane) vga.SetPlaneByte(plane, 0, pattern[plane]);
    m.memory().Read8(kA000);  // load the latches
  }
  std::vector<uint8_t> Planes() {
    std::vector<uint8_t> v;
    for (int plane = 0; plane < 4; ++plane) v.push_back(vga.PlaneByte(plane, 0));
    return v;
  }
};

TEST(VgaMemory, WriteModesCombineDataLatchesSetResetAndMasks) {
  struct Case {
    const char* what;
    uint8_t mode, set_reset, enable, function, rotate, bit_mask, map_mask, data;
    std::vector<uint8_t> planes;
  };
  const Case cases[] = {
      {"mode 0 replace", 0, 0, 0, 0x00, 0, 0xFF, 0x0F, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
      {"mode 0 bit mask keeps latches",
       0,
       0,
       0,
       0x00,
       0,
       0xF0,
       0x0F,
       0x00,
       {0x0F, 0x03, 0x05, 0x0F}},
      {"mode 0 set/reset on planes 0, 1",
       0,
       0x01,
       0x03,
       0x00,
       0,
       0xFF,
       0x0F,
       0x3C,
       {0xFF, 0x00, 0x3C, 0x3C}},
      {"mode 0 rotate and AND", 0, 0, 0, 0x08, 4, 0xFF, 0x0F, 0x0F, {0x00, 0x30, 0x50, 0xF0}},
      {"mode 0 OR with map mask", 0, 0, 0, 0x10, 0, 0xFF, 0x05, 0x80, {0x8F, 0x33, 0xD5, 0xFF}},
      {"mode 0 XOR", 0, 0, 0, 0x18, 0, 0xFF, 0x0F, 0xFF, {0xF0, 0xCC, 0xAA, 0x00}},
      {"mode 1 copies the latches", 1, 0, 0, 0x18, 0, 0x00, 0x0F, 0x12, {0x0F, 0x33, 0x55, 0xFF}},
      {"mode 2 colour through the bit mask",
       2,
       0,
       0,
       0x00,
       0,
       0x81,
       0x0F,
       0x05,
       {0x8F, 0x32, 0xD5, 0x7E}},
      {"mode 3 rotated data masks set/reset",
       3,
       0x0A,
       0,
       0x00,
       0,
       0x3C,
       0x0F,
       0xF0,
       {0x0F, 0x33, 0x45, 0xFF}},
  };
  for (const Case& c : cases) {
    PlanarFixture f;
    Graphics(f.p, 0, c.set_reset);
    Graphics(f.p, 1, c.enable);
    Graphics(f.p, 3, uint8_t(c.function | c.rotate));
    Graphics(f.p, 5, c.mode);
    Graphics(f.p, 8, c.bit_mask);
    Sequencer(f.p, 2, c.map_mask);
    f.m.memory().Write8(kA000, c.data);
    EXPECT_EQ(f.Planes(), c.planes) << c.what;
  }
}

TEST(VgaMemory, ReadModesSelectAPlaneOrCompareColours) {
  PlanarFixture f;
  for (uint8_t plane = 0; plane < 4; ++plane) {
    Graphics(f.p, 4, plane);
    EXPECT_EQ(f.m.memory().Read8(kA000), f.Planes()[plane]);
  }
  // Read mode 1: colour 0111b in planes 0-2, plane 3 ignored; then all planes must match 1101b.
  Graphics(f.p, 5, 0x08);
  Graphics(f.p, 2, 0x07);
  Graphics(f.p, 7, 0x07);
  EXPECT_EQ(f.m.memory().Read8(kA000), 0x01);  // bit 0 is set in planes 0, 1 and 2
  Graphics(f.p, 2, 0x0D);
  Graphics(f.p, 7, 0x0F);
  EXPECT_EQ(f.m.memory().Read8(kA000), 0x04);  // the one bit set in planes 0, 2, 3, clear in 1
}

TEST(VgaMemory, Chain4MapsConsecutiveBytesToPlanesAndUnchainedUsesTheMapMask) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Vga& vga = m.video().vga();
  SetMode(m, 0x13);
  for (uint32_t i = 0; i < 8; ++i) m.memory().Write8(kA000 + i, uint8_t(0x10 + i));
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(vga.PlaneByte(int(i & 3), i >> 2), 0x10 + i);
  EXPECT_EQ(m.memory().Read8(kA000 + 5), 0x15);
  // Unchained: one address reaches all planes the map mask enables.
  Sequencer(m.ports(), 4, 0x06);
  Sequencer(m.ports(), 2, 0x0A);
  m.memory().Write8(kA000 + 0x100, 0x77);
  for (int plane = 0; plane < 4; ++plane)
    EXPECT_EQ(vga.PlaneByte(plane, 0x100), (plane & 1) ? 0x77 : 0x00) << plane;
  Graphics(m.ports(), 4, 3);
  EXPECT_EQ(m.memory().Read8(kA000 + 0x100), 0x77);
}

TEST(VgaMemory, TextModeInterleavesCharactersAndAttributesInPlanes0And1) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Vga& vga = m.video().vga();
  m.memory().Write16(0xB8000 + 2 * 81, 0x1E41);  // 'A', yellow on blue, row 1 column 1
  EXPECT_EQ(vga.PlaneByte(0, 162), 0x41);
  EXPECT_EQ(vga.PlaneByte(1, 162), 0x1E);
  EXPECT_EQ(m.memory().Read16(0xB8000 + 162), 0x1E41);
  EXPECT_EQ(m.memory().Read8(0xB0000), 0xFF);  // the monochrome window is not decoded
  std::vector<std::string> rows;
  ASSERT_TRUE(m.video().TextScreen(rows));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[1].substr(0, 3), " A ");
}

TEST(VgaDac, IndexesAdvanceAfterThreeComponentsAndLevelsAreSixBits) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  PortBus& p = m.ports();
  p.Out8(0x3C8, 0x10);
  for (uint8_t v : {0x3F, 0x20, 0x01, 0x41, 0x02, 0x03}) p.Out8(0x3C9, v);
  EXPECT_EQ(p.In8(0x3C8), 0x12);
  p.Out8(0x3C7, 0x10);
  EXPECT_EQ(p.In8(0x3C7), 0x03);  // read state
  std::vector<uint8_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(p.In8(0x3C9));
  EXPECT_EQ(got, (std::vector<uint8_t>{0x3F, 0x20, 0x01, 0x01, 0x02, 0x03}));
  p.Out8(0x3C6, 0x0F);
  EXPECT_EQ(p.In8(0x3C6), 0x0F);
}

TEST(VgaAttribute, ReadingInputStatusResetsTheFlipFlopToIndex) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Vga& vga = m.video().vga();
  PortBus& p = m.ports();
  p.In8(0x3DA);
  p.Out8(0x3C0, 0x31);  // index 11h with the palette source bit
  p.Out8(0x3C0, 0x05);  // overscan := 5
  EXPECT_EQ(vga.attribute().reg[0x11], 0x05);
  p.Out8(0x3C0, 0x32);  // an index, then a status read before the data
  p.In8(0x3DA);
  p.Out8(0x3C0, 0x33);  // taken as an index again, not as data for 12h
  p.Out8(0x3C0, 0x04);  // pel panning := 4
  EXPECT_EQ(vga.attribute().reg[0x13], 0x04);
  EXPECT_EQ(vga.attribute().reg[0x12], 0x0F);
  EXPECT_EQ(p.In8(0x3C1), 0x04);
}

TEST(VgaTiming, VerticalRetraceFollowsTheClockAtTheModesRate) {
  struct Case {
    uint8_t mode;
    double hz;
  };
  for (Case c : {Case{0x03, 70.09}, Case{0x12, 59.94}, Case{0x13, 70.09}}) {
    Machine m{MachineOptions{*FindProfile("vga")}};
    SetMode(m, c.mode);
    Vga& vga = m.video().vga();
    // Find two successive starts of the retrace by stepping the clock.
    std::vector<uint64_t> starts;
    bool before = vga.InVerticalRetrace(m.clock().now());
    for (uint64_t t = m.clock().now(); starts.size() < 3; t += 4) {
      bool now = vga.InVerticalRetrace(t);
      if (now && !before) starts.push_back(t);
      before = now;
    }
    double period = double(starts[2] - starts[1]) / double(kPitHz);
    EXPECT_NEAR(1.0 / period, c.hz, 0.3) << int(c.mode);
    // The status port shows the same bit.
    m.clock().AdvanceTo(starts[2] + 10);
    EXPECT_TRUE(m.ports().In8(0x3DA) & 0x08);
  }
}

TEST(VgaTiming, AnEmulatedRetraceWaitLetsVirtualTimeJumpToTheEdge) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  // wait while in retrace, then until the next retrace starts; retf
  const std::vector<uint8_t> code = {0xBA, 0xDA, 0x03,              // mov dx,3DAh
                                     0xEC, 0xA8, 0x08, 0x75, 0xFB,  // in al,dx; test al,8; jnz
                                     0xEC, 0xA8, 0x08, 0x74, 0xFB,  // in al,dx; test al,8; jz
                                     0xEC, 0xA8, 0x08, 0x75, 0xFB, 0xEC,
                                     0xA8, 0x08, 0x74, 0xFB, 0xCB};
  m.memory().WriteBlock(0x20000, code);
  Regs r;
  uint64_t start = m.clock().now();
  // Spinning through two frames one port read at a time would take about 100,000
  // instructions; skipping to each change of the status bits takes a small part of that.
  ASSERT_TRUE(m.CallFar(FarPtr{0x2000, 0}, {}, r, 20000).ok());
  double elapsed = Clock::ToSeconds(m.clock().now() - start);
  // Two retrace starts: between one and two frames of 1/70 s.
  EXPECT_GT(elapsed, 1.0 / 70 * 0.9);
  EXPECT_LT(elapsed, 2.0 / 70 * 1.05);
  EXPECT_TRUE(m.video().vga().InVerticalRetrace(m.clock().now()));
}

}  // namespace
}  // namespace pc::video
