// The renderer's reading of the CRT controller and attribute controller: start address,
// offset, pel panning, line compare, the CGA layout, text cells, and the change serial.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

void SetMode(Machine& m, uint16_t ax, uint16_t bx = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_bx(bx);
  ASSERT_TRUE(m.Int(0x10, r).ok());
}

void Crtc(Machine& m, uint8_t index, uint8_t value) {
  m.ports().Out8(0x3D4, index);
  m.ports().Out8(0x3D5, value);
}

uint32_t Dac(Machine& m, int index) {
  const auto& e = m.video().vga().dac().entry(index);
  auto level = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
  return PackRgba(level(e[0]), level(e[1]), level(e[2]));
}

Frame Render(Machine& m) {
  Frame f;
  m.video().RenderFrame(f);
  return f;
}

// Mode 13h with row y of memory filled with colour y.
void Stripes(Machine& m) {
  SetMode(m, 0x13);
  for (uint32_t y = 0; y < 200; ++y) m.memory().Fill(0xA0000 + y * 320, 320, uint8_t(y));
}

TEST(VgaRender, StartAddressAndLineCompareChooseWhatEachLineShows) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Stripes(m);
  Frame f = Render(m);
  EXPECT_EQ(f.rgba[0], Dac(m, 0));
  EXPECT_EQ(f.rgba[size_t(150) * 320], Dac(m, 150));
  // Start address 800 (units of four pixels): the top line is memory line 10.
  Crtc(m, 0x0C, 800 >> 8);
  Crtc(m, 0x0D, 800 & 0xFF);
  // Line compare at scan line 200 (frame row 100): from there memory line 0 again.
  Crtc(m, 0x18, 200);
  m.ports().Out8(0x3D4, 0x07);
  uint8_t overflow = m.ports().In8(0x3D5);
  m.ports().Out8(0x3D5, uint8_t(overflow & ~0x10));
  m.ports().Out8(0x3D4, 0x09);
  uint8_t max_scan = m.ports().In8(0x3D5);
  m.ports().Out8(0x3D5, uint8_t(max_scan & ~0x40));
  f = Render(m);
  EXPECT_EQ(f.rgba[0], Dac(m, 10));
  EXPECT_EQ(f.rgba[size_t(99) * 320], Dac(m, 109));
  EXPECT_EQ(f.rgba[size_t(100) * 320], Dac(m, 0));
  EXPECT_EQ(f.rgba[size_t(120) * 320], Dac(m, 20));
}

TEST(VgaRender, OffsetAndPelPanningMoveAPlanarPicture) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  SetMode(m, 0x12);
  Vga& vga = m.video().vga();
  // Byte 1 of each line: colour 4 in its leftmost pixel only (plane 2, bit 7).
  for (uint32_t y = 0; y < 480; ++y) vga.SetPlaneByte(2, y * 160 + 1, 0x80);
  Crtc(m, 0x13, 80);  // 160 bytes per line: a virtual screen twice as wide
  Frame f = Render(m);
  EXPECT_EQ(f.rgba[8], Dac(m, vga.attribute().reg[4]));
  EXPECT_EQ(f.rgba[7], Dac(m, vga.attribute().reg[0]));
  m.ports().In8(0x3DA);
  m.ports().Out8(0x3C0, 0x33);
  m.ports().Out8(0x3C0, 3);  // pel panning 3: the picture moves left by three pixels
  f = Render(m);
  EXPECT_EQ(f.rgba[5], Dac(m, vga.attribute().reg[4]));
  EXPECT_EQ(f.rgba[size_t(479) * 640 + 5], Dac(m, vga.attribute().reg[4]));
}

TEST(VgaRender, CgaModesInterleaveLinesAndPackPixels) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  SetMode(m, 0x04);
  // Pixel (1, 0) colour 3 and pixel (4, 1) colour 1 through int 10h AH=0Ch.
  Regs r;
  r.set_ax(0x0C03);
  r.set_cx(1);
  r.set_dx(0);
  m.Int(0x10, r);
  r.set_ax(0x0C01);
  r.set_cx(4);
  r.set_dx(1);
  m.Int(0x10, r);
  EXPECT_EQ(m.memory().Read8(0xB8000), 0x30);
  EXPECT_EQ(m.memory().Read8(0xBA001), 0x40);
  Frame f = Render(m);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  Vga& vga = m.video().vga();
  EXPECT_EQ(f.rgba[1], Dac(m, vga.attribute().reg[3]));
  EXPECT_EQ(f.rgba[320 + 4], Dac(m, vga.attribute().reg[1]));
  EXPECT_EQ(f.rgba[320 + 5], Dac(m, vga.attribute().reg[0]));
  r.set_ax(0x0D00);
  r.set_cx(1);
  r.set_dx(0);
  m.Int(0x10, r);
  EXPECT_EQ(r.al(), 3);
}

TEST(VgaRender, TextCellsUseThePlane2FontAndNineDotCells) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  SetMode(m, 0x01);
  Frame f = Render(m);
  EXPECT_EQ(f.width, 360);
  EXPECT_EQ(f.height, 400);
  SetMode(m, 0x03);
  Vga& vga = m.video().vga();
  m.memory().Write16(0xB8000, 0x4FDB);  // a full block, white on red
  m.memory().Write16(0xB8002, 0x4F41);
  f = Render(m);
  EXPECT_EQ(f.width, 720);
  uint32_t white = Dac(m, vga.attribute().reg[15]), red = Dac(m, vga.attribute().reg[4]);
  EXPECT_EQ(f.rgba[720 * 5 + 0], white);
  EXPECT_EQ(f.rgba[720 * 5 + 8], white);  // line graphics repeat into the ninth dot
  EXPECT_EQ(f.rgba[720 * 5 + 9 + 8], red);
  // A user glyph for 'A' in plane 2: a single row.
  for (int row = 0; row < 32; ++row)
    vga.SetPlaneByte(2, 0x41 * 32 + uint32_t(row), row == 3 ? 0xFF : 0);
  f = Render(m);
  EXPECT_EQ(f.rgba[720 * 3 + 9], white);
  EXPECT_EQ(f.rgba[720 * 4 + 9], red);
}

TEST(VgaRender, ChangeSerialMovesOnlyWhenThePictureCanChange) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Stripes(m);
  VideoSystem& video = m.video();
  uint64_t s0 = video.change_serial();
  m.memory().Write8(0xA0000, 0);  // the same value again
  m.ports().In8(0x3DA);
  EXPECT_EQ(video.change_serial(), s0);
  m.memory().Write8(0xA0000, 9);
  uint64_t s1 = video.change_serial();
  EXPECT_GT(s1, s0);
  m.ports().Out8(0x3C8, 9);
  for (int i = 0; i < 3; ++i) m.ports().Out8(0x3C9, 63);
  EXPECT_GT(video.change_serial(), s1);
  uint64_t s2 = video.change_serial();
  m.clock().AdvanceTo(m.clock().now() + Clock::FromSeconds(1));
  m.Poll();
  EXPECT_EQ(video.change_serial(), s2);  // graphics modes do not blink
  EXPECT_EQ(video.NextBlinkTicks(), kNever);
  // The text mode's cursor blinks: the host learns when, and the serial moves then.
  SetMode(m, 0x03);
  uint64_t blink = video.NextBlinkTicks();
  ASSERT_NE(blink, kNever);
  EXPECT_LT(blink - m.clock().now(), Clock::FromMilliseconds(120));
  uint64_t s3 = video.change_serial();
  m.clock().AdvanceTo(blink);
  m.Poll();
  EXPECT_GT(video.change_serial(), s3);
}

TEST(VgaRender, ScreenOffAndPaletteSourceBlankTheFrame) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Stripes(m);
  m.ports().In8(0x3DA);
  m.ports().Out8(0x3C0, 0x00);  // palette address source cleared: the screen blanks
  Frame f = Render(m);
  EXPECT_EQ(f.rgba[size_t(150) * 320], PackRgba(0, 0, 0));
  m.ports().Out8(0x3C0, 0x00);
  m.ports().Out8(0x3C0, 0x20);
  f = Render(m);
  EXPECT_EQ(f.rgba[size_t(150) * 320], Dac(m, 150));
}

// The unchained 360x480 layout as a program builds it from mode 13h: sequencer and CRTC
// values written directly.
TEST(VgaRender, UnchainedModeBuiltFromMode13hShows360x480) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  SetMode(m, 0x13);
  PortBus& p = m.ports();
  auto seq = [&](uint8_t i, uint8_t v) {
    p.Out8(0x3C4, i);
    p.Out8(0x3C5, v);
  };
  seq(0x04, 0x06);
  seq(0x02, 0x0F);
  m.memory().Fill(0xA0000, 43200, 0);
  seq(0x00, 0x01);
  p.Out8(0x3C2, 0xE7);
  seq(0x00, 0x03);
  p.Out8(0x3D4, 0x11);
  uint8_t v = p.In8(0x3D5);
  p.Out8(0x3D5, uint8_t(v & 0x7F));
  const uint8_t regs[][2] = {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E},
                             {0x05, 0x8A}, {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA},
                             {0x11, 0xAC}, {0x12, 0xDF}, {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7},
                             {0x16, 0x06}, {0x17, 0xE3}};
  for (const auto& r : regs) Crtc(m, r[0], r[1]);
  // Pixel (x, y) is plane x % 4 at offset y * 90 + x / 4.
  seq(0x02, 1 << (7 % 4));
  m.memory().Write8(0xA0000 + 300 * 90 + 7 / 4, 40);
  Frame f = Render(m);
  ASSERT_EQ(f.width, 360);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.rgba[size_t(300) * 360 + 7], Dac(m, 40));
  EXPECT_EQ(f.rgba[size_t(300) * 360 + 6], Dac(m, 0));
  EXPECT_NEAR(f.pixel_aspect, 0.5625, 1e-9);
}

// Whatever a program writes to the registers, the frame stays inside its limits and the
// renderer reads only display memory.
TEST(VgaRender, ArbitraryRegisterValuesGiveABoundedFrame) {
  Machine m{MachineOptions{*FindProfile("et4000")}};
  PortBus& p = m.ports();
  uint32_t seed = 12345;
  auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < 40; ++i) {
      switch (next() % 5) {
        case 0:
          p.Out8(0x3C4, next() % 8), p.Out8(0x3C5, next());
          break;
        case 1:
          p.Out8(0x3CE, next() % 10), p.Out8(0x3CF, next());
          break;
        case 2:
          p.Out8(0x3D4, next() % 0x40), p.Out8(0x3D5, next());
          break;
        case 3:
          p.In8(0x3DA), p.Out8(0x3C0, next()), p.Out8(0x3C0, next());
          break;
        default:
          p.Out8(0x3CD, next()), p.Out8(0x3C2, uint8_t(next() | 0x01));
          break;
      }
    }
    p.Out8(0x3BF, 0x03);
    p.Out8(0x3D8, 0xA0);
    Frame f = Render(m);
    ASSERT_GE(f.width, 1);
    ASSERT_LE(f.width, 2048);
    ASSERT_GE(f.height, 1);
    ASSERT_LE(f.height, 2048);
    ASSERT_EQ(f.rgba.size(), size_t(f.width) * size_t(f.height));
    m.memory().Write8(0xA0000 + next() * 97u, next());
    m.ports().In8(0x3DA);
  }
}

}  // namespace
}  // namespace pc::video
