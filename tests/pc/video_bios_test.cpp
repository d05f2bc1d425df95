// The video BIOS as a program sees it: mode sets and the data area, fonts, configuration
// queries, VBE mode information and window, and the ET4000's detection and banks.
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/bios/int10.h"
#include "pc/machine.h"
#include "pc/video/rom_fonts.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

namespace bda = pc::bios::bda;

Regs Int10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
           uint16_t es = 0, uint16_t di = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_bx(bx);
  r.set_cx(cx);
  r.set_dx(dx);
  r.es = es;
  r.set_di(di);
  EXPECT_TRUE(m.Int(0x10, r).ok());
  return r;
}

uint8_t Bda8(Machine& m, uint16_t off) {
  return m.memory().Read8(bda::At(off));
}
uint16_t Bda16(Machine& m, uint16_t off) {
  return m.memory().Read16(bda::At(off));
}

TEST(VideoBios, ModeSetsFillTheDataArea) {
  struct Case {
    uint8_t mode;
    uint16_t columns, page_size, crtc;
    uint8_t rows_minus_one, char_height;
  };
  const Case cases[] = {
      {0x01, 40, 0x0800, 0x3D4, 24, 16}, {0x03, 80, 0x1000, 0x3D4, 24, 16},
      {0x04, 40, 0x4000, 0x3D4, 24, 8},  {0x07, 80, 0x1000, 0x3B4, 24, 16},
      {0x0D, 40, 0x2000, 0x3D4, 24, 8},  {0x10, 80, 0x8000, 0x3D4, 24, 14},
      {0x12, 80, 0xA000, 0x3D4, 29, 16}, {0x13, 40, 0xFA00, 0x3D4, 24, 8},
  };
  for (const Case& c : cases) {
    Machine m{MachineOptions{*FindProfile("vga")}};
    Int10(m, c.mode);
    EXPECT_EQ(Bda8(m, bda::kVideoMode), c.mode);
    EXPECT_EQ(Bda16(m, bda::kVideoColumns), c.columns) << int(c.mode);
    EXPECT_EQ(Bda16(m, bda::kVideoPageSize), c.page_size) << int(c.mode);
    EXPECT_EQ(Bda16(m, bda::kCrtcPort), c.crtc) << int(c.mode);
    EXPECT_EQ(Bda8(m, bda::kVideoRows), c.rows_minus_one) << int(c.mode);
    EXPECT_EQ(Bda16(m, bda::kCharHeight), c.char_height) << int(c.mode);
    Regs r = Int10(m, 0x0F00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
  }
}

TEST(VideoBios, DontClearBitKeepsMemoryAndIsReported) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Int10(m, 0x0012);
  m.memory().Write8(0xA0000, 0xAA);
  Int10(m, 0x0092);
  EXPECT_EQ(m.memory().Read8(0xA0000), 0xAA);
  EXPECT_EQ(Int10(m, 0x0F00).al(), 0x92);
  Int10(m, 0x0012);
  EXPECT_EQ(m.memory().Read8(0xA0000), 0x00);
  EXPECT_EQ(Int10(m, 0x0F00).al(), 0x12);
  // An unknown mode leaves everything as it is.
  Int10(m, 0x0009);
  EXPECT_EQ(Bda8(m, bda::kVideoMode), 0x12);
}

TEST(VideoBios, CursorAndTeletypeWriteTheActivePage) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Int10(m, 0x0200, 0, 0, 0x0A05);  // row 10, column 5
  Regs r = Int10(m, 0x0300);
  EXPECT_EQ(r.dx(), 0x0A05);
  EXPECT_EQ(r.cx(), 0x0607);
  for (char c : std::string("Hi\r\n!")) Int10(m, uint16_t(0x0E00 | uint8_t(c)));
  std::vector<std::string> rows;
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows[10].substr(5, 2), "Hi");
  EXPECT_EQ(rows[11][0], '!');
  EXPECT_EQ(Int10(m, 0x0300).dx(), 0x0B01);
  // CRTC cursor location follows: row 11 column 1.
  Vga& vga = m.video().vga();
  EXPECT_EQ(vga.crtc().cursor_location(), 11u * 80 + 1);
  // Scrolling the whole screen up by one moves row 11 to row 10.
  Int10(m, 0x0601, 0x0700, 0x0000, 0x184F);
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows[10][0], '!');
}

TEST(VideoBios, FontsLiveInRomAndSetTheRowCount) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  // The first half of the 8x8 font at F000:FA6E, as graphics software reads it.
  for (int i = 0; i < 1024; ++i)
    ASSERT_EQ(m.memory().Read8(0xFFA6E + uint32_t(i)), RomFont8x8()[size_t(i)]) << i;
  Regs r = Int10(m, 0x1130, 0x0600);
  EXPECT_EQ(r.cx(), 16);
  EXPECT_EQ(r.dl(), 24);
  for (int i = 0; i < 4096; i += 97)
    EXPECT_EQ(m.memory().Read8(FarPtr{r.es, uint16_t(r.bp() + i)}), RomFont8x16()[size_t(i)]);
  Int10(m, 0x1112);  // 8x8 font: 50 rows
  EXPECT_EQ(Bda8(m, bda::kVideoRows), 49);
  EXPECT_EQ(Bda16(m, bda::kCharHeight), 8);
  std::vector<std::string> rows;
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows.size(), 50u);
  EXPECT_EQ(Int10(m, 0x1130, 0x0300).cx(), 8);
}

TEST(VideoBios, TextModesHave25And43And50Rows) {
  struct Case {
    uint8_t lines_code;  // AH=12h BL=30h: 1 = 350 scan lines, 2 = 400
    bool small_font;
    size_t rows;
    int frame_height;
  };
  for (Case c : {Case{2, false, 25, 400}, Case{1, true, 43, 344}, Case{2, true, 50, 400},
                 Case{1, false, 25, 350}}) {
    Machine m{MachineOptions{*FindProfile("vga")}};
    EXPECT_EQ(Int10(m, uint16_t(0x1200 | c.lines_code), 0x0030).al(), 0x12);
    Int10(m, 0x0003);
    if (c.small_font) Int10(m, 0x1112);
    std::vector<std::string> rows;
    ASSERT_TRUE(m.video().TextScreen(rows));
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(Bda8(m, bda::kVideoRows) + 1u, c.rows);
    Frame f;
    m.video().RenderFrame(f);
    EXPECT_EQ(f.height, c.frame_height) << c.rows;
  }
}

TEST(VideoBios, ConfigurationQueriesDescribeAVgaWithAnAnalogDisplay) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Regs r = Int10(m, 0x1A00);
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bl(), 0x08);
  r = Int10(m, 0x1200, 0x0010);
  EXPECT_EQ(r.bh(), 0);
  EXPECT_EQ(r.bl(), 3);
  EXPECT_EQ(r.cl(), 9);
  r = Int10(m, 0x1B00, 0, 0, 0, 0x3000, 0x0000);
  EXPECT_EQ(r.al(), 0x1B);
  FarPtr table = m.memory().ReadFarPtr(0x30000);
  EXPECT_TRUE(m.memory().Read8(table + 1) & 0x40);  // mode 0Eh
  EXPECT_TRUE(m.memory().Read8(table + 2) & 0x01);  // mode 10h
  EXPECT_TRUE(m.memory().Read8(table + 2) & 0x08);  // mode 13h
  EXPECT_EQ(m.memory().Read8(0x30000 + 4), 0x03);   // the current mode
  // The EGA-style identification: a save pointer and "IB" in the video ROM.
  EXPECT_NE(m.memory().Read32(bda::At(bda::kSavePointer)), 0u);
  EXPECT_EQ(m.memory().ReadString(0xC001E, 2), "IB");
  EXPECT_EQ(Bda8(m, bda::kVideoControl) & 0x62, 0x60);
  // AH=FEh leaves ES:DI as they were.
  r = Int10(m, 0xFE00, 0, 0, 0, 0xB800, 0x0000);
  EXPECT_EQ(r.es, 0xB800);
  EXPECT_EQ(r.di(), 0);
}

TEST(VideoBios, PaletteFunctionsReachTheAttributeControllerAndDac) {
  Machine m{MachineOptions{*FindProfile("vga")}};
  Vga& vga = m.video().vga();
  Int10(m, 0x1000, 0x3F05);
  EXPECT_EQ(vga.attribute().reg[5], 0x3F);
  EXPECT_EQ(Int10(m, 0x1007, 0x0005).bh(), 0x3F);
  Int10(m, 0x1010, 0x0021, 0x0203, 0x0100);
  Regs r = Int10(m, 0x1015, 0x0021);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.ch(), 2);
  EXPECT_EQ(r.cl(), 3);
  Int10(m, 0x1003, 0x0000);
  EXPECT_FALSE(vga.attribute().blink());
  Int10(m, 0x1003, 0x0001);
  EXPECT_TRUE(vga.attribute().blink());
}

TEST(VideoBios, VbeReportsControllerAndModeInformation) {
  Machine m;  // the default machine: VGA with a VESA BIOS and 4 MB
  Regs r = Int10(m, 0x4F00, 0, 0, 0, 0x3000, 0);
  EXPECT_EQ(r.ax(), 0x004F);
  EXPECT_EQ(m.memory().ReadString(0x30000, 4), "VESA");
  EXPECT_EQ(m.memory().Read16(0x30012), 64);  // 64 x 64 KB
  FarPtr list = m.memory().ReadFarPtr(0x3000E);
  std::vector<uint16_t> modes;
  for (uint16_t i = 0;; i = uint16_t(i + 2)) {
    uint16_t mode = m.memory().Read16(list + i);
    if (mode == 0xFFFF) break;
    modes.push_back(mode);
  }
  EXPECT_EQ(modes.size(), 28u);

  struct Case {
    uint16_t mode, width, height, pitch;
    uint8_t bits, model;
  };
  for (Case c : {Case{0x101, 640, 480, 640, 8, 4}, Case{0x104, 1024, 768, 128, 4, 3},
                 Case{0x111, 640, 480, 1280, 16, 6}, Case{0x11B, 1280, 1024, 3840, 24, 6},
                 Case{0x109, 132, 25, 264, 4, 0}}) {
    r = Int10(m, 0x4F01, 0, c.mode, 0, 0x3000, 0x0100);
    ASSERT_EQ(r.ax(), 0x004F) << std::hex << c.mode;
    auto at = [&](uint16_t off) { return FarPtr{0x3000, uint16_t(0x100 + off)}; };
    EXPECT_TRUE(m.memory().Read16(at(0x00)) & 0x01);
    EXPECT_EQ(m.memory().Read8(at(0x02)), 0x07);
    EXPECT_EQ(m.memory().Read16(at(0x04)), 64);
    EXPECT_EQ(m.memory().ReadFarPtr(at(0x0C).Linear()), m.video().bios().window_function());
    EXPECT_EQ(m.memory().Read16(at(0x10)), c.pitch) << std::hex << c.mode;
    EXPECT_EQ(m.memory().Read16(at(0x12)), c.width);
    EXPECT_EQ(m.memory().Read16(at(0x14)), c.height);
    EXPECT_EQ(m.memory().Read8(at(0x19)), c.bits);
    EXPECT_EQ(m.memory().Read8(at(0x1B)), c.model);
  }
  EXPECT_EQ(Int10(m, 0x4F01, 0, 0x11C, 0, 0x3000, 0).ax(), 0x014F);

  // Setting 101h: 4F03h reports it, the window function maps banks into A000h.
  EXPECT_EQ(Int10(m, 0x4F02, 0x0101).ax(), 0x004F);
  EXPECT_EQ(Int10(m, 0x4F03).bx(), 0x0101);
  Regs w;
  w.set_bx(0);
  w.set_dx(3);
  ASSERT_TRUE(m.CallFar(m.video().bios().window_function(), {}, w).ok());
  m.memory().Write8(0xA0010, 0x5A);
  EXPECT_EQ(m.video().vga().vram()[3 * 0x10000 + 0x10], 0x5A);
  EXPECT_EQ(Int10(m, 0x4F05, 0x0100).dx(), 3);
  // A 16-colour mode larger than 64 KB per plane banks its planes the same way.
  EXPECT_EQ(Int10(m, 0x4F02, 0x0104).ax(), 0x004F);
  w.set_bx(0);
  w.set_dx(1);
  ASSERT_TRUE(m.CallFar(m.video().bios().window_function(), {}, w).ok());
  m.memory().Write8(0xA0020, 0xC3);  // write mode 0, all planes
  for (int plane = 0; plane < 4; ++plane)
    EXPECT_EQ(m.video().vga().PlaneByte(plane, 0x10020), 0xC3);
  // The plain VGA has no VESA BIOS.
  Machine plain{MachineOptions{*FindProfile("vga")}};
  EXPECT_NE(Int10(plain, 0x4F00, 0, 0, 0, 0x3000, 0).ax(), 0x004F);
}

// The ET4000 probes in the order a detection routine makes them.
TEST(Et4000, AnswersTheDetectionProbesAndSwitchesBanksThroughPort3CD) {
  Machine m{MachineOptions{*FindProfile("et4000")}};
  PortBus& p = m.ports();
  auto crtc_writable = [&](uint8_t index, uint8_t mask) {
    p.Out8(0x3D4, index);
    uint8_t saved = p.In8(0x3D5);
    p.Out8(0x3D5, mask);
    bool set = (p.In8(0x3D5) & mask) == mask;
    p.Out8(0x3D5, 0);
    bool clear = (p.In8(0x3D5) & mask) == 0;
    p.Out8(0x3D5, saved);
    return set && clear;
  };
  uint8_t status = p.In8(0x3DA);
  EXPECT_NE(status & 0x08, (status >> 4) & 0x08);  // bits 3 and 7 differ
  EXPECT_FALSE(crtc_writable(0x33, 0xFF));
  EXPECT_TRUE(crtc_writable(0x33, 0x0F));
  p.Out8(0x3BF, 0x03);
  p.Out8(0x3D8, 0xA0);
  p.Out8(0x3CD, 0xFF);
  EXPECT_EQ(p.In8(0x3CD), 0xFF);
  p.Out8(0x3CD, 0x00);
  EXPECT_EQ(p.In8(0x3CD), 0x00);
  Regs r = Int10(m, 0x10F1);
  EXPECT_EQ(r.ax(), 0x0010);
  EXPECT_EQ(r.bl(), 3);
  p.Out8(0x3D4, 0x37);
  uint8_t config = p.In8(0x3D5);
  EXPECT_TRUE(config & 0x08);
  EXPECT_EQ(config & 0x03, 3);  // 1 MB

  // Mode 2Eh (640x480x256), bank 2 for writes and 1 for reads.
  Int10(m, 0x002E);
  EXPECT_EQ(m.memory().Read8(bda::At(bda::kVideoMode)), 0x2E);
  p.Out8(0x3BF, 0x03);
  p.Out8(0x3D8, 0xA0);
  p.Out8(0x3CD, 0x12);
  m.memory().Write8(0xA0004, 0x77);
  EXPECT_EQ(m.video().vga().vram()[0x20004], 0x77);
  m.video().vga().vram()[0x10008] = 0x66;
  EXPECT_EQ(m.memory().Read8(0xA0008), 0x66);
  // On a plain VGA nothing answers at 3CDh and CRTC 33h does not exist.
  Machine plain{MachineOptions{*FindProfile("vga")}};
  plain.ports().Out8(0x3CD, 0x55);
  EXPECT_EQ(plain.ports().In8(0x3CD), 0xFF);
  plain.ports().Out8(0x3D4, 0x33);
  EXPECT_EQ(plain.ports().In8(0x3D5), 0xFF);
}

TEST(Et4000, HiColorFunctionsSetDirectColourModes) {
  Machine m{MachineOptions{*FindProfile("et4000")}};
  Regs r = Int10(m, 0x10F0, 0x002E);
  EXPECT_EQ(r.ax(), 0x0010);
  EXPECT_EQ(m.video().vga().dac().mode(), DacMode::kDirect15);
  EXPECT_EQ(Int10(m, 0x10F2, 0x0002).ax(), 0x0010);
  EXPECT_EQ(m.video().vga().dac().mode(), DacMode::kDirect16);
  Frame f;
  m.video().RenderFrame(f);
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  // 24 bits: BL=FFh with the mode in BH; 1024x768 does not fit in 1 MB at 15 bits.
  EXPECT_EQ(Int10(m, 0x10F0, 0x2EFF).ax(), 0x0010);
  EXPECT_EQ(m.video().vga().dac().mode(), DacMode::kDirect24);
  EXPECT_NE(Int10(m, 0x10F0, 0x0038).ax(), 0x0010);
  // 800x600 at 15 bits needs the horizontal overflow register: 264 character clocks a line.
  EXPECT_EQ(Int10(m, 0x10F0, 0x0030).ax(), 0x0010);
  m.video().RenderFrame(f);
  EXPECT_EQ(f.width, 800);
  EXPECT_EQ(f.height, 600);
  m.ports().Out8(0x3D4, 0x3F);
  EXPECT_EQ(m.ports().In8(0x3D5) & 0x01, 0x01);
  // The BIOS modes of the chipset: 1024x768 with 256 colours has a 1024-byte line.
  Int10(m, 0x0038);
  m.video().RenderFrame(f);
  EXPECT_EQ(f.width, 1024);
  EXPECT_EQ(f.height, 768);
  EXPECT_EQ(m.video().vga().Offset() * 8, 1024);
}

}  // namespace
}  // namespace pc::video
