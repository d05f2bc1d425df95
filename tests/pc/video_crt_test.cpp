// The 6845-based cards at register level and their video BIOS: what the probes of a program
// read, the window onto display memory, the status port's timing, the InColor's planes, the
// PCjr's pages of system RAM, mode sets and the data area, pixels in every layout, and
// pictures that impossible CRT controller values make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/video/colour_card.h"
#include "pc/video/mono_card.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

namespace bda = pc::bios::bda;

Machine MakeMachine(const char* profile) {
  return Machine{MachineOptions{*FindProfile(profile)}};
}

Regs Int10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.set_ax(ax);
  r.set_bx(bx);
  r.set_cx(cx);
  r.set_dx(dx);
  EXPECT_TRUE(m.Int(0x10, r).ok());
  return r;
}

// The CRTC test of a detection probe: register 0Fh takes 5Ah and gives it back.
bool CrtcAnswers(Machine& m, uint16_t port) {
  m.ports().Out8(port, 0x0F);
  uint8_t saved = m.ports().In8(uint16_t(port + 1));
  m.ports().Out8(uint16_t(port + 1), 0x5A);
  bool ok = m.ports().In8(uint16_t(port + 1)) == 0x5A;
  m.ports().Out8(uint16_t(port + 1), saved);
  return ok;
}

// The memory test of a detection probe.
bool MemoryAnswers(Machine& m, uint32_t linear) {
  uint16_t saved = m.memory().Read16(linear);
  m.memory().Write16(linear, 0x1234);
  bool ok = m.memory().Read16(linear) == 0x1234;
  m.memory().Write16(linear, 0xEDCB);
  ok = ok && m.memory().Read16(linear) == 0xEDCB;
  m.memory().Write16(linear, saved);
  return ok;
}

TEST(CrtCards, ProbesFindWhatEachProfileHas) {
  struct Case {
    const char* profile;
    bool colour, mono;
    uint16_t equipment_display;  // bits 4-5 of the equipment word
  };
  const Case cases[] = {
      {"cga", true, false, 0x20},     {"mda", false, true, 0x30}, {"hercules", false, true, 0x30},
      {"incolor", false, true, 0x30}, {"dual", true, true, 0x20}, {"pcjr", true, false, 0x20},
      {"tandy", true, false, 0x20},   {"att", true, false, 0x20}, {"toshiba", true, false, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile);
    EXPECT_EQ(CrtcAnswers(m, 0x3D4) && MemoryAnswers(m, 0xB8000), c.colour);
    EXPECT_EQ(CrtcAnswers(m, 0x3B4) && MemoryAnswers(m, 0xB0000), c.mono);
    EXPECT_EQ(m.memory().Read16(bda::At(bda::kEquipment)) & 0x30, c.equipment_display);
    // No EGA save pointer, and the EGA/VGA configuration calls change nothing.
    EXPECT_EQ(m.memory().Read32(bda::At(bda::kSavePointer)), 0u);
    for (uint16_t ax : {0x1A00, 0x1B00, 0x1200, 0x1130, 0x4F00}) {
      Regs r = Int10(m, ax, 0x0010, 0x1234, 0x5678);
      EXPECT_EQ(r.ax(), ax);
      EXPECT_EQ(r.bx(), 0x0010);
      EXPECT_EQ(r.cx(), 0x1234);
      EXPECT_EQ(r.dx(), 0x5678);
    }
  }
}

TEST(CrtCards, RegistersAndMemoryACardLacksReadAsNothing) {
  Machine cga = MakeMachine("cga");
  EXPECT_EQ(cga.ports().In8(0x3D4), 0xFF);  // the index register is write-only
  cga.ports().Out8(0x3D4, 0x00);
  cga.ports().Out8(0x3D5, 0x71);
  EXPECT_EQ(cga.ports().In8(0x3D5), 0x00);  // so are the timing registers
  cga.ports().Out8(0x3D4, 0x1F);
  cga.ports().Out8(0x3D5, 0x77);  // no register 1Fh: ignored
  EXPECT_EQ(cga.ports().In8(0x3D5), 0x00);
  EXPECT_EQ(cga.ports().In8(0x3D8), 0xFF);  // mode control is write-only
  EXPECT_EQ(cga.memory().Read8(0xB0000), 0xFF);
  cga.memory().Write8(0xBC001, 0x42);  // 16 KB, repeated through the window
  EXPECT_EQ(cga.memory().Read8(0xB8001), 0x42);

  Machine mda = MakeMachine("mda");
  EXPECT_EQ(mda.memory().Read8(0xB8000), 0xFF);
  mda.memory().Write8(0xB1002, 0x24);  // 4 KB, repeated up to B7FFFh
  EXPECT_EQ(mda.memory().Read8(0xB0002), 0x24);

  Machine herc = MakeMachine("hercules");
  EXPECT_EQ(herc.memory().Read8(0xB8000), 0xFF);  // page 1 not yet allowed
  herc.memory().Write8(0xB8000, 0x11);
  herc.ports().Out8(0x3BF, 0x03);
  EXPECT_TRUE(MemoryAnswers(herc, 0xB8000));
  herc.memory().Write8(0xB0000, 0x33);
  herc.memory().Write8(0xB8000, 0x5A);
  EXPECT_EQ(herc.memory().Read8(0xB0000), 0x33);  // a page of its own
  EXPECT_EQ(herc.memory().Read8(0xB8000), 0x5A);
}

// Status port bits 4-6 tell the monochrome cards apart; bit 7 follows the vertical sync on
// the Hercules cards and stays put on the MDA.
TEST(CrtCards, MonochromeStatusPorts) {
  struct Case {
    const char* profile;
    uint8_t id_bits;
    bool sync_toggles;
  };
  const Case cases[] = {{"mda", 0x70, false}, {"hercules", 0x00, true}, {"incolor", 0x50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile);
    uint8_t first = m.ports().In8(0x3BA);
    EXPECT_EQ(first & 0x70, c.id_bits);
    bool changed = false;
    for (int i = 0; i < 32000 && !changed; ++i)
      changed = ((m.ports().In8(0x3BA) ^ first) & 0x80) != 0;
    EXPECT_EQ(changed, c.sync_toggles);
  }
}

// A loop waiting for the retrace lets the clock skip there; the retrace lasts 16 lines and
// comes once a frame.
TEST(CrtCards, RetraceComesOncePerFrameAndPollingSkipsToIt) {
  struct Case {
    const char* profile;
    uint16_t port;
    uint8_t bit;
    double frame_hz;
  };
  const Case cases[] = {{"cga", 0x3DA, 0x08, 59.9},
                        {"pcjr", 0x3DA, 0x08, 59.9},
                        {"hercules", 0x3BA, 0x80, 50.0},
                        {"att", 0x3DA, 0x08, 59.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile);
    if (std::string(c.profile) == "hercules") Int10(m, 0x0007);
    auto wait_edge = [&](bool to) {
      int reads = 0;
      while (bool(m.ports().In8(c.port) & c.bit) != to) ++reads;
      return reads;
    };
    wait_edge(false);
    wait_edge(true);
    uint64_t start = m.clock().now();
    wait_edge(false);
    int reads = wait_edge(true);
    uint64_t frame = m.clock().now() - start;
    EXPECT_LT(reads, 2000);  // skipping, not counting every character clock
    EXPECT_NEAR(double(kPitHz) / double(frame), c.frame_hz, c.frame_hz * 0.1);
  }
}

// Plane selection as a program does it: register 18h protects every plane but p, register
// 19h compares plane p alone; written bytes come back from their plane only.
TEST(CrtCards, InColorPlanesThroughTheirRegisters) {
  Machine m = MakeMachine("incolor");
  PortBus& ports = m.ports();
  auto crtc = [&](uint8_t index, uint8_t value) {
    ports.Out8(0x3B4, index);
    ports.Out8(0x3B5, value);
  };
  for (int p = 0; p < 4; ++p) {
    crtc(0x18, uint8_t(~((1 << p) << 4)));
    crtc(0x19, uint8_t((1 << p) ^ 0x4F));
    m.memory().Write8(0xB0100, uint8_t(0x11 << p));
  }
  MonoCard& card = *m.video().mono_card();
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(card.PlaneByte(p, 0x100), uint8_t(0x11 << p));
    crtc(0x18, uint8_t(~((1 << p) << 4)));
    crtc(0x19, uint8_t((1 << p) ^ 0x4F));
    EXPECT_EQ(m.memory().Read8(0xB0100), uint8_t(0x11 << p));
  }
  // The palette: reading register 1Ch starts it over, then writes fill the entries in turn.
  ports.Out8(0x3B4, 0x1C);
  ports.In8(0x3B5);
  for (uint8_t i = 0; i < 16; ++i) ports.Out8(0x3B5, uint8_t(63 - i));
  ports.In8(0x3B5);
  ports.Out8(0x3B5, 0x01);
  EXPECT_EQ(card.palette()[0], 0x01);
  EXPECT_EQ(card.palette()[1], 62);
  EXPECT_EQ(card.palette()[15], 48);
}

TEST(CrtCards, PcjrShowsPagesOfSystemRamAndDosLeavesThemAlone) {
  Machine m = MakeMachine("pcjr");
  ColourCard& card = *m.video().colour_card();
  // Text at power-on: CRT and processor page 7, the last 16 KB of the first 128 KB.
  EXPECT_EQ(card.page_register() & 0x3F, 0x3F);
  m.memory().Write8(0xB8000, 'J');
  EXPECT_EQ(m.memory().Read8(0x1C000), 'J');
  std::vector<std::string> rows;
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows[0][0], 'J');
  // Mode 09h takes pages 6 and 7 as one 32 KB block; the BIOS keeps the register's copy.
  Int10(m, 0x0009);
  EXPECT_EQ(m.memory().Read8(bda::At(0x8A)), 0xF6);
  m.memory().Write8(0xB8000 + 0x7FFF, 0x5C);
  EXPECT_EQ(m.memory().Read8(0x1FFFF), 0x5C);
  // AH=05h AL=83h moves both pages.
  Regs r = Int10(m, 0x0583, 0x0201);
  EXPECT_EQ(card.page_register(), 0xC0 | (1 << 3) | 2);
  EXPECT_EQ(r.bx(), 0x0201);
  // DOS never hands out the display memory.
  std::vector<uint16_t> blocks;
  for (;;) {
    Regs a;
    a.set_ah(0x48);
    a.set_bx(0x100);
    ASSERT_TRUE(m.Int(0x21, a).ok());
    if (a.carry()) break;
    blocks.push_back(a.ax());
    EXPECT_TRUE(a.ax() + 0x100 <= 0x1800 || a.ax() >= 0x2000) << std::hex << a.ax();
  }
  EXPECT_GT(blocks.size(), 30u);
}

// Every BIOS mode of every card: the data area as the BIOS keeps it, and a pixel written
// with AH=0Ch lands where the card's layout puts it and reads back with AH=0Dh.
TEST(CrtCards, ModeSetsAndPixelsOfEveryCard) {
  struct Case {
    const char* profile;
    uint8_t mode;
    uint16_t columns, page_size, crtc;
    uint8_t mode_control;
    // Pixel (x, y) with colour c: the byte it lands in (offset from B800h or B000h) and its
    // value there.
    int x, y, colour;
    uint32_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"cga", 0x00, 40, 0x0800, 0x3D4, 0x2C, -1, 0, 0, 0, 0},
      {"cga", 0x03, 80, 0x1000, 0x3D4, 0x29, -1, 0, 0, 0, 0},
      {"cga", 0x04, 40, 0x4000, 0x3D4, 0x2A, 5, 3, 2, 0x2000 + 80 + 1, 0x20},
      {"cga", 0x06, 80, 0x4000, 0x3D4, 0x1E, 9, 2, 1, 80 + 1, 0x40},
      {"mda", 0x07, 80, 0x1000, 0x3B4, 0x29, -1, 0, 0, 0, 0},
      {"dual", 0x07, 80, 0x1000, 0x3B4, 0x29, -1, 0, 0, 0, 0},
      {"pcjr", 0x08, 20, 0x4000, 0x3D4, 0x0A, 3, 1, 9, 0x2000 + 1, 0x09},
      {"pcjr", 0x09, 40, 0x8000, 0x3D4, 0x0B, 4, 6, 12, 0x4000 + 160 + 2, 0xC0},
      {"pcjr", 0x0A, 80, 0x8000, 0x3D4, 0x0B, 10, 5, 2, 0x2000 + 160 + 2 + 1, 0x20},
      {"tandy", 0x09, 40, 0x8000, 0x3D4, 0x0B, 1, 0, 7, 0, 0x07},
      {"att", 0x40, 80, 0x8000, 0x3D4, 0x1E, 17, 7, 1, 0x6000 + 80 + 2, 0x40},
      {"toshiba", 0x74, 80, 0x8000, 0x3D4, 0x1E, 0, 400 - 1, 1, 0x6000 + 99 * 80, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    Machine m = MakeMachine(c.profile);
    if (c.crtc == 0x3B4)  // the monochrome display made the active one, as programs do
      m.memory().Write16(bda::At(bda::kEquipment),
                         uint16_t(m.memory().Read16(bda::At(bda::kEquipment)) | 0x30));
    Int10(m, c.mode);
    EXPECT_EQ(m.memory().Read8(bda::At(bda::kVideoMode)), c.mode);
    EXPECT_EQ(m.memory().Read16(bda::At(bda::kVideoColumns)), c.columns);
    EXPECT_EQ(m.memory().Read16(bda::At(bda::kVideoPageSize)), c.page_size);
    EXPECT_EQ(m.memory().Read16(bda::At(bda::kCrtcPort)), c.crtc);
    EXPECT_EQ(m.memory().Read8(bda::At(bda::kModeControl)), c.mode_control);
    Regs r = Int10(m, 0x0F00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
    if (c.x < 0) {
      // Text: the teletype writes where the text screen shows it.
      Int10(m, 0x0E4B);
      std::vector<std::string> rows;
      ASSERT_TRUE(m.video().TextScreen(rows));
      EXPECT_EQ(rows.size(), 25u);
      EXPECT_EQ(rows[0].substr(0, 1), "K");
      continue;
    }
    uint32_t base = c.crtc == 0x3B4 ? 0xB0000 : 0xB8000;
    Int10(m, uint16_t(0x0C00 | c.colour), 0, uint16_t(c.x), uint16_t(c.y));
    EXPECT_EQ(m.memory().Read8(base + c.offset), c.value);
    EXPECT_EQ(Int10(m, 0x0D00, 0, uint16_t(c.x), uint16_t(c.y)).al(), c.colour);
    std::vector<std::string> rows;
    EXPECT_FALSE(m.video().TextScreen(rows));
  }
}

// The frame of each mode: its size and the shape of its pixels on a 4:3 display.
TEST(CrtCards, FramesHaveTheModesSizeAndAspect) {
  struct Case {
    const char* profile;
    int mode;  // -1: the Hercules graphics a program sets itself
    int width, height;
    double aspect;
  };
  const Case cases[] = {
      {"cga", 0x01, 320, 200, 1.2},       {"cga", 0x04, 320, 200, 1.2},
      {"cga", 0x06, 640, 200, 2.4},       {"mda", 0x07, 720, 350, 1.5429},
      {"hercules", -1, 720, 348, 1.5517}, {"pcjr", 0x08, 160, 200, 0.6},
      {"pcjr", 0x09, 320, 200, 1.2},      {"tandy", 0x0A, 640, 200, 2.4},
      {"att", 0x40, 640, 400, 1.2},       {"toshiba", 0x74, 640, 400, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    Machine m = MakeMachine(c.profile);
    if (c.mode >= 0) {
      Int10(m, uint16_t(c.mode));
    } else {
      static constexpr uint8_t kRegs[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                            0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
      m.ports().Out8(0x3BF, 0x01);
      m.ports().Out8(0x3B8, 0x02);
      for (uint8_t i = 0; i < 12; ++i) {
        m.ports().Out8(0x3B4, i);
        m.ports().Out8(0x3B5, kRegs[i]);
      }
      m.ports().Out8(0x3B8, 0x0A);
    }
    Frame frame;
    m.video().RenderFrame(frame);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_NEAR(frame.pixel_aspect, c.aspect, 0.001);
  }
}

// Values no BIOS would program give a small or clamped picture, and timing that still moves.
TEST(CrtCards, ImpossibleCrtcValuesGiveAClampedPicture) {
  const std::vector<std::vector<uint8_t>> sets = {
      std::vector<uint8_t>(16, 0x00),
      std::vector<uint8_t>(16, 0xFF),
      {0x00, 0xFF, 0x00, 0x00, 0x7F, 0x1F, 0x7F, 0x00, 0x00, 0x1F, 0, 0, 0x3F, 0xFF, 0, 0},
      {0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0},
  };
  for (const char* profile : {"cga", "pcjr", "hercules", "incolor", "att"}) {
    for (bool graphics : {false, true}) {
      for (const auto& set : sets) {
        SCOPED_TRACE(profile);
        Machine m = MakeMachine(profile);
        bool mono = std::string(profile) == "hercules" || std::string(profile) == "incolor";
        uint16_t base = mono ? 0x3B0 : 0x3D0;
        if (graphics) {
          if (mono) {
            m.ports().Out8(0x3BF, 0x03);
            m.ports().Out8(0x3B8, 0x8A);
          } else {
            Int10(m, std::string(profile) == "pcjr" ? 0x0009 : 0x0006);
          }
        }
        for (uint8_t i = 0; i < 16; ++i) {
          m.ports().Out8(uint16_t(base + 4), i);
          m.ports().Out8(uint16_t(base + 5), set[i]);
        }
        Frame frame;
        m.video().RenderFrame(frame);
        EXPECT_GE(frame.width, 1);
        EXPECT_LE(frame.width, 2048);
        EXPECT_GE(frame.height, 1);
        EXPECT_LE(frame.height, 1024);
        EXPECT_EQ(frame.rgba.size(), size_t(frame.width) * size_t(frame.height));
        uint64_t before = m.clock().now();
        for (int i = 0; i < 100; ++i) m.ports().In8(uint16_t(base + 0x0A));
        EXPECT_GE(m.clock().now(), before);
      }
    }
  }
}

// With a colour and a monochrome card the picture is the active display's.
TEST(CrtCards, DualShowsTheActiveDisplay) {
  Machine m = MakeMachine("dual");
  m.memory().Write8(0xB8000, 'C');
  m.memory().Write8(0xB0000, 'M');
  std::vector<std::string> rows;
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows[0][0], 'C');
  uint64_t serial = m.video().change_serial();
  m.memory().Write16(bda::At(bda::kEquipment),
                     uint16_t(m.memory().Read16(bda::At(bda::kEquipment)) | 0x30));
  ASSERT_TRUE(m.video().TextScreen(rows));
  EXPECT_EQ(rows[0][0], 'M');
  EXPECT_NE(m.video().change_serial(), serial);
  Frame frame;
  m.video().RenderFrame(frame);
  EXPECT_EQ(frame.width, 720);
}

// The text cursor blinks: on for 8 frames, off for 8; graphics modes never blink.
TEST(CrtCards, TextCursorBlinksAndGraphicsDoNot) {
  for (const char* profile : {"cga", "mda", "pcjr"}) {
    SCOPED_TRACE(profile);
    Machine m = MakeMachine(profile);
    bool mono = std::string(profile) == "mda";
    Frame frame;
    auto cursor_lit = [&]() {
      m.Poll();
      m.video().RenderFrame(frame);
      // The cursor's lines in the top-left cell (the screen is blank otherwise).
      int line = mono ? 12 : 7;
      return frame.rgba[size_t(line) * size_t(frame.width) + 1] != PackRgba(0, 0, 0);
    };
    EXPECT_TRUE(cursor_lit());
    uint64_t next = m.video().NextBlinkTicks();
    ASSERT_NE(next, kNever);
    m.clock().AdvanceTo(next);
    EXPECT_FALSE(cursor_lit());
    m.clock().AdvanceTo(m.video().NextBlinkTicks());
    EXPECT_TRUE(cursor_lit());
    if (!mono) {
      Int10(m, 0x0004);
      EXPECT_EQ(m.video().NextBlinkTicks(), kNever);
    }
  }
}

}  // namespace
}  // namespace pc::video
