// Drawing and erasing the driver's cursor in text, CGA and 256-colour display memory.
#include "pc/mouse_cursor.h"

#include "pc/bios/bios_data_area.h"
#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {
namespace {

namespace bda = bios::bda;

// The arrow: screen mask (what stays of the screen) then cursor mask (what is inverted).
constexpr std::array<uint16_t, 32> kArrow{
    0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF,
    0x10FF, 0x30FF, 0xF87F, 0xF87F, 0xFC3F, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
    0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000,
};

constexpr uint32_t kCgaMemory = 0xB8000;
constexpr uint32_t kMonoMemory = 0xB0000;
constexpr uint32_t kGraphicsMemory = 0xA0000;
// Exclusive-ored into the pixel: a cleared pixel becomes colour 15, a kept one has its low four
// bits flipped.
constexpr uint8_t kCursorColour256 = 0x0F;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kGcIndex = 0x3CE;

bool IsPlanar(int mode) {
  return mode >= 0x0D && mode <= 0x12;
}

bool IsText(int mode) {
  return mode <= 3 || mode == 7;
}

}  // namespace

// Drawing on planes saves and restores adapter registers by reading them back. The EGA's are
// write-only, so planes_readable must be false there, and planar modes then show no cursor.
MouseCursor::MouseCursor(Memory& memory, PortBus& ports, bool planes_readable)
    : memory_(memory), ports_(ports), planes_readable_(planes_readable) {
  ResetShapes();
}

void MouseCursor::ResetShapes() {
  hot_x_ = hot_y_ = 0;
  masks_ = kArrow;
  // The defaults keep the character and swap its colours: cell 0741h stays 0741h under the screen
  // mask and becomes 7041h after the exclusive or.
  text_screen_mask_ = 0x77FF;
  text_cursor_mask_ = 0x7700;
}

void MouseCursor::SetGraphicsShape(int16_t hot_x, int16_t hot_y,
                                   const std::array<uint16_t, 32>& masks) {
  hot_x_ = hot_x;
  hot_y_ = hot_y;
  masks_ = masks;
}

void MouseCursor::SetTextShape(uint16_t screen_mask, uint16_t cursor_mask) {
  text_screen_mask_ = screen_mask;
  text_cursor_mask_ = cursor_mask;
}

// The old byte is saved before the write, in drawing order, which Erase relies on. For a planar
// byte the caller must have selected the plane first, since the read and the write both go through
// it.
void MouseCursor::Put(uint32_t linear, uint8_t value, int8_t plane) {
  saved_.push_back({linear, memory_.Read8(linear), plane});
  memory_.Write8(linear, value);
}

// Sequencer 02h: map mask; graphics controller 01h set/reset enable, 03h function, 04h read
// map select, 05h mode, 08h bit mask. Plain writes of one plane at a time need write mode 0,
// no set/reset, no function and all bits.
MouseCursor::PlaneState MouseCursor::EnterPlanes() {
  auto gc = [&](uint8_t index) {
    ports_.Out8(kGcIndex, index);
    return ports_.In8(kGcIndex + 1);
  };
  PlaneState s{};
  // Both index registers are read before anything else, because the register reads that follow
  // overwrite them.
  s.seq_index = ports_.In8(kSeqIndex);
  ports_.Out8(kSeqIndex, 0x02);
  s.map_mask = ports_.In8(kSeqIndex + 1);
  s.gc_index = ports_.In8(kGcIndex);
  s.set_reset_enable = gc(0x01);
  s.function = gc(0x03);
  s.read_map = gc(0x04);
  s.mode = gc(0x05);
  s.bit_mask = gc(0x08);
  auto set_gc = [&](uint8_t index, uint8_t value) {
    ports_.Out8(kGcIndex, index);
    ports_.Out8(kGcIndex + 1, value);
  };
  set_gc(0x01, 0x00);
  set_gc(0x03, 0x00);
  // Clears the write mode (bits 0 and 1) and read mode (bit 3). In read mode 1 the adapter returns
  // colour comparisons, not the plane's bytes, and Put would save those.
  set_gc(0x05, static_cast<uint8_t>(s.mode & ~0x0B));
  set_gc(0x08, 0xFF);
  return s;
}

// Reads take a plane number and writes a bit mask, so plane 2 is 2 in one register and 4 in the
// other. Both are set so that Put saves from the plane it changes.
void MouseCursor::SelectPlane(int plane) {
  ports_.Out8(kGcIndex, 0x04);
  ports_.Out8(kGcIndex + 1, static_cast<uint8_t>(plane));
  ports_.Out8(kSeqIndex, 0x02);
  ports_.Out8(kSeqIndex + 1, static_cast<uint8_t>(1u << plane));
}

void MouseCursor::LeavePlanes(const PlaneState& s) {
  auto set_gc = [&](uint8_t index, uint8_t value) {
    ports_.Out8(kGcIndex, index);
    ports_.Out8(kGcIndex + 1, value);
  };
  set_gc(0x01, s.set_reset_enable);
  set_gc(0x03, s.function);
  set_gc(0x04, s.read_map);
  set_gc(0x05, s.mode);
  set_gc(0x08, s.bit_mask);
  // The index registers go back last, since the writes above pass through them. The cursor can
  // move at interrupt time, between a program's index write and its data write, which would
  // otherwise reach the wrong register.
  ports_.Out8(kGcIndex, s.gc_index);
  ports_.Out8(kSeqIndex, 0x02);
  ports_.Out8(kSeqIndex + 1, s.map_mask);
  ports_.Out8(kSeqIndex, s.seq_index);
}

void MouseCursor::Draw(int x, int y) {
  // Otherwise the old cursor's pixels would be saved as background and come back at the next
  // Erase.
  if (drawn_) Erase();
  const int mode = memory_.Read8(bda::At(bda::kVideoMode)) & 0x7F;
  if (IsText(mode)) {
    DrawText(x, y, mode);
  } else {
    DrawGraphics(x, y, mode);
  }
  // Set even when the mode drew nothing; saved_ is then empty and Erase writes nothing.
  drawn_ = true;
}

void MouseCursor::Erase() {
  const bool planar = !saved_.empty() && saved_.front().plane >= 0;
  PlaneState state{};
  if (planar) state = EnterPlanes();
  int plane = -1;
  // Backwards, because one byte may be saved several times. In mode 04h four pixels share a byte
  // and each save holds the result of the pixel before; the first save, restored last, is the
  // original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->plane != plane && it->plane >= 0) SelectPlane(plane = it->plane);
    memory_.Write8(it->linear, it->value);
  }
  if (planar) LeavePlanes(state);
  saved_.clear();
  drawn_ = false;
}

void MouseCursor::Forget() {
  saved_.clear();
  drawn_ = false;
}

void MouseCursor::DrawText(int x, int y, int mode) {
  const int columns = memory_.Read16(bda::At(bda::kVideoColumns));
  if (columns <= 0) return;
  // The virtual screen is 640 wide, so a cell is 8 units at 80 columns and 16 at 40: x = 100 is
  // column 12 or 6.
  const int column = x / (640 / columns >= 1 ? 640 / columns : 1);
  const int row = y / 8;
  const uint32_t base = (mode == 7 ? kMonoMemory : kCgaMemory) +
                        memory_.Read16(bda::At(bda::kVideoPageStart)) +
                        uint32_t(row * columns + column) * 2;
  const uint16_t cell = memory_.Read16(base);
  const uint16_t shown = static_cast<uint16_t>((cell & text_screen_mask_) ^ text_cursor_mask_);
  Put(base, static_cast<uint8_t>(shown));
  Put(base + 1, static_cast<uint8_t>(shown >> 8));
}

void MouseCursor::DrawGraphics(int x, int y, int mode) {
  if (IsPlanar(mode)) {
    if (planes_readable_) DrawPlanar(x, y, mode);
    return;
  }
  // pixels across the virtual screen's 640
  const bool half_width = mode == 0x04 || mode == 0x05 || mode == 0x13;
  if (mode != 0x04 && mode != 0x05 && mode != 0x06 && mode != 0x13) return;
  const int width = half_width ? 320 : 640;
  // The hot spot counts in the mode's own pixels, so it is subtracted after x is halved.
  const int left = (half_width ? x / 2 : x) - hot_x_;
  const int top = y - hot_y_;
  for (int row = 0; row < 16; ++row) {
    const int py = top + row;
    if (py < 0 || py >= 200) continue;
    for (int col = 0; col < 16; ++col) {
      const int px = left + col;
      if (px < 0 || px >= width) continue;
      // Bit 15 is the leftmost pixel. Row 1 of the arrow has masks 1FFFh and 4000h: columns 0 to 2
      // are cleared, column 1 is then inverted to show bright, and the rest is skipped.
      const bool keep = (masks_[size_t(row)] >> (15 - col)) & 1;
      const bool invert = (masks_[size_t(16 + row)] >> (15 - col)) & 1;
      if (keep && !invert) continue;
      if (mode == 0x13) {
        const uint32_t at = kGraphicsMemory + uint32_t(py * 320 + px);
        const uint8_t v = memory_.Read8(at);
        Put(at, static_cast<uint8_t>((keep ? v : 0) ^ (invert ? kCursorColour256 : 0)));
        continue;
      }
      const uint32_t line = kCgaMemory + uint32_t(py & 1) * 0x2000 + uint32_t(py >> 1) * 80;
      const int bits = mode == 0x06 ? 1 : 2;
      const uint32_t at = line + uint32_t(px * bits / 8);
      // In mode 04h, px = 5 lies in byte 1 at shift 4, so field is 30h.
      const int shift = 8 - bits - (px * bits) % 8;
      const uint8_t field = static_cast<uint8_t>(((1 << bits) - 1) << shift);
      uint8_t v = memory_.Read8(at);
      if (!keep) v = static_cast<uint8_t>(v & ~field);
      if (invert) v = static_cast<uint8_t>(v ^ field);
      Put(at, v);
    }
  }
}

void MouseCursor::DrawPlanar(int x, int y, int mode) {
  const bool half_width = mode == 0x0D;
  const int width = half_width ? 320 : 640;
  const int height = mode <= 0x0E ? 200 : (mode <= 0x10 ? 350 : 480);
  const int bytes_per_line = width / 8;
  const int left = (half_width ? x / 2 : x) - hot_x_;
  const int top = y - hot_y_;
  const PlaneState state = EnterPlanes();
  for (int plane = 0; plane < 4; ++plane) {
    SelectPlane(plane);
    for (int row = 0; row < 16; ++row) {
      const int py = top + row;
      if (py < 0 || py >= height) continue;
      // the 16 pixels of the row span up to three bytes
      for (int byte = (left >= 0 ? left : left - 7) / 8; byte * 8 < left + 16; ++byte) {
        // With left = -3 the loop starts at byte -1, which is off screen and passed over; byte 0
        // then begins at column 3 of the shape.
        if (byte < 0 || byte >= bytes_per_line) continue;
        uint8_t keep = 0, invert = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int col = byte * 8 + bit - left;
          const bool inside = col >= 0 && col < 16;
          // Pixels outside the shape count as kept and not inverted, so neighbours in the byte
          // survive. With left = 5, the arrow's top row gives F9h for byte 0.
          if (!inside || ((masks_[size_t(row)] >> (15 - col)) & 1)) keep |= 0x80 >> bit;
          if (inside && ((masks_[size_t(16 + row)] >> (15 - col)) & 1)) invert |= 0x80 >> bit;
        }
        if (keep == 0xFF && invert == 0) continue;
        const uint32_t at = kGraphicsMemory + uint32_t(py * bytes_per_line + byte);
        const uint8_t v = memory_.Read8(at);
        // The same masks apply to all four planes, so an inverted pixel flips every bit of its
        // colour. The plane number is stored for Erase to select again.
        Put(at, static_cast<uint8_t>((v & keep) ^ invert), static_cast<int8_t>(plane));
      }
    }
  }
  LeavePlanes(state);
}

}  // namespace pc
