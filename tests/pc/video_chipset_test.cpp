// The super-VGA chipset cards as a DOS program meets them: each answers its own
// identification probe and none of the probes tried before it, with the memory fitted; sets
// its extended modes through its own BIOS numbers; and maps the 64 KB window onto display
// memory with its bank registers and granularity.
#include <gtest/gtest.h>

#include <string>

#include "chipset_probes.h"
#include "pc/bios/bios_data_area.h"
#include "pc/machine.h"
#include "pc/video/vga.h"
#include "pc/video/video_system.h"

namespace pc::video {
namespace {

using pc::testing::CallInt10;
using pc::testing::DetectChipset;
using pc::testing::GranularityKb;
using pc::testing::ReadIndexed;
using pc::testing::SelectBank;

Machine MakeMachine(const std::string& name, uint32_t vram_kb = 0) {
  Profile p = *FindProfile(name);
  std::string error;
  if (vram_kb) {
    EXPECT_TRUE(ChooseVideoMemory(p, vram_kb, error)) << error;
  }
  return Machine{MachineOptions{p}};
}

TEST(Chipsets, EachCardAnswersItsOwnProbeAndNoneTriedBeforeIt) {
  struct Case {
    const char* profile;
    uint32_t vram_kb;  // 0: as shipped
    uint32_t memory_kb;
  };
  const Case cases[] = {
      {"vga", 0, 256},           {"svga", 0, 256},         {"ati", 0, 1024},
      {"ati", 512, 512},         {"ati", 256, 256},        {"everex", 0, 256},
      {"everex", 512, 512},      {"compaq", 0, 512},       {"ncr", 0, 512},
      {"trident", 0, 512},       {"trident8900", 0, 1024}, {"trident8900", 768, 768},
      {"trident8900", 256, 256}, {"video7", 0, 1024},      {"video7", 512, 512},
      {"genoa", 0, 512},         {"cirrusold", 0, 256},    {"paradise", 0, 512},
      {"paradise", 1024, 1024},  {"paradise", 256, 256},   {"chips", 0, 512},
      {"chips", 256, 256},       {"et3000", 0, 512},       {"et3000", 256, 256},
      {"et4000", 0, 1024},       {"et4000", 512, 512},     {"aheada", 0, 512},
      {"aheadb", 0, 512},        {"cirrus", 0, 1024},      {"cirrus", 2048, 2048},
      {"cirrus", 512, 512},      {"oak", 0, 1024},         {"oak", 512, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.vram_kb));
    Machine m = MakeMachine(c.profile, c.vram_kb);
    testing::Detected d = DetectChipset(m);
    std::string expected =
        c.profile == std::string("vga") || c.profile == std::string("svga") ? "none" : c.profile;
    EXPECT_EQ(d.chipset, expected) << d.trail;
    EXPECT_EQ(d.trail, expected == "none" ? "" : expected);
    EXPECT_EQ(d.memory_kb, c.memory_kb);
  }
}

// The bank tests run at B800h, on the text screen: the banks must bring its bytes back.
TEST(Chipsets, BankTestsLeaveTheTextScreenAsItWas) {
  for (const char* name : {"paradise", "cirrus"}) {
    SCOPED_TRACE(name);
    Machine m = MakeMachine(name);
    Memory& mem = m.memory();
    for (uint32_t i = 0; i < 8; ++i) mem.Write8(0xB8000 + i, uint8_t(0x41 + i));
    DetectChipset(m);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(mem.Read8(0xB8000 + i), 0x41 + i) << i;
  }
}

// One 256-colour mode of each card through its own BIOS call.
struct ModeCase {
  const char* profile;
  uint16_t ax, bx;  // the call that sets it
  uint8_t number;   // what the BIOS keeps at 0040:0049
  int width, height;
  uint8_t crtc_offset;
};
const ModeCase kModes[] = {
    {"ati", 0x0063, 0, 0x63, 800, 600, 0x64},
    {"everex", 0x0070, 0x14, 0x14, 640, 400, 0x50},
    {"compaq", 0x002E, 0, 0x2E, 640, 480, 0x80},
    {"ncr", 0x005C, 0, 0x5C, 800, 600, 0x64},
    {"trident", 0x005D, 0, 0x5D, 640, 480, 0x50},
    {"trident8900", 0x0062, 0, 0x62, 1024, 768, 0x80},
    {"video7", 0x6F05, 0x6A, 0x6A, 1024, 768, 0x80},
    {"genoa", 0x005E, 0, 0x5E, 800, 600, 0x64},
    {"paradise", 0x005F, 0, 0x5F, 640, 480, 0x50},
    {"chips", 0x007B, 0, 0x7B, 800, 600, 0x64},
    {"et3000", 0x0030, 0, 0x30, 800, 600, 0x64},
    {"et4000", 0x0038, 0, 0x38, 1024, 768, 0x80},
    {"aheada", 0x0061, 0, 0x61, 640, 480, 0x50},
    {"aheadb", 0x0062, 0, 0x62, 800, 600, 0x64},
    {"cirrus", 0x005C, 0, 0x5C, 800, 600, 0x64},
    {"oak", 0x0059, 0, 0x59, 1024, 768, 0x80},
};

TEST(Chipsets, ExtendedModesSetThroughTheirOwnBiosNumbers) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile);
    CallInt10(m, c.ax, c.bx);
    EXPECT_EQ(m.memory().Read8(bios::bda::At(bios::bda::kVideoMode)), c.number);
    EXPECT_EQ(ReadIndexed(m, 0x3D4, 0x13), c.crtc_offset);
    Frame f;
    m.video().RenderFrame(f);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
  }
}

TEST(Chipsets, BiosRefusesModesTheMemoryCannotHold) {
  struct Case {
    const char* profile;
    uint32_t vram_kb;
    uint16_t ax, bx;
  };
  const Case cases[] = {
      {"trident8900", 512, 0x0062, 0},  // 1024x768x256 needs 768 KB
      {"video7", 256, 0x6F05, 0x67},    // 640x480x256 needs 300 KB
      {"oak", 512, 0x0058, 0},          // 1280x1024x16 needs 640 KB
      {"trident", 0, 0x005E, 0},        // the 8800 has no 800x600x256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile, c.vram_kb);
    CallInt10(m, c.ax, c.bx);
    EXPECT_EQ(m.memory().Read8(bios::bda::At(bios::bda::kVideoMode)), 0x03);
  }
}

TEST(Chipsets, BanksMapTheWindowOntoDisplayMemoryInTheCardsGranularity) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.profile);
    Machine m = MakeMachine(c.profile);
    CallInt10(m, c.ax, c.bx);
    std::span<uint8_t> vram = m.video().vga().vram();
    uint32_t unit = GranularityKb(c.profile) * 1024;
    uint32_t banks = uint32_t(c.width) * uint32_t(c.height) / unit;
    for (uint32_t bank : {1u, 3u, banks - 1}) {
      ASSERT_TRUE(SelectBank(m, c.profile, bank));
      uint8_t v = uint8_t(0x10 + bank);
      m.memory().Write8(0xA0000 + 0x123, v);
      EXPECT_EQ(vram[bank * unit + 0x123], v) << bank;
      vram[bank * unit + 0x456] = uint8_t(v + 1);
      EXPECT_EQ(m.memory().Read8(0xA0000 + 0x456), uint8_t(v + 1)) << bank;
    }
  }
}

}  // namespace
}  // namespace pc::video
