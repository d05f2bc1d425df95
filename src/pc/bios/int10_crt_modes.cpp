// The mode tables of the 6845-based cards.
#include "pc/bios/int10_crt_modes.h"

namespace pc::bios {
namespace {

using K = ModeKind;
using Regs16 = std::array<uint8_t, 16>;

// CRT controller values: 40 and 80 columns of 8-line text, 200-line graphics, 160-byte lines
// in four banks (PCjr and Tandy 32 KB modes), 400 lines in four banks, monochrome text.
constexpr Regs16 kText40 = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                            0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr Regs16 kText80 = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C,
                            0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr Regs16 kGraphics = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                              0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr Regs16 kWide = {0x71, 0x50, 0x56, 0x0A, 0x3F, 0x06, 0x32, 0x38,
                          0x02, 0x03, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr Regs16 kLines400 = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                              0x02, 0x03, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr Regs16 kMono = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19,
                          0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00};

// Mode control (3D8h) values: bit 0 80 columns, 1 graphics, 2 black and white, 3 video on,
// 4 640-pixel graphics, 5 blinking. Gate array mode 1: bit 0 high bandwidth, 1 graphics,
// 2 black and white, 3 video on, 4 16 colours; mode 2: bit 1 blinking, 3 two colours (and on
// the Tandy bit 4 16 colours). Page register: bits 0-2 CRT page, 3-5 processor page, 6-7 the
// address mode (00 text, 01 two banks, 11 four banks over 32 KB).
#define TEXT(n, w, regs, mc, g1)                                                       \
  CrtMode {                                                                            \
    {n, 0, K::kText, w, 25, 4, 8, 200}, regs, mc, 0x30, g1, 0x02, 0x0F, 0x3F, 0x00, 1, \
        uint16_t(w * 2), false, uint16_t(w == 40 ? 0x0800 : 0x1000), 0x4000            \
  }
#define CGA(n, w, bits, mc, select, g1, g2, mask)                                                 \
  CrtMode {                                                                                       \
    {n, 0, bits == 1 ? K::kCga2 : K::kCga4, w, 200, bits, 8, 200}, kGraphics, mc, select, g1, g2, \
        mask, 0x7F, 0x00, 2, 80, false, 0x4000, 0x4000                                            \
  }

constexpr CrtMode kCgaModes[] = {
    TEXT(0x00, 40, kText40, 0x2C, 0x0C),
    TEXT(0x01, 40, kText40, 0x28, 0x08),
    TEXT(0x02, 80, kText80, 0x2D, 0x0D),
    TEXT(0x03, 80, kText80, 0x29, 0x09),
    CGA(0x04, 320, 2, 0x2A, 0x30, 0x0A, 0x00, 0x03),
    CGA(0x05, 320, 2, 0x2E, 0x30, 0x0E, 0x00, 0x03),
    CGA(0x06, 640, 1, 0x1E, 0x3F, 0x0E, 0x08, 0x01),
};

constexpr CrtMode kMonoModes[] = {
    {{0x07, 0, K::kText, 80, 25, 4, 14, 350, true},
     kMono,
     0x29,
     0x00,
     0x00,
     0x00,
     0x00,
     0x00,
     0x00,
     1,
     160,
     false,
     0x1000,
     0x1000},
};

// The 16-colour modes of the PCjr and Tandy 1000 and their 640x200 four-colour mode.
constexpr CrtMode kPcjrModes[] = {
    {{0x08, 0, K::kCga4, 160, 200, 4, 8, 200},
     kGraphics,
     0x0A,
     0x00,
     0x1A,
     0x10,
     0x0F,
     0x7F,
     0x00,
     2,
     80,
     false,
     0x4000,
     0x4000},
    {{0x09, 0, K::kCga4, 320, 200, 4, 8, 200},
     kWide,
     0x0B,
     0x00,
     0x1B,
     0x10,
     0x0F,
     0xF6,
     0x00,
     4,
     160,
     false,
     0x8000,
     0x8000},
    {{0x0A, 0, K::kCga4, 640, 200, 2, 8, 200},
     kWide,
     0x0B,
     0x00,
     0x0B,
     0x00,
     0x03,
     0xF6,
     0x00,
     4,
     160,
     true,
     0x8000,
     0x8000},
};

// 640x400 in two colours, 80 bytes per line in four banks: AT&T 6300 mode 40h, Toshiba 74h.
constexpr CrtMode kAttModes[] = {
    {{0x40, 0, K::kCga2, 640, 400, 1, 16, 400},
     kLines400,
     0x1E,
     0x3F,
     0x00,
     0x00,
     0x00,
     0x00,
     0x01,
     4,
     80,
     false,
     0x8000,
     0x8000},
};
constexpr CrtMode kToshibaModes[] = {
    {{0x74, 0, K::kCga2, 640, 400, 1, 16, 400},
     kLines400,
     0x1E,
     0x3F,
     0x00,
     0x00,
     0x00,
     0x00,
     0x01,
     4,
     80,
     false,
     0x8000,
     0x8000},
};

#undef TEXT
#undef CGA

const CrtMode* Find(std::span<const CrtMode> modes, uint8_t number) {
  for (const CrtMode& m : modes)
    if (m.info.bios == number) return &m;
  return nullptr;
}

}  // namespace

std::span<const CrtMode> CrtModes(AdapterKind adapter) {
  switch (adapter) {
    case AdapterKind::kMda:
    case AdapterKind::kHercules:
    case AdapterKind::kInColor:
      return kMonoModes;
    case AdapterKind::kPcjr:
    case AdapterKind::kTandy:
      return kPcjrModes;
    case AdapterKind::kAtt:
      return kAttModes;
    case AdapterKind::kToshiba:
      return kToshibaModes;
    default:
      return {};
  }
}

const CrtMode* FindCrtMode(const Profile& profile, uint8_t number) {
  bool mono = profile.adapter == AdapterKind::kMda || profile.adapter == AdapterKind::kHercules ||
              profile.adapter == AdapterKind::kInColor;
  if (mono || profile.second_mono)
    if (const CrtMode* m = Find(kMonoModes, number)) return m;
  if (mono) return nullptr;
  if (const CrtMode* m = Find(kCgaModes, number)) return m;
  return Find(CrtModes(profile.adapter), number);
}

}  // namespace pc::bios
