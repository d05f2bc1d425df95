// The EGA family and the MCGA as a program probes them: which registers read back, the
// configuration switches, the BIOS data area and the functions each BIOS has, the dynamic save
// area, the 64 KB EGA's plane pairs, and pictures from impossible CRTC values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

namespace bda = pc::bios::bda;

// Builds whole machines from named profiles and checks what guest software would see through the
// ports, display memory, the BIOS data area and int 10h. The helpers carry out single BIOS calls
// or index/data port accesses; the tests compare the results with tables of expected values or
// with the planes inside the Vga object. Register state persists within a Machine, so table-driven
// tests build a new one per profile, and often per case, to keep one probe from affecting the
// next.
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

// Selects a register and reads its data port without writing any data, for registers whose
// untouched value is wanted. The data port is the index port plus one, and the index stays
// selected afterwards.
uint8_t Indexed(PortBus& p, uint16_t port, uint8_t index) {
  p.Out8(port, index);
  return p.In8(uint16_t(port + 1));
}

// A register written with a test value and read back, as detection probes do.
uint8_t WriteRead(PortBus& p, uint16_t port, uint8_t index, uint8_t value) {
  // The index is selected again before the read, so the result does not rely on the index
  // surviving the data write.
  p.Out8(port, index);
  p.Out8(uint16_t(port + 1), value);
  p.Out8(port, index);
  return p.In8(uint16_t(port + 1));
}

TEST(EgaPorts, WriteOnlyRegistersReadFFhWhereTheVgaReadsThemBack) {
  struct Case {
    const char* what;
    std::function<uint8_t(PortBus&)> probe;
    // The byte the probe must return on each profile; FFh in the ega or mcga column mostly marks a
    // register that cannot be read back there.
    uint8_t vga, ega, mcga;
  };
  // The comma expressions run left to right and yield the last read. The attribute probe needs
  // that order: reading 3DAh resets the flip-flop, so 31h is taken as an index (11h with the
  // palette source bit) before 3C1h is read.
  const Case cases[] = {
      {"sequencer map mask", [](PortBus& p) { return WriteRead(p, 0x3C4, 0x02, 0x05); }, 0x05, 0xFF,
       0xFF},
      {"graphics bit mask", [](PortBus& p) { return WriteRead(p, 0x3CE, 0x08, 0x5A); }, 0x5A, 0xFF,
       0xFF},
      {"sequencer index", [](PortBus& p) { return (p.Out8(0x3C4, 0x03), p.In8(0x3C4)); }, 0x03,
       0xFF, 0xFF},
      {"CRTC cursor location low", [](PortBus& p) { return WriteRead(p, 0x3D4, 0x0F, 0x5A); }, 0x5A,
       0x5A, 0x5A},
      {"CRTC start address high", [](PortBus& p) { return WriteRead(p, 0x3D4, 0x0C, 0x12); }, 0x12,
       0x12, 0x12},
      {"CRTC offset", [](PortBus& p) { return WriteRead(p, 0x3D4, 0x13, 0x28); }, 0x28, 0xFF, 0xFF},
      {"CRTC light pen high", [](PortBus& p) { return Indexed(p, 0x3D4, 0x10); }, 0, 0x00, 0x00},
      {"attribute data read",
       [](PortBus& p) { return (p.In8(0x3DA), p.Out8(0x3C0, 0x31), p.In8(0x3C1)); }, 0x00, 0xFF,
       0xFF},
      {"miscellaneous output read", [](PortBus& p) { return p.In8(0x3CC); }, 0x67, 0xFF, 0xFF},
      {"DAC write index", [](PortBus& p) { return (p.Out8(0x3C8, 0x21), p.In8(0x3C8)); }, 0x21,
       0xFF, 0x21},
      {"PEL mask", [](PortBus& p) { return p.In8(0x3C6); }, 0xFF, 0xFF, 0xFF},
      {"VGA enable", [](PortBus& p) { return p.In8(0x3C3); }, 0x01, 0xFF, 0xFF},
  };
  for (const char* profile : {"vga", "ega", "mcga"}) {
    for (const Case& c : cases) {
      // The probes leave changed indexes and CRTC values behind, so each one starts on a new
      // machine.
      Machine m{MachineOptions{*FindProfile(profile)}};
      uint8_t want = std::string(profile) == "vga"   ? c.vga
                     : std::string(profile) == "ega" ? c.ega
                                                     : c.mcga;
      if (std::string(c.what) == "CRTC light pen high" && std::string(profile) == "vga")
        continue;  // the VGA reads its vertical retrace start there
      EXPECT_EQ(c.probe(m.ports()), want) << profile << ": " << c.what;
    }
  }
}

TEST(EgaPorts, SwitchesReadThroughInputStatus0MatchTheDataArea) {
  for (const char* profile : {"ega", "ega64k", "egacolor", "egamono"}) {
    Machine m{MachineOptions{*FindProfile(profile)}};
    PortBus& p = m.ports();
    uint8_t nibble = 0;
    // The clock select bits of the miscellaneous output pick the switch bit 4 reads.
    for (int sw = 0; sw < 4; ++sw) {
      // The switch number goes into bits 2-3 and the other bits stay at 23h; switch 2, for
      // example, writes 2Bh.
      p.Out8(0x3C2, uint8_t(0x23 | (sw << 2)));
      // Bit 4 of the status read becomes bit sw of the nibble. Switches of 9h (1001b) therefore
      // answer with the bit set for sw 0 and sw 3 only.
      if (p.In8(0x3C2) & 0x10) nibble |= uint8_t(1 << sw);
    }
    EXPECT_EQ(nibble, m.memory().Read8(bda::At(bda::kVideoSwitches)) & 0x0F) << profile;
  }
}

TEST(EgaBios, DataAreaAndConfigurationPerProfile) {
  struct Case {
    const char* profile;
    // Bits 5-6 of control hold the same memory code that BL returns: 60h >> 5 is 3, and 00h gives
    // 0 for the 64 KB card. Bit 1, set in egamono's 62h, goes with BH = 1.
    uint8_t control, switches;  // 0040:0087, 0040:0088 low nibble
    uint8_t bh, bl;             // AH=12h BL=10h: mono, memory
    // Bits 4-5 of the equipment word: 20h is an 80-column colour display, 30h a monochrome one.
    // The monochrome profile also moves the CRTC to 3B4h and starts in mode 07h.
    uint16_t equipment_display, crtc;
    uint8_t mode;
  };
  const Case cases[] = {
      {"ega", 0x60, 0x9, 0, 3, 0x20, 0x3D4, 0x03},
      {"ega64k", 0x00, 0x9, 0, 0, 0x20, 0x3D4, 0x03},
      {"egacolor", 0x60, 0x7, 0, 3, 0x20, 0x3D4, 0x03},
      {"egamono", 0x62, 0xB, 1, 3, 0x30, 0x3B4, 0x07},
  };
  for (const Case& c : cases) {
    Machine m{MachineOptions{*FindProfile(c.profile)}};
    Memory& mem = m.memory();
    EXPECT_EQ(mem.Read8(bda::At(bda::kVideoControl)), c.control) << c.profile;
    EXPECT_EQ(mem.Read8(bda::At(bda::kVideoSwitches)) & 0x0F, c.switches) << c.profile;
    EXPECT_EQ(mem.Read8(bda::At(bda::kVgaFlags)), 0) << c.profile;
    EXPECT_EQ(mem.Read16(bda::At(bda::kEquipment)) & 0x30, c.equipment_display) << c.profile;
    EXPECT_EQ(mem.Read16(bda::At(bda::kCrtcPort)), c.crtc) << c.profile;
    EXPECT_EQ(mem.Read8(bda::At(bda::kVideoMode)), c.mode) << c.profile;
    EXPECT_NE(mem.Read32(bda::At(bda::kSavePointer)), 0u) << c.profile;
    // Programs look for the letters "IBM" at C000:001E to recognise an EGA or VGA BIOS; the first
    // two are checked here.
    EXPECT_EQ(mem.Read8(0xC001E), 'I');
    EXPECT_EQ(mem.Read8(0xC001F), 'B');
    // BL carries the subfunction 10h in and the memory code out, so a value of 0 or 3 also shows
    // that the call was answered.
    Regs info = Int10(m, 0x1200, 0x0010);
    EXPECT_EQ(info.bh(), c.bh) << c.profile;
    EXPECT_EQ(info.bl(), c.bl) << c.profile;
    EXPECT_EQ(info.cl(), c.switches) << c.profile;
    // No display combination or state information on the EGA: registers come back unchanged.
    Regs dcc = Int10(m, 0x1A00, 0x1234);
    // A BIOS that has this function returns 1Ah in AL, so an AL still at 00h is how a program
    // learns that it is missing.
    EXPECT_EQ(dcc.ax(), 0x1A00);
    EXPECT_EQ(dcc.bx(), 0x1234);
    Regs state = Int10(m, 0x1B00, 0x0000, 0, 0, 0x3000, 0);
    EXPECT_EQ(state.ax(), 0x1B00);
    // Nor the VGA's palette reads or DAC.
    EXPECT_EQ(Int10(m, 0x1007, 0x0001).bx(), 0x0001);
  }
}

TEST(EgaBios, ModesEachDisplayAllows) {
  struct Case {
    const char* profile;
    std::vector<uint8_t> allowed, refused;
  };
  const Case cases[] = {
      {"ega", {0x00, 0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10}, {0x07, 0x0F, 0x11, 0x12, 0x13}},
      {"egacolor", {0x01, 0x03, 0x05, 0x0D, 0x0E}, {0x07, 0x0F, 0x10, 0x13}},
      {"egamono", {0x07, 0x0F}, {0x03, 0x04, 0x0D, 0x10, 0x13}},
      {"mcga", {0x00, 0x03, 0x04, 0x06, 0x11, 0x13}, {0x07, 0x0D, 0x0E, 0x0F, 0x10, 0x12}},
  };
  for (const Case& c : cases) {
    for (uint8_t mode : c.allowed) {
      Machine m{MachineOptions{*FindProfile(c.profile)}};
      // With AH = 0 the low byte of AX is the mode to set, so the mode number can be passed as AX
      // directly.
      Int10(m, mode);
      EXPECT_EQ(m.memory().Read8(bda::At(bda::kVideoMode)), mode) << c.profile << " " << int(mode);
    }
    for (uint8_t mode : c.refused) {
      Machine m{MachineOptions{*FindProfile(c.profile)}};
      // A refused mode must leave the current one in the data area. For the EGA profiles the
      // refused lists leave out the starting mode (03h, or 07h on egamono), so an accepted request
      // would show as a change.
      uint8_t before = m.memory().Read8(bda::At(bda::kVideoMode));
      Int10(m, mode);
      EXPECT_EQ(m.memory().Read8(bda::At(bda::kVideoMode)), before)
          << c.profile << " " << int(mode);
    }
  }
}

TEST(EgaBios, DynamicSaveAreaFollowsThePaletteRegisters) {
  Machine m{MachineOptions{*FindProfile("ega")}};
  Memory& mem = m.memory();
  // A copy of the save pointer table in RAM whose second pointer names a save area.
  FarPtr rom_table = mem.ReadFarPtr(bda::At(bda::kSavePointer));
  // Both addresses lie below 64 KB, so they can be stored as offsets in segment 0000h.
  constexpr uint32_t kTable = 0x5000, kArea = 0x5100;
  // The table is seven far pointers of four bytes each. Copying all 28 bytes keeps the other
  // pointers valid while the second one, at offset 4, is replaced.
  for (uint32_t i = 0; i < 28; ++i) mem.Write8(kTable + i, mem.Read8(rom_table.Linear() + i));
  mem.WriteFarPtr(kTable + 4, FarPtr{0x0000, uint16_t(kArea)});
  mem.WriteFarPtr(bda::At(bda::kSavePointer), FarPtr{0x0000, uint16_t(kTable)});
  // The mode set comes after the data area points at the new table, because it is this call that
  // must fill the save area with the mode's palette.
  Int10(m, 0x0010);
  EXPECT_EQ(mem.Read8(kArea + 6), 0x14);  // mode 10h's brown
  EXPECT_EQ(mem.Read8(kArea + 15), 0x3F);
  // BL is the palette register and BH its value, so 2A05h puts 2Ah in register 5, which is
  // mirrored at offset 5 of the area.
  Int10(m, 0x1000, 0x2A05);
  EXPECT_EQ(mem.Read8(kArea + 5), 0x2A);
  Int10(m, 0x1001, 0x0900);
  EXPECT_EQ(mem.Read8(kArea + 16), 0x09);  // the overscan register
}

TEST(EgaMemory, SixtyFourKbPairsPlanesWithBit14InTheOffset) {
  Machine m{MachineOptions{*FindProfile("ega64k")}};
  Int10(m, 0x0010);
  Vga& vga = m.video().vga();
  ASSERT_EQ(vga.plane_size(), 0x4000u);
  PortBus& p = m.ports();
  p.Out8(0x3C4, 0x02);
  p.Out8(0x3C5, 0x03);  // planes 0 and 1
  // Address bit 0 picks the plane of the pair, and bit 14 takes its place in the plane offset. So
  // 0011h goes to plane 1 at 10h, 4010h to plane 0 at 11h, and 4011h to plane 1 at 11h.
  m.memory().Write8(0xA0000 + 0x0010, 0x11);
  m.memory().Write8(0xA0000 + 0x0011, 0x22);
  m.memory().Write8(0xA0000 + 0x4010, 0x33);
  m.memory().Write8(0xA0000 + 0x4011, 0x44);
  EXPECT_EQ(vga.PlaneByte(0, 0x10), 0x11);
  EXPECT_EQ(vga.PlaneByte(1, 0x10), 0x22);
  EXPECT_EQ(vga.PlaneByte(0, 0x11), 0x33);
  EXPECT_EQ(vga.PlaneByte(1, 0x11), 0x44);
  // Read map 0 reads the even plane of the pair at even and odd addresses alike.
  EXPECT_EQ(m.memory().Read8(0xA4011), 0x44);
  // The map mask enabled planes 0 and 1 only, so the other pair must still hold zero.
  EXPECT_EQ(vga.PlaneByte(2, 0x10), 0x00);
}

TEST(EgaMemory, TextPagesAboveSixteenKbShowWhatTheProcessorWrote) {
  // With 64 KB the CRT controller's bit 13 and the processor's bit 14 both land in address
  // bit 0, so every page of the 32 KB text window reads back on the screen.
  for (const char* profile : {"ega", "ega64k"}) {
    Machine m{MachineOptions{*FindProfile(profile)}};
    for (uint8_t page : {uint8_t(1), uint8_t(5), uint8_t(7)}) {
      // A page of 80x25 text takes 1000h bytes, so page 5 starts at BD000h, past the first 16 KB
      // of the window. Only character bytes are written below; the attributes keep their values.
      uint32_t at = 0xB8000 + page * 0x1000u;
      m.memory().Write8(at, uint8_t('A' + page));
      m.memory().Write8(at + 2 * 81, uint8_t('a' + page));  // row 1, column 1
      Int10(m, uint16_t(0x0500 | page));
      std::vector<std::string> rows;
      ASSERT_TRUE(m.video().TextScreen(rows));
      EXPECT_EQ(rows[0][0], char('A' + page)) << profile << " page " << int(page);
      EXPECT_EQ(rows[1][1], char('a' + page)) << profile << " page " << int(page);
    }
  }
}

TEST(McgaMemory, RunsOfBytesLandAsSingleWritesDo) {
  Machine m{MachineOptions{*FindProfile("mcga")}};
  Int10(m, 0x0013);
  std::vector<uint8_t> run(1000);
  // The product wraps at 256, and because 7 is odd the pattern repeats only every 256 bytes, so a
  // byte that lands at a nearby wrong address shows up. The last one, 999 * 7, is stored as 51h.
  for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i * 7);
  m.memory().WriteBlock(0xA0000 + 300, run);
  std::vector<uint8_t> back(run.size());
  m.memory().ReadBlock(0xA0000 + 300, back);
  EXPECT_EQ(back, run);
  // Video memory is indexed directly by the offset from A0000h here, with no spreading over
  // planes.
  EXPECT_EQ(m.video().vga().vram()[300 + 999], run[999]);
  // The B800h window is the upper half of the same memory.
  m.memory().Write8(0xB8000 + 5, 0x42);
  EXPECT_EQ(m.memory().Read8(0xA8000 + 5), 0x42);
  EXPECT_EQ(m.memory().Read8(0xB0000), 0xFF);  // nothing at B000h
}

TEST(McgaBios, DisplayCodeStaticTableAndNoAdapterRom) {
  Machine m{MachineOptions{*FindProfile("mcga")}};
  Memory& mem = m.memory();
  EXPECT_EQ(mem.Read8(0xFFFFE), 0xFA);
  EXPECT_NE(mem.Read8(0xC001E), 'I');
  // AA55h is the signature word that starts an adapter ROM.
  EXPECT_NE(mem.Read16(0xC0000), 0xAA55);
  Regs dcc = Int10(m, 0x1A00);
  EXPECT_EQ(dcc.al(), 0x1A);
  EXPECT_EQ(dcc.bl(), 0x0C);
  EXPECT_EQ(dcc.bh(), 0x00);
  Regs state = Int10(m, 0x1B00, 0, 0, 0, 0x3000, 0);
  ASSERT_EQ(state.al(), 0x1B);
  // The state buffer was requested at 3000:0000, and its first four bytes are a far pointer to the
  // static table.
  FarPtr table = mem.ReadFarPtr(0x30000);
  uint32_t t = table.Linear();
  // Bit n of table byte k stands for mode 8k + n, so mode 0Eh is bit 6 of byte 1 and mode 13h is
  // bit 3 of byte 2.
  EXPECT_EQ(mem.Read8(t + 0), 0x7F);         // modes 00h-06h
  EXPECT_EQ(mem.Read8(t + 1) & 0x40, 0);     // no mode 0Eh
  EXPECT_EQ(mem.Read8(t + 2) & 0x01, 0);     // no mode 10h
  EXPECT_EQ(mem.Read8(t + 2) & 0x0A, 0x0A);  // modes 11h and 13h
  // The DAC functions are there; the palette register ones are not.
  Int10(m, 0x1010, 0x0021, 0x0203, 0x0100);
  Regs read = Int10(m, 0x1015, 0x0021);
  // The components went in as DH red, CH green and CL blue (0100h and 0203h) and must come back in
  // the same registers.
  EXPECT_EQ(read.dh(), 0x01);
  EXPECT_EQ(read.ch(), 0x02);
  EXPECT_EQ(read.cl(), 0x03);
  EXPECT_EQ(Int10(m, 0x1007, 0x0001).bx(), 0x0001);
}

TEST(VgaBios, StillAnswersAsAVga) {
  for (const char* profile : {"vga", "svga"}) {
    Machine m{MachineOptions{*FindProfile(profile)}};
    Regs dcc = Int10(m, 0x1A00);
    EXPECT_EQ(dcc.al(), 0x1A) << profile;
    EXPECT_EQ(dcc.bl(), 0x08) << profile;
    Regs state = Int10(m, 0x1B00, 0, 0, 0, 0x3000, 0);
    ASSERT_EQ(state.al(), 0x1B) << profile;
    uint32_t t = m.memory().ReadFarPtr(0x30000).Linear();
    EXPECT_EQ(m.memory().Read8(t + 1) & 0x40, 0x40) << profile;
    // Bits 0 and 3 of byte 2 are modes 10h and 13h, which the VGA offers together.
    EXPECT_EQ(m.memory().Read8(t + 2) & 0x09, 0x09) << profile;
    EXPECT_EQ(m.memory().Read8(0xC001E), 'I');
    EXPECT_EQ(m.memory().Read8(0xFFFFE), 0xFC);
  }
}

TEST(EgaRender, ImpossibleCrtcValuesGiveAClampedPicture) {
  for (const char* profile : {"ega", "ega64k", "egacolor", "egamono", "mcga"}) {
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
      Machine m{MachineOptions{*FindProfile(profile)}};
      PortBus& p = m.ports();
      // The port comes from the data area because the monochrome profile has its CRTC at 3B4h
      // instead of 3D4h.
      uint16_t crtc = m.memory().Read16(bda::At(bda::kCrtcPort));
      for (uint8_t i = 0; i < 0x20; ++i) {
        p.Out8(crtc, i);
        p.Out8(uint16_t(crtc + 1), fill);
      }
      // The clocking mode and graphics mode registers also affect how the picture is formed, so
      // they get the same fill value as the CRTC.
      p.Out8(0x3C4, 0x01);
      p.Out8(0x3C5, fill);
      p.Out8(0x3CE, 0x05);
      p.Out8(0x3CF, fill);
      Frame frame;
      m.video().RenderFrame(frame);
      EXPECT_GE(frame.width, 1) << profile;
      EXPECT_LE(frame.width, 2048) << profile;
      EXPECT_GE(frame.height, 1) << profile;
      EXPECT_LE(frame.height, 2048) << profile;
      EXPECT_EQ(frame.rgba.size(), size_t(frame.width) * size_t(frame.height));
    }
  }
}

}  // namespace
}  // namespace pc::video
