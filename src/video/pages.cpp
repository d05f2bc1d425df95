// Page flipping, the display start, the virtual width, the split line and clearing.
#include "video/pages.h"

#include "video/display_detection.h"
#include "video/surface.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Turns page numbers, pixel positions and split lines into segments for drawing and port writes
// for the display. SetViewPage moves what is shown and SetDrawPage where drawing lands, both with
// offsets from PageSize. Panning and most page flips end in WriteStart, which sets the start
// address. SetDisplayStart also depends on virtual_line_bytes, which SetVirtualWidth computes from
// the surface's limits.
constexpr ModeName N(char a) {
  return MakeModeName(a);
}
constexpr int kPollLimit = 2'000'000;

bool Interleaved(ModeName mode) {
  return mode == N('A') || mode == N('B') || mode == N('C') || mode == N('H') || mode == N('N');
}

}  // namespace

// Interleaved modes round up to a power of two: 16000 halves 13 times before it reaches 1, and
// 8192 is not 16000, so the size becomes 16384. A size over 0xFFFF does not fit the result and
// comes back as 0, which PageCount turns into no pages.
uint16_t DisplayPages::PageSize() const {
  uint32_t size = surface_.page_bytes;
  if (Interleaved(surface_.current_mode) && size > 1) {
    uint32_t k = 0;
    for (uint32_t v = size; v > 1; v /= 2) ++k;
    if ((1u << k) != size) size = 1u << (k + 1);
  }
  return static_cast<uint16_t>(size > 0xFFFF ? 0 : size);
}

uint16_t DisplayPages::PageCount() const {
  const uint32_t size = PageSize();
  return size == 0 ? 0 : static_cast<uint16_t>(std::min<uint32_t>(0x10000 / size, 0xFFFF));
}

void DisplayPages::SetViewPage(uint16_t page) {
  view_page = page;
  const ModeName mode = surface_.current_mode;
  if (mode == N('H') || mode == N('N')) {
    hw_.Out(0x3BF, page != 0 ? 0x03 : 0x01);
    hw_.Out(0x3B8, page != 0 ? 0x8A : 0x0A);
    return;
  }
  if (detection_.svga().cirrus_old && surface_.max_colour == 255) {
    // Both page numbers share this register, the view page in bits 6-7 and the draw page in bits
    // 4-5, so SetDrawPage writes the same pair. View page 1 with draw page 2 gives 0x60.
    hw_.WriteIndexed(kSequencerIndex, 0xAD,
                     static_cast<uint8_t>(((view_page & 3) << 6) | ((draw_page & 3) << 4)));
    return;
  }
  SetStartAddress(static_cast<uint16_t>(PageSize() * page));
}

void DisplayPages::SetDrawPage(uint16_t page) {
  draw_page = page;
  if (detection_.svga().cirrus_old && surface_.max_colour == 255) {
    hw_.WriteIndexed(kSequencerIndex, 0xAD,
                     static_cast<uint8_t>(((view_page & 3) << 6) | ((draw_page & 3) << 4)));
    return;
  }
  // Segments count 16-byte units: with pages of 16384 bytes, page 1 lies 0x400 above
  // display_segment.
  const uint16_t segment =
      static_cast<uint16_t>(surface_.display_segment + (PageSize() / 16) * page);
  surface_.state.page_segment = segment;
  surface_.state.draw_segment = segment;
  surface_.state.current_plane = kUnknownPlane;
  const AdapterRecord& a = detection_.adapter();
  if (a.analog && a.ega_enhanced) surface_.state.current_bank = kUnknownBank;
}

void DisplayPages::SwapPages() {
  if (draw_page == view_page) return;
  const uint16_t shown = view_page;
  SetViewPage(draw_page);
  SetDrawPage(shown);
}

void DisplayPages::SetVirtualWidth() {
  const uint32_t w = static_cast<uint32_t>(surface_.limits.max_x - surface_.limits.min_x + 1);
  // At pixel_shift 0, 640 pixels take 80 bytes; at pixel_shift 3, 320 pixels take 320, or 80 when
  // unchained.
  uint32_t bytes = (w << surface_.pixel_shift) / 8;
  if (surface_.interleave == kUnchained) bytes /= 4;
  virtual_line_bytes = static_cast<uint16_t>(bytes);
  hw_.WriteIndexed(kColourCrtc, 0x13, static_cast<uint8_t>(w / 16));
}

uint32_t DisplayPages::StartUnit() const {
  // text and the CGA-style interleaved modes count words; the packed modes of 8 bits and more
  // count double words of the chained planes; the planar and unchained modes count bytes
  if (surface_.text_mode() || surface_.interleave == 1 || surface_.interleave == 3) return 2;
  if (surface_.bits_per_pixel >= 8 && surface_.interleave != kUnchained) return 4;
  return 1;
}

// The byte address takes the coarse position and pel panning the rest. With 8 pixels per byte,
// pixel_shift 0 and 80-byte lines, x 13 and y 2 give address 161 and panning 5.
void DisplayPages::SetDisplayStart(int16_t x, int16_t y) {
  const auto ux = static_cast<uint32_t>(static_cast<uint16_t>(x));
  uint32_t column = (ux << surface_.pixel_shift) / 8;
  if (surface_.interleave == kUnchained) column = ux / 4;
  const uint32_t address =
      static_cast<uint32_t>(static_cast<uint16_t>(y)) * virtual_line_bytes + column;
  WriteStart(address, static_cast<uint8_t>(ux & (surface_.pixels_per_byte - 1u)));
}

void DisplayPages::SetStartAddress(uint16_t address) {
  WriteStart(address, 0);
}

void DisplayPages::WriteStart(uint32_t address, uint8_t pel_panning) {
  const AdapterRecord& a = detection_.adapter();
  const uint32_t start = address / StartUnit();
  // 1-2: the address is taken at the start of a frame, so the change shows whole
  hw_.DisableInterrupts();
  int polls = 0;
  while ((hw_.In(a.status_port) & 0x01) && ++polls < kPollLimit) {
  }
  // 3
  hw_.WriteIndexed(kColourCrtc, 0x0C, static_cast<uint8_t>(start >> 8));
  hw_.WriteIndexed(kColourCrtc, 0x0D, static_cast<uint8_t>(start));
  // 4
  if (a.retrace_mask != 0) {
    // Panning acts at once while the start address waits for the retrace, so panning is held back
    // until then. The poll count runs on from the first loop, which bounds both waits together.
    while (!(hw_.In(a.status_port) & a.retrace_mask) && ++polls < kPollLimit) {
    }
  }
  // 5
  hw_.Out(kAttributePort, 0x33);
  // Index and data go through the same port in turn; the status reads above made it expect the
  // index first.
  hw_.Out(kAttributePort, pel_panning);
  // 6
  hw_.EnableInterrupts();
}

void DisplayPages::SetSplitLine(int16_t line, uint16_t height) {
  const AdapterRecord& a = detection_.adapter();
  const uint16_t crtc = static_cast<uint16_t>((a.status_port & 0xFF00) | 0xD4);
  auto wait = [&](bool set) {
    if (a.retrace_mask == 0) return;
    int polls = 0;
    while (((hw_.In(a.status_port) & a.retrace_mask) != 0) != set && ++polls < kPollLimit) {
    }
  };
  const bool readable = a.analog && a.ps2_bios;  // the VGA's CRT controller reads back
  uint32_t scan_line = static_cast<uint16_t>(line);
  uint8_t overflow = 0, max_scan = 0;
  if (readable) {
    // count in scan lines where every row is shown twice or more
    max_scan = hw_.ReadIndexed(crtc, 0x09);
    if (!surface_.text_mode())
      scan_line *= ((max_scan & 0x80) ? 2u : 1u) * ((max_scan & 0x1F) + 1u);
    overflow = hw_.ReadIndexed(crtc, 0x07);
  }
  // Letting a running retrace end first makes the next wait catch the start of a fresh one.
  wait(false);
  hw_.DisableInterrupts();
  wait(true);
  // The line compare has 10 bits spread over three registers: 300 puts 0x2C here, bit 8 into bit 4
  // of 0x07, and a clear bit 9 into bit 6 of 0x09.
  hw_.WriteIndexed(crtc, 0x18, static_cast<uint8_t>(scan_line));
  if (readable) {
    // only the line compare bits: the display timing in the other bits stays as it was
    hw_.WriteIndexed(crtc, 0x07,
                     static_cast<uint8_t>((overflow & ~0x10) | ((scan_line >> 4) & 0x10)));
    hw_.WriteIndexed(crtc, 0x09,
                     static_cast<uint8_t>((max_scan & ~0x40) | ((scan_line >> 3) & 0x40)));
  } else {
    uint8_t o = 0x01;
    if (height & 0x100) o |= 0x0E;
    if (scan_line & 0x100) o |= 0x10;
    hw_.WriteIndexed(crtc, 0x07, o);
  }
  hw_.EnableInterrupts();
}

void DisplayPages::ClearScreen(uint32_t colour) {
  const uint32_t saved = surface_.colours.drawing;
  const bool saved_xor = surface_.xor_drawing;
  surface_.xor_drawing = false;
  // A text cell is a space with the colour as its background: colour 1 gives 0x1720.
  const uint32_t value =
      surface_.text_mode() ? (((colour & 0x0F) << 4 | 0x07) << 8) | 0x20 : colour;
  const ClipRect& l = surface_.limits;
  surface_.FillRectColour(l.min_x, l.min_y, l.max_x, l.max_y, false, value);
  surface_.colours.drawing = saved;
  surface_.xor_drawing = saved_xor;
}

}  // namespace kesto
