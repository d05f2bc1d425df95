// The CGA-family colour cards: ports, the processor's window and the picture.
#include "pc/video/colour_card.h"

#include <algorithm>

namespace pc::video {
namespace {

// Emulates the CGA family of colour cards, from port writes to finished frames. Out stores
// register bytes, and CurrentShape decodes them afresh into a Shape whenever a picture, a clock or
// the text is asked for, so no decoded mode can go stale. Cards with a gate array show system RAM
// through the page register; the others own vram_. Changes to registers or vram_ advance serial_,
// while serial() detects changes in system RAM by hashing it.
constexpr uint64_t kHighClock = 1789772;  // 14.318 MHz / 8: 80-column text, 160-byte lines
constexpr uint64_t kLowClock = 894886;    // 40-column text and 80-byte graphics lines

// Gate array registers: 0 mode control 1, 1 palette mask, 2 border, 3 mode control 2,
// 4 reset, 10h-1Fh palette.
constexpr uint8_t kGateMode1 = 0x00, kGatePaletteMask = 0x01, kGateMode2 = 0x03;
constexpr uint8_t kGatePalette = 0x10;

}  // namespace

ColourCard::ColourCard(pc::Machine& machine, ColourCardKind kind, uint32_t display_ram_base)
    : CrtCard(machine), kind_(kind), ram_base_(display_ram_base) {
  // The size must be a power of two, since accesses wrap by masking with size - 1: on a 16 KB card
  // offset 4000h is offset 0 again.
  if (!HasGateArray()) vram_.assign(kind == ColourCardKind::kCga ? 0x4000 : 0x8000, 0);
  PortBus& ports = machine.ports();
  for (uint16_t p = 0x3D0; p <= 0x3D7; ++p) ports.Register(p, this);
  ports.Register(0x3DA, this);
  if (HasCgaRegisters()) {
    ports.Register(0x3D8, this);
    ports.Register(0x3D9, this);
  }
  if (HasGateArray()) ports.Register(0x3DF, this);
  if (kind == ColourCardKind::kAtt || kind == ColourCardKind::kToshiba) ports.Register(0x3DE, this);
  gate_[kGatePaletteMask] = 0x0F;
  // An identity palette, with the mask passing all four bits, shows colour numbers unchanged until
  // a program loads its own.
  for (int i = 0; i < 16; ++i) gate_[size_t(kGatePalette + i)] = uint8_t(i);
  gate_[kGateMode1] = 0x09;  // 80-column text, video on
  gate_[kGateMode2] = 0x02;  // blinking
}

// --- ports ----------------------------------------------------------------------------------

uint8_t ColourCard::In(uint16_t port) {
  if (port >= 0x3D0 && port <= 0x3D7) return CrtcIn(port);
  if (port == 0x3DA) {
    gate_data_next_ = false;  // reading the status resets the gate array to its index
    return PollStatus([](const CrtCard&, bool blank, bool vsync) {
      // Bits 4-7 read as ones; with both blanking and vertical sync active the result is F9h.
      return uint8_t(0xF0 | (blank ? 0x01 : 0) | (vsync ? 0x08 : 0));
    });
  }
  return 0xFF;  // the mode, colour, page and second mode registers are write-only
}

void ColourCard::Out(uint16_t port, uint8_t value) {
  // Rewriting a register with the value it already holds does not advance serial_.
  auto set = [&](uint8_t& reg, uint8_t v) {
    if (reg != v) reg = v, ++serial_;
  };
  switch (port) {
    case 0x3D8:
      set(mode_, uint8_t(value & 0x3F));
      return;
    case 0x3D9:
      set(colour_, uint8_t(value & 0x3F));
      return;
    case 0x3DA:
      if (!HasGateArray()) return;
      // One port carries index and data in turn: after a status read, writing 03h then 10h puts
      // 10h in mode control 2, and the next write is an index again. Palette entries keep four
      // bits.
      if (!gate_data_next_) {
        gate_index_ = value & 0x1F;
      } else {
        set(gate_[gate_index_], gate_index_ >= kGatePalette ? uint8_t(value & 0x0F) : value);
      }
      gate_data_next_ = !gate_data_next_;
      return;
    case 0x3DE:
      set(mode2_, value);
      return;
    case 0x3DF:
      set(page_, value);
      return;
    default:
      if (port >= 0x3D0 && port <= 0x3D7) CrtcOut(port, value);
      return;
  }
}

// --- memory ---------------------------------------------------------------------------------

uint32_t ColourCard::DisplayLinear(uint32_t offset) const {
  bool wide = (page_ & 0xC0) == 0xC0;  // 32 KB modes: pages taken in pairs
  // Bits 0-2 pick the page on display. In the paired modes bit 0 is ignored: C7h gives page 6,
  // 18000h above the base.
  uint32_t page = uint32_t(page_ & (wide ? 6 : 7));
  return ram_base_ + page * 0x4000 + (offset & (wide ? 0x7FFF : 0x3FFF));
}

uint32_t ColourCard::WindowLinear(uint32_t offset) const {
  bool wide = (page_ & 0xC0) == 0xC0;
  // Bits 3-5 pick the processor's page separately, so a program can draw in one page while another
  // is shown.
  uint32_t page = uint32_t((page_ >> 3) & (wide ? 6 : 7));
  return ram_base_ + page * 0x4000 + (offset & (wide ? 0x7FFF : 0x3FFF));
}

uint8_t ColourCard::DisplayByte(uint32_t offset) const {
  // No bounds check is made here: pages reach up to 1FFFFh above ram_base_, so 128 KB of memory
  // must lie there.
  if (HasGateArray()) return machine_.memory().Raw()[DisplayLinear(offset)];
  return vram_[offset & (vram_.size() - 1)];
}

uint8_t ColourCard::Read(uint32_t linear) {
  if (linear < 0xB8000) return 0xFF;
  uint32_t offset = linear - 0xB8000;
  if (HasGateArray()) return machine_.memory().Read8(WindowLinear(offset));
  return vram_[offset & (vram_.size() - 1)];
}

void ColourCard::Write(uint32_t linear, uint8_t value) {
  if (linear < 0xB8000) return;
  uint32_t offset = linear - 0xB8000;
  if (HasGateArray()) {
    // serial_ is not advanced here, because serial() finds the change by its hash.
    machine_.memory().Write8(WindowLinear(offset), value);
    return;
  }
  uint8_t& b = vram_[offset & (vram_.size() - 1)];
  if (b != value) b = value, ++serial_;
}

// The PCjr and Tandy show system RAM, which changes without passing through the card: the
// serial follows a hash of the memory on display.
uint64_t ColourCard::serial() const {
  if (!HasGateArray()) return serial_;
  const uint8_t* raw = machine_.memory().Raw();
  uint32_t first = DisplayLinear(0), size = (page_ & 0xC0) == 0xC0 ? 0x8000 : 0x4000;
  // Seeding with the start address makes a page flip change the hash even when both pages hold the
  // same bytes.
  uint64_t h = 1469598103934665603ull ^ first;
  for (uint32_t i = 0; i < size; i += 8) {
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word |= uint64_t(raw[first + i + uint32_t(k)]) << (8 * k);
    h = (h ^ word) * 1099511628211ull;
  }
  // Both counters only grow, so the sum changes when either does. A change undone between two
  // calls goes unnoticed.
  if (h != ram_hash_) ram_hash_ = h, ++ram_serial_;
  return serial_ + ram_serial_;
}

// --- the picture ----------------------------------------------------------------------------

ColourCard::Shape ColourCard::CurrentShape() const {
  Shape s;
  if (kind_ == ColourCardKind::kPcjr) {
    uint8_t m1 = gate_[kGateMode1], m2 = gate_[kGateMode2];
    s.graphics = m1 & 0x02;
    s.enabled = m1 & 0x08;
    s.high_bandwidth = m1 & 0x01;
    s.blink = m2 & 0x02;
    // Mode control 1 bit 4 wins over mode control 2 bit 3, so with both set pixels have four bits.
    s.bits = (m1 & 0x10) ? 4 : (m2 & 0x08) ? 1 : 2;
    s.palette_registers = true;
  } else {
    s.graphics = mode_ & 0x02;
    s.enabled = mode_ & 0x08;
    s.high_bandwidth = mode_ & 0x01;
    s.blink = mode_ & 0x20;
    s.bits = (mode_ & 0x10) ? 1 : 2;
    // The Tandy's 16-colour bit overrides the depth just taken from the mode register, so this
    // test has to follow it.
    if (kind_ == ColourCardKind::kTandy && (gate_[kGateMode2] & 0x10)) {
      s.bits = 4;
      s.palette_registers = true;
    }
  }
  // Needs the final depth. In this mode each of a character's two bytes supplies one bit of eight
  // pixels, instead of four whole pixels.
  s.plane_pair = HasGateArray() && s.graphics && s.bits == 2 && s.high_bandwidth;
  if (HasGateArray())
    s.banks = (page_ & 0xC0) == 0xC0 ? 4 : 2;
  else
    s.banks = (mode2_ & 0x01) ? 4 : 2;
  return s;
}

uint64_t ColourCard::CharClockHz() const {
  Shape s = CurrentShape();
  uint64_t clock = s.high_bandwidth ? kHighClock : kLowClock;
  // The 640x400 mode scans twice as many lines in the same frame.
  if ((kind_ == ColourCardKind::kAtt || kind_ == ColourCardKind::kToshiba) && (mode2_ & 0x01))
    clock *= 2;
  return clock;
}

uint32_t ColourCard::Colour(int pixel, const Shape& s) const {
  // The mask applies before the lookup: with mask 07h, pixel 0Ah uses palette entry 2.
  if (s.palette_registers)
    return IrgbColour(gate_[size_t(kGatePalette + (pixel & gate_[kGatePaletteMask] & 0x0F))]);
  if (s.bits == 1) return (pixel & 1) ? IrgbColour(colour_ & 0x0F) : IrgbColour(0);
  pixel &= 3;
  if (pixel == 0) return IrgbColour(colour_ & 0x0F);
  // Colours 1-3: green, red, brown or cyan, magenta, white (cyan, red, white with the
  // black-and-white bit), bright with the intensity bit.
  static constexpr int kPalettes[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
  // The black-and-white bit takes precedence over the palette bit. With that bit clear and 30h in
  // the colour register, pixel 3 becomes 7 + 8 = 15, bright white.
  int palette = (mode_ & 0x04) ? 2 : (colour_ & 0x20) ? 1 : 0;
  return IrgbColour(kPalettes[palette][pixel - 1] | ((colour_ & 0x10) ? 8 : 0));
}

void ColourCard::Render(Frame& frame) {
  Shape s = CurrentShape();
  if (s.graphics)
    RenderGraphics(s, frame);
  else
    RenderText(s, frame);
  // Blanking comes after drawing so that a disabled picture keeps its normal frame size.
  if (!s.enabled) std::fill(frame.rgba.begin(), frame.rgba.end(), PackRgba(0, 0, 0));
  // Stretches the frame to a 4:3 picture: 640x200 gives 1920 / 800 = 2.4, and 320x200 gives 1.2.
  frame.pixel_aspect = kind_ == ColourCardKind::kToshiba && frame.height >= 400
                           ? 1.0
                           : 3.0 * frame.width / (4.0 * frame.height);
}

void ColourCard::RenderGraphics(const Shape& s, Frame& frame) const {
  // A character covers two bytes, 16 bits: 16, 8 or 4 pixels at 1, 2 or 4 bits each.
  int pixels_per_char = s.plane_pair ? 8 : 16 / s.bits;
  int columns = std::min(crtc_.displayed_columns(), kMaxFrameWidth / pixels_per_char);
  int lines = std::min(crtc_.displayed_lines(), kMaxFrameLines);
  int height = crtc_.row_scan_lines();
  frame.width = std::max(columns * pixels_per_char, 1);
  // At least one line, since Render divides by the height.
  frame.height = std::max(lines, 1);
  frame.rgba.assign(size_t(frame.width) * size_t(frame.height), PackRgba(0, 0, 0));
  std::array<uint32_t, 16> lut{};
  for (int i = 0; i < 16; ++i) lut[size_t(i)] = Colour(i, s);
  uint32_t start = crtc_.start_address();
  for (int y = 0; y < lines; ++y) {
    int row = y / height, scan = y % height;
    // Successive scan lines of a row lie 2000h apart: with two banks scan 1 reads at 2000h and
    // scan 2 at 0 again. The mask requires banks to be a power of two.
    uint32_t bank = uint32_t(scan & (s.banks - 1)) * 0x2000;
    // Uses the full column count, not the clamped one, so rows still start at the right address
    // when the width is cut.
    uint32_t ma = start + uint32_t(row * crtc_.displayed_columns());
    uint32_t* out = frame.rgba.data() + size_t(y) * size_t(frame.width);
    for (int c = 0; c < columns; ++c) {
      // The CRTC counts two-byte units and wraps inside its 8 KB bank: address 1000h returns to
      // the bank's start. The result is even, so the second byte stays in the bank too.
      uint32_t at = bank + (((ma + uint32_t(c)) * 2) & 0x1FFF);
      uint8_t b0 = DisplayByte(at), b1 = DisplayByte(at + 1);
      if (s.plane_pair) {
        for (int i = 0; i < 8; ++i)
          *out++ = lut[size_t(((b0 >> (7 - i)) & 1) | (((b1 >> (7 - i)) & 1) << 1))];
        continue;
      }
      for (uint8_t b : {b0, b1}) {
        // The leftmost pixel sits in the highest bits: at two bits each, 1Bh gives 0, 1, 2, 3.
        for (int i = 8 - s.bits; i >= 0; i -= s.bits)
          *out++ = lut[size_t((b >> i) & ((1 << s.bits) - 1))];
      }
    }
  }
}

void ColourCard::RenderText(const Shape& s, Frame& frame) const {
  std::array<uint32_t, 16> lut{};
  // The index stays inside the palette whatever the mask holds, because i is below 16.
  for (int i = 0; i < 16; ++i)
    lut[size_t(i)] = s.palette_registers || kind_ == ColourCardKind::kPcjr
                         ? IrgbColour(gate_[size_t(kGatePalette + (i & gate_[kGatePaletteMask]))])
                         : IrgbColour(i);
  bool blink_on = CharacterPhaseOn();
  ScanText(
      frame, 8,
      [&](uint32_t address) {
        // Each cell is a character byte and an attribute byte, and text wraps at 16 KB even where
        // more memory is fitted.
        uint32_t at = (address * 2) & 0x3FFF;
        return TextCell{DisplayByte(at), DisplayByte(at + 1)};
      },
      [&](TextCell cell, int scan, int height, bool cursor, uint32_t* out) {
        uint32_t fg = lut[cell.attr & 0x0F];
        // With blinking on, attribute bit 7 no longer belongs to the background: F0h gives
        // background 7 instead of 15.
        uint32_t bg = lut[s.blink ? (cell.attr >> 4) & 7 : cell.attr >> 4];
        uint8_t bits = GlyphRow(cell.ch, scan, height);
        if (s.blink && (cell.attr & 0x80) && !blink_on) bits = 0;
        // Tested after blinking, so the cursor still shows on a character in its dark phase.
        if (cursor) bits = 0xFF;
        for (int i = 0; i < 8; ++i) out[i] = (bits & (0x80 >> i)) ? fg : bg;
      });
}

bool ColourCard::TextRows(std::vector<std::string>& rows) const {
  // In graphics modes rows is left untouched and false tells the caller there is no text.
  if (CurrentShape().graphics) return false;
  TextCodes(rows, [&](uint32_t address) {
    uint32_t at = (address * 2) & 0x3FFF;
    return TextCell{DisplayByte(at), DisplayByte(at + 1)};
  });
  return true;
}

}  // namespace pc::video
