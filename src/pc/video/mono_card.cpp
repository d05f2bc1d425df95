// The monochrome cards: ports, the processor's window (with the InColor's plane logic) and
// the picture.
#include "pc/video/mono_card.h"

#include <algorithm>

namespace pc::video {
namespace {

constexpr uint64_t kTextClock = 1806333;      // 16.257 MHz / 9
constexpr uint64_t kGraphicsClock = 1016062;  // 16.257 MHz / 16
constexpr uint32_t kNormal = PackRgba(0xAA, 0xAA, 0xAA);
constexpr uint32_t kBright = PackRgba(0xFF, 0xFF, 0xFF);
constexpr uint32_t kBlack = PackRgba(0, 0, 0);

// Indexes of the InColor's registers past the 6845's.
constexpr uint8_t kException = 0x17, kPlaneMask = 0x18, kReadWrite = 0x19, kColour = 0x1A,
                  kPaletteRegister = 0x1C;

}  // namespace

// The plane sizes are powers of two because TextByte masks offsets with size minus one. Cards
// other than the InColor leave planes 1 to 3 as empty vectors, so code shared between the kinds
// must not index them.
MonoCard::MonoCard(pc::Machine& machine, MonoCardKind kind) : CrtCard(machine), kind_(kind) {
  size_t size = kind == MonoCardKind::kMda ? 0x1000 : 0x10000;
  int planes = kind == MonoCardKind::kInColor ? 4 : 1;
  for (int p = 0; p < planes; ++p) planes_[size_t(p)].assign(size, 0);
  PortBus& ports = machine.ports();
  for (uint16_t p = 0x3B0; p <= 0x3B7; ++p) ports.Register(p, this);
  ports.Register(0x3B8, this);
  ports.Register(0x3BA, this);
  if (kind != MonoCardKind::kMda) ports.Register(0x3BF, this);
  // Power-on state of the InColor's registers: every plane shown and writable, writes of
  // set bits in the foreground colour 15 on background 0, the palette off.
  extra_[kPlaneMask - kException] = 0x0F;
  extra_[kColour - kException] = 0x0F;
  // Entries 0 to 7 hold their own number, except 6, which holds 14h; entries 8 to 15 hold 38h to
  // 3Fh.
  for (int i = 0; i < 16; ++i)
    palette_[size_t(i)] = uint8_t(i < 8 ? (i == 6 ? 0x14 : i) : 0x30 + i);
}

// --- ports ----------------------------------------------------------------------------------

uint8_t MonoCard::In(uint16_t port) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    if ((port & 1) && kind_ == MonoCardKind::kInColor && crtc_.index == kPaletteRegister)
      palette_index_ = 0;  // reading the palette register starts the palette over
    return CrtcIn(port);
  }
  // Each lambda only packs the two beam flags into the layout of its card. During vertical retrace
  // with blanking the Hercules reads 81h and the InColor D1h, while the MDA ignores the vsync flag
  // and reads F1h.
  if (port == 0x3BA) {
    switch (kind_) {
      case MonoCardKind::kMda:
        return PollStatus(
            [](const CrtCard&, bool blank, bool) { return uint8_t(0xF0 | (blank ? 0x01 : 0)); });
      case MonoCardKind::kHercules:
        return PollStatus([](const CrtCard&, bool blank, bool vsync) {
          return uint8_t((vsync ? 0x80 : 0) | (blank ? 0x01 : 0));
        });
      case MonoCardKind::kInColor:
        return PollStatus([](const CrtCard&, bool blank, bool vsync) {
          return uint8_t(0x50 | (vsync ? 0x80 : 0) | (blank ? 0x01 : 0));
        });
    }
  }
  return 0xFF;  // mode control and configuration are write-only
}

void MonoCard::Out(uint16_t port, uint8_t value) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    // Indexes 17h to 1Ch are taken out before CrtcOut sees them. The range test also keeps the
    // subtraction in WriteExtra inside the six entries of extra_.
    if ((port & 1) && kind_ == MonoCardKind::kInColor && crtc_.index >= kException &&
        crtc_.index <= kPaletteRegister) {
      WriteExtra(crtc_.index, value);
      return;
    }
    CrtcOut(port, value);
    return;
  }
  if (port == 0x3B8) {
    if (mode_ != value) mode_ = value, ++serial_;
  } else if (port == 0x3BF) {
    // Only bits 0 and 1 are kept, so a write that differs in the upper bits alone leaves serial_
    // as it was.
    if (config_ != (value & 3)) config_ = value & 3, ++serial_;
  }
}

void MonoCard::WriteExtra(uint8_t index, uint8_t value) {
  if (index == kPaletteRegister) {
    uint8_t& entry = palette_[size_t(palette_index_)];
    if (entry != (value & 0x3F)) entry = value & 0x3F, ++serial_;
    // The pointer wraps after entry 15, so sixteen writes fill the whole palette and leave it at
    // entry 0 again. It moves even when the entry already held the value.
    palette_index_ = (palette_index_ + 1) & 15;
    return;
  }
  uint8_t& reg = extra_[size_t(index - kException)];
  if (reg != value) reg = value, ++serial_;
}

// --- memory ---------------------------------------------------------------------------------

bool MonoCard::Decoded(uint32_t linear, uint32_t& offset) const {
  // This test has to come before the subtraction, which would wrap round for a lower address.
  if (linear < 0xB0000) return false;
  offset = linear - 0xB0000;
  if (kind_ == MonoCardKind::kMda) {
    if (offset >= 0x8000) return false;
    // The 4 KB repeat through the 32 KB window: B1000h gives offset 0, the same byte as B0000h.
    offset &= 0x0FFF;
    return true;
  }
  return offset < 0x8000 || (config_ & 2);
}

uint8_t MonoCard::Read(uint32_t linear) {
  uint32_t offset;
  if (!Decoded(linear, offset)) return 0xFF;
  // On the InColor a read has a side effect: it reloads the latches that later writes may merge
  // with.
  if (kind_ == MonoCardKind::kInColor) return ColourByte(offset);
  return planes_[0][offset];
}

void MonoCard::Write(uint32_t linear, uint8_t value) {
  uint32_t offset;
  if (!Decoded(linear, offset)) return;
  if (kind_ == MonoCardKind::kInColor) {
    WriteColour(offset, value);
    return;
  }
  uint8_t& b = planes_[0][offset];
  if (b != value) b = value, ++serial_;
}

// A read loads the four latches; read mode 0 returns plane 0, read mode 1 (bit 6 of register
// 19h) the colour compare: bits set where every plane not left out matches the foreground.
uint8_t MonoCard::ColourByte(uint32_t offset) {
  // The latches load in both read modes, before the mode is looked at, since write modes 1 to 3
  // depend on them whichever way the byte was read.
  for (int p = 0; p < 4; ++p) latch_[size_t(p)] = planes_[size_t(p)][offset];
  uint8_t control = extra_[kReadWrite - kException];
  if (!(control & 0x40)) return latch_[0];
  uint8_t fg = extra_[kColour - kException] & 0x0F, match = 0xFF;
  // Planes whose foreground bit is 1 are ANDed as they are, the others inverted. With foreground
  // 5, planes 0 and 2 go in directly and 1 and 3 inverted, so a result bit is 1 only where the
  // pixel is colour 5. With all four planes left out the result is FFh.
  for (int p = 0; p < 4; ++p) {
    if (control & (1 << p)) continue;
    match &= (fg & (1 << p)) ? latch_[size_t(p)] : uint8_t(~latch_[size_t(p)]);
  }
  return match;
}

// Writes reach the planes whose protect bit (register 18h bits 4-7) is clear. Write mode 0:
// set bits in the foreground colour, clear bits in the background; 1: set bits in the
// foreground, clear bits keep the latch; 2: set bits keep the latch, clear bits take the
// background; 3: set bits invert the latch.
void MonoCard::WriteColour(uint32_t offset, uint8_t value) {
  uint8_t protect = extra_[kPlaneMask - kException] >> 4;
  int mode = (extra_[kReadWrite - kException] >> 4) & 3;
  uint8_t colour = extra_[kColour - kException];
  for (int p = 0; p < 4; ++p) {
    if (protect & (1 << p)) continue;
    // Each plane sees its own bit of the two colours, spread over a whole byte. With register 1Ah
    // at 1Eh, a mode 0 write of F0h stores 0Fh in plane 0 and F0h in planes 1 to 3: four pixels of
    // colour 14, then four of colour 1.
    uint8_t fg = (colour & (1 << p)) ? 0xFF : 0x00, bg = (colour & (0x10 << p)) ? 0xFF : 0x00;
    // The latch holds what the last read fetched, perhaps from another offset. A mode 1 write of
    // 00h therefore copies the eight latched pixels to this address.
    uint8_t latch = latch_[size_t(p)], v = 0;
    switch (mode) {
      case 0:
        v = uint8_t((value & fg) | (~value & bg));
        break;
      case 1:
        v = uint8_t((value & fg) | (~value & latch));
        break;
      case 2:
        v = uint8_t((value & latch) | (~value & bg));
        break;
      default:
        v = uint8_t(latch ^ value);
        break;
    }
    uint8_t& b = planes_[size_t(p)][offset];
    if (b != v) b = v, ++serial_;
  }
}

uint8_t MonoCard::TextByte(uint32_t offset) const {
  return planes_[0][offset & uint32_t(planes_[0].size() - 1)];
}

// --- the picture ----------------------------------------------------------------------------

uint64_t MonoCard::CharClockHz() const {
  // A character clock covers 16 pixels in graphics and 9 in text, so the rate has to follow the
  // mode.
  return Graphics() ? kGraphicsClock : kTextClock;
}

void MonoCard::Render(Frame& frame) {
  if (Graphics())
    RenderGraphics(frame);
  else
    RenderText(frame);
  // With bit 3 of the mode control clear the picture is blanked after drawing, which keeps the
  // frame's dimensions as they would be with video on.
  if (!(mode_ & 0x08)) std::fill(frame.rgba.begin(), frame.rgba.end(), kBlack);
  frame.pixel_aspect = 3.0 * frame.width / (4.0 * frame.height);
}

void MonoCard::RenderGraphics(Frame& frame) const {
  int columns = std::min(crtc_.displayed_columns(), kMaxFrameWidth / 16);
  int lines = std::min(crtc_.displayed_lines(), kMaxFrameLines);
  int height = crtc_.row_scan_lines();
  // The frame is at least one pixel each way, so the aspect division in Render has a divisor even
  // when the CRTC displays nothing.
  frame.width = std::max(columns * 16, 1);
  frame.height = std::max(lines, 1);
  frame.rgba.assign(size_t(frame.width) * size_t(frame.height), kBlack);
  bool colour = kind_ == MonoCardKind::kInColor;
  std::array<uint32_t, 16> lut{};
  bool palette_on = extra_[0] & 0x10;
  for (int i = 0; i < 16; ++i)
    lut[size_t(i)] = !colour      ? (i ? kNormal : kBlack)
                     : palette_on ? Rgb64Colour(palette_[size_t(i)])
                                  : IrgbColour(i);
  // Planes that are not shown contribute 0 to the colour number. The value 1 for the Hercules also
  // keeps the loop below away from its empty planes.
  uint8_t shown = colour ? extra_[kPlaneMask - kException] & 0x0F : 0x01;
  uint32_t page = (mode_ & 0x80) && (config_ & 2) ? 0x8000 : 0;
  uint32_t start = crtc_.start_address();
  for (int y = 0; y < lines; ++y) {
    int row = y / height, scan = y % height;
    // The row stride uses the CRTC's full column count, not the clipped one, so clipping a wide
    // picture does not shift its later rows.
    uint32_t ma = start + uint32_t(row * crtc_.displayed_columns());
    uint32_t* out = frame.rgba.data() + size_t(y) * size_t(frame.width);
    for (int c = 0; c < columns; ++c) {
      uint32_t at = page + uint32_t(scan & 3) * 0x2000 + (((ma + uint32_t(c)) * 2) & 0x1FFF);
      for (uint32_t byte = at; byte < at + 2; ++byte) {
        uint8_t b[4] = {};
        for (int p = 0; p < 4; ++p)
          if (shown & (1 << p)) b[p] = planes_[size_t(p)][byte];
        for (int i = 7; i >= 0; --i) {
          int v = ((b[0] >> i) & 1) | (((b[1] >> i) & 1) << 1) | (((b[2] >> i) & 1) << 2) |
                  (((b[3] >> i) & 1) << 3);
          *out++ = lut[size_t(v)];
        }
      }
    }
  }
}

void MonoCard::RenderText(Frame& frame) const {
  bool blink = mode_ & 0x20, blink_on = CharacterPhaseOn();
  uint32_t page = kind_ != MonoCardKind::kMda && (mode_ & 0x80) && (config_ & 2) ? 0x8000 : 0;
  ScanText(
      frame, 9,
      [&](uint32_t address) {
        // The doubled address is even and wraps within 32 KB, so the attribute at the next byte
        // stays in the same page.
        uint32_t at = page + ((address * 2) & 0x7FFF);
        return TextCell{TextByte(at), TextByte(at + 1)};
      },
      [&](TextCell cell, int scan, int height, bool cursor, uint32_t* out) {
        // Attributes of a monochrome display: 70h reverse, foreground 0 invisible,
        // foreground 1 underlined, bit 3 bright, bit 7 blinking.
        int fore = cell.attr & 7, back = (cell.attr >> 4) & 7;
        uint32_t fg = (cell.attr & 0x08) ? kBright : kNormal, bg = kBlack;
        bool underline = false;
        // Only 70h and its variants with bits 3 or 7 set reverse the cell; other background values
        // draw on black. 78h loses its brightness here because fg is replaced.
        if (back == 7 && fore == 0) {
          fg = kBlack;
          bg = kNormal;
        } else if (fore == 0) {
          fg = kBlack;
        } else {
          underline = fore == 1;
        }
        uint8_t bits = GlyphRow(cell.ch, scan, height);
        // The order of these three steps matters: the blink clears the underline together with the
        // glyph, and the cursor comes last so that it shows in the off phase and on invisible
        // characters.
        if (underline && scan == height - 1) bits = 0xFF;
        if (blink && (cell.attr & 0x80) && !blink_on) bits = 0;
        if (cursor) bits = 0xFF, fg = kNormal;
        for (int i = 0; i < 8; ++i) out[i] = (bits & (0x80 >> i)) ? fg : bg;
        // Line-drawing characters C0h-DFh carry their last column into the ninth.
        out[8] = (cell.ch >= 0xC0 && cell.ch <= 0xDF && (bits & 1)) ? fg : bg;
      });
}

bool MonoCard::TextRows(std::vector<std::string>& rows) const {
  if (Graphics()) return false;
  // The page and address sums must match those of RenderText, or the codes would not be those on
  // the screen. The display enable bit is not tested here.
  uint32_t page = kind_ != MonoCardKind::kMda && (mode_ & 0x80) && (config_ & 2) ? 0x8000 : 0;
  TextCodes(rows, [&](uint32_t address) {
    uint32_t at = page + ((address * 2) & 0x7FFF);
    return TextCell{TextByte(at), TextByte(at + 1)};
  });
  return true;
}

}  // namespace pc::video
