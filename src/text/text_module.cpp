// Font selection, the home position, the cell window, the cell renderer, the text cursor and
// console output.
#include "text/text_module.h"

#include <algorithm>

#include "expr/settings.h"
#include "pc/machine.h"
#include "text/font_record.h"
#include "video/video.h"

namespace kesto {
namespace {

constexpr uint8_t kTab = 9, kBackspace = 8, kLineFeed = 10, kReturn = 13;
// Caps each of the two waits in WaitForSnow, so a status bit that never changes delays a cell but
// cannot hang the drawing.
constexpr int kSnowPollLimit = 64;
constexpr uint8_t kDisplayDisabled = 0x01;  // status port: horizontal or vertical retrace

}  // namespace

// Stores references, so the machine, video and settings passed in must outlive the module. The
// cell font stays at its 1 by 1 default until SelectFont runs.
TextModule::TextModule(pc::Machine& machine, DataSegment& data, NearHeap& heap,
                       HandleManager& handles, Video& video, const ScriptSettings& settings)
    : machine_(machine),
      data_(data),
      heap_(heap),
      video_(video),
      surface_(video.surface()),
      settings_(settings),
      fonts_(machine.memory(), data, heap, handles) {}

bool TextModule::UsesCells() const {
  return surface_.text_mode() || settings_.quicktext != 0;
}

// Folds "names no font" and "empty buffer" into 0. Unlike SelectFont it never changes the font
// name, so it can be called while drawing.
uint16_t TextModule::CurrentRecord() {
  if (!lookup_) return 0;
  return lookup_(font_name_).value_or(0);
}

// --- selecting the current font ------------------------------------------------------------

void TextModule::SelectFont() {
  // the record named, 0 for a name that names no font
  uint16_t record = 0;
  if (lookup_) {
    std::optional<uint16_t> found = lookup_(font_name_);
    // Only a variable that exists but holds nothing falls back to the built-in font; a name that
    // names no font (nullopt) is kept and ends as record 0.
    if (found && *found == 0) {
      // an empty buffer: the built-in font again, under its own name
      font_name_ = "f0";
      found = lookup_(font_name_);
    }
    record = found.value_or(0);
  }
  if (surface_.text_mode()) {
    // The default CellFont is 1 by 1, so in text modes the cell arithmetic below counts characters
    // instead of pixels.
    cell_ = CellFont{};
    surface_.colours.text = 7;
    surface_.colours.text_background = 0;
  } else if (record != 0) {
    if (settings_.quicktext == 0) fonts_.MakeWidthTable(record);
    FontCopy copy;
    // If the copy fails, cell_ is not touched and the earlier font stays in use.
    if (fonts_.Copy(record, copy)) {
      const FontData& f = copy.font;
      // At least 1, because the rounding below divides by it.
      const uint8_t granularity = std::max<uint8_t>(1, surface_.pixels_per_byte);
      cell_.hardware = false;
      cell_.count = f.count;
      cell_.first = f.first;
      cell_.glyph_width = f.width;
      // Rounds the width up to a multiple of the pixels in a byte: a 6-pixel glyph at 4 pixels per
      // byte gets an 8-pixel cell. The result is capped at 255 to fit the 8-bit field.
      cell_.width = static_cast<uint8_t>(
          std::min(255, (f.width + granularity - 1) / granularity * granularity));
      cell_.height = f.height;
      cell_.bytes_per_char = f.bytes_per_char;
      cell_.glyphs = f.glyphs;
    }
  }
  // a name that names no font leaves the previous cells in force
  ComputeCellWindow();
}

// Converts the clip rectangle to cells. Surface y grows upwards while rows count down from the
// top, hence the subtractions from max_y. With x from 0 to 639, y from 0 to 479 and 8 by 16 cells,
// the window is columns 0 to 79 and rows 0 to 29. The result is stored, so it has to be computed
// again after the clip or the cell size changes.
void TextModule::ComputeCellWindow() {
  const ClipRect& c = surface_.clip;
  const int top = surface_.limits.max_y;
  const int w = std::max<int>(1, cell_.width), h = std::max<int>(1, cell_.height);
  window_.left = static_cast<int16_t>(c.min_x / w);
  window_.right = static_cast<int16_t>((c.max_x + 1) / w - 1);
  window_.top = static_cast<int16_t>((top - c.max_y) / h);
  window_.bottom = static_cast<int16_t>((top - c.min_y + 1) / h - 1);
}

void TextModule::Home() {
  ComputeCellWindow();
  if (surface_.text_mode()) {
    position.x = window_.left;
    position.y = static_cast<int16_t>(surface_.limits.max_y - window_.top);
  } else {
    int height = cell_.height;
    // Outside the cell renderer the line height comes from the font record named now; the cell
    // height serves only when that record cannot be copied.
    if (!UsesCells()) {
      FontCopy copy;
      if (fonts_.Copy(CurrentRecord(), copy)) height = copy.font.height;
    }
    position.x = surface_.clip.min_x;
    // The position is the bottom line of the character, so a 16-line font under a clip top of 479
    // starts at 464 and fills 464 to 479.
    position.y = static_cast<int16_t>(surface_.clip.max_y - height + 1);
  }
  // The console cursor goes home together with the text position.
  console_column = window_.left;
  console_row = window_.top;
}

// --- the cell renderer ---------------------------------------------------------------------

void TextModule::WaitForSnow() {
  if (surface_.current_mode != MakeModeName('1') || video_.detection().adapter().no_snow) return;
  // the write goes in while the display shows no memory (a retrace)
  VideoHardware& hw = video_.hardware();
  const uint16_t port = video_.detection().adapter().status_port;
  // First lets a retrace already under way end, then the second loop waits for the next to begin,
  // so that the write starts at the beginning of a blank period and not near its end.
  for (int polls = 0; (hw.In(port) & kDisplayDisabled) != 0 && polls < kSnowPollLimit; ++polls) {
  }
  for (int polls = 0; (hw.In(port) & kDisplayDisabled) == 0 && polls < kSnowPollLimit; ++polls) {
  }
}

void TextModule::PutCell(int32_t x, int32_t y, uint8_t code) {
  // text leaves the current point of the drawing commands where it was
  const int16_t point_x = surface_.point_x, point_y = surface_.point_y;
  PutCellPixels(x, y, code);
  surface_.SetCurrentPoint(point_x, point_y);
}

// Draws one opaque cell whose bottom-left corner is x, y: unset pixels and the columns beyond the
// glyph's own width get the background colour.
void TextModule::PutCellPixels(int32_t x, int32_t y, uint8_t code) {
  // Codes outside the font's range show as an empty cell: with first 32 and count 96, only 32 to
  // 127 have glyphs.
  const bool blank = code < cell_.first || code - cell_.first >= cell_.count;
  const uint32_t fg = surface_.colours.text, bg = surface_.colours.text_background;
  // A start beyond 16 bits would wrap in the casts below and draw somewhere else, so the cell is
  // dropped.
  if (x < -0x8000 || x > 0x7FFF || y < -0x8000 || y > 0x7FFF) return;
  if (surface_.text_mode()) {
    // Background in the high four bits, foreground in the low four: white (15) on blue (1) gives
    // 1Fh, and with the code for 'A' the cell value is 1F41h.
    const uint32_t attribute = ((bg << 4) | (fg & 0x0F)) & 0xFF;
    const bool was_xor = surface_.xor_drawing;
    // XOR would combine the new character code with the one on the screen and show a different
    // character, so it is off for this one write.
    surface_.xor_drawing = false;
    WaitForSnow();
    surface_.PlotPixelColour(static_cast<int16_t>(x), static_cast<int16_t>(y),
                             (attribute << 8) | (blank ? ' ' : code));
    surface_.xor_drawing = was_xor;
    return;
  }
  const int row_bytes = (cell_.glyph_width + 7) / 8;
  const uint8_t* glyph =
      blank || cell_.glyphs.empty()
          ? nullptr
          : cell_.glyphs.data() +
                size_t{static_cast<uint8_t>(code - cell_.first)} * cell_.bytes_per_char;
  const bool spans = RowSpans();
  for (int r = 0; r < cell_.height; ++r) {
    // Glyph rows are stored from the top down but y grows upwards, so row 0 goes to the highest
    // line of the cell.
    const int py = y + cell_.height - 1 - r;
    row_colours_.assign(cell_.width, bg);
    for (int column = 0; column < cell_.width; ++column) {
      // The leftmost pixel is the highest bit of a byte: column 10 tests bit 20h of the row's
      // second byte.
      const bool set = glyph != nullptr && column < cell_.glyph_width &&
                       (glyph[r * row_bytes + column / 8] & (0x80 >> (column % 8))) != 0;
      if (set) row_colours_[static_cast<size_t>(column)] = fg;
      if (!spans) {
        surface_.PlotPixelColour(static_cast<int16_t>(x + column), static_cast<int16_t>(py),
                                 set ? fg : bg);
      }
    }
    if (spans) PutRow(x, py, row_colours_);
  }
}

bool TextModule::RowSpans() const {
  return !surface_.text_mode() && surface_.pixels_per_byte == 1 &&
         surface_.interleave != kUnchained && surface_.state.plane_family == PlaneFamily::kPacked;
}

void TextModule::PutRow(int32_t x, int32_t y, const std::vector<int64_t>& colours) {
  const ClipRect& c = surface_.clip;
  if (y < c.min_y || y > c.max_y || y < 0 || y >= surface_.row_count()) return;
  const int32_t from = std::max<int32_t>(x, c.min_x);
  const int32_t to = std::min<int32_t>(x + static_cast<int32_t>(colours.size()) - 1, c.max_x);
  if (from > to || from < 0) return;
  // Depths of 8 bits or less take one byte per pixel here; RowSpans lets only modes with one pixel
  // per byte through.
  const uint32_t bpp = surface_.bits_per_pixel > 8 ? surface_.BytesPerPixel() : 1;
  const uint32_t count = static_cast<uint32_t>(to - from + 1);
  row_bytes_.resize(size_t{count} * bpp);
  bool whole = !surface_.xor_drawing;
  // When every pixel in the clipped span is replaced, the old bytes are not needed and the read is
  // skipped. XOR or a -1 pixel needs them, or the write below would store stale buffer contents.
  for (int32_t px = from; px <= to && whole; ++px) whole = colours[size_t(px - x)] >= 0;
  const uint32_t first_byte = static_cast<uint32_t>(from) * bpp;
  if (!whole) surface_.ReadRowBytes(y, first_byte, row_bytes_.data(), count * bpp);
  for (int32_t px = from; px <= to; ++px) {
    const int64_t colour = colours[size_t(px - x)];
    if (colour < 0) continue;
    uint8_t* at = row_bytes_.data() + size_t(px - from) * bpp;
    for (uint32_t i = 0; i < bpp; ++i) {
      // Colours go out low byte first: 123456h at three bytes per pixel becomes 56h, 34h, 12h.
      const auto v = static_cast<uint8_t>(static_cast<uint64_t>(colour) >> (8 * i));
      at[i] = surface_.xor_drawing ? static_cast<uint8_t>(at[i] ^ v) : v;
    }
  }
  surface_.WriteRowBytes(y, first_byte, row_bytes_.data(), count * bpp);
}

void TextModule::PutCellAt(int16_t column, int16_t row, uint8_t code) {
  if (surface_.text_mode()) {
    PutCell(column, surface_.limits.max_y - row, code);
  } else {
    // Turns a row from the top into the cell's bottom line: row 0 with a max_y of 479 and a height
    // of 16 gives 464.
    PutCell(int32_t{column} * cell_.width,
            surface_.limits.max_y - int32_t{row} * cell_.height - cell_.height + 1, code);
  }
}

int16_t TextModule::ScreenColumns() const {
  return static_cast<int16_t>((surface_.limits.max_x + 1) / std::max<int>(1, cell_.width));
}

int16_t TextModule::ScreenRows() const {
  return static_cast<int16_t>((surface_.limits.max_y + 1) / std::max<int>(1, cell_.height));
}

// Fills the full screen width whatever the clip window: short text is padded with spaces, which
// also wipes what the row showed before, and longer text is cut off.
void TextModule::WriteRow(int16_t row, std::string_view text, uint32_t foreground,
                          uint32_t background) {
  const uint32_t saved_fg = surface_.colours.text, saved_bg = surface_.colours.text_background;
  surface_.colours.text = foreground;
  surface_.colours.text_background = background;
  for (int16_t column = 0; column < ScreenColumns(); ++column) {
    const size_t i = static_cast<size_t>(column);
    PutCellAt(column, row, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
  }
  surface_.colours.text = saved_fg;
  surface_.colours.text_background = saved_bg;
}

// --- console output ------------------------------------------------------------------------

void TextModule::WriteConsole(std::string_view bytes) {
  const CellWindow& w = window_;
  for (const char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    switch (b) {
      case kTab:
        // Tab stops are every 8 columns counted from screen column 0, not from the window's left
        // edge: column 3 goes to 8, and 8 to 16.
        console_column = static_cast<int16_t>((console_column / 8 + 1) * 8);
        if (console_column > w.right) console_column = w.right;
        break;
      case kReturn:
        console_column = w.left;
        break;
      case kLineFeed:
        // A line feed also returns to the left edge. On the bottom row it stays there, unlike a
        // character that runs past the right edge.
        if (console_row < w.bottom) ++console_row;
        console_column = w.left;
        break;
      case kBackspace:
        // Moves the cursor without erasing; from the left edge it goes to the end of the row
        // above, and at the top-left cell it stays.
        if (console_column > w.left) {
          --console_column;
        } else if (console_row > w.top) {
          --console_row;
          console_column = w.right;
        }
        break;
      default:
        PutCellAt(console_column, console_row, b);
        if (++console_column > w.right) {
          console_column = w.left;
          // the console does not scroll: after the bottom row it goes on at the top
          console_row = console_row >= w.bottom ? w.top : static_cast<int16_t>(console_row + 1);
        }
        break;
    }
  }
}

// --- the cursor ----------------------------------------------------------------------------

void TextModule::ShowCursor() {
  if (surface_.text_mode()) {
    const int column = position.x, row = surface_.limits.max_y - position.y;
    // The hardware cursor takes a cell number counted along the rows: column 5 of row 2 on an
    // 80-column screen is 165.
    uint16_t cell = static_cast<uint16_t>(row * (surface_.limits.max_x + 1) + column);
    // a second show at the same cell moves it off the screen
    if (cursor_shown_ && cursor_at_.x == position.x && cursor_at_.y == position.y) {
      cell = 0xFFFF;
      cursor_shown_ = false;
    } else {
      cursor_shown_ = true;
    }
    cursor_at_ = position;
    const uint16_t crtc = surface_.current_mode == MakeModeName('2') ? kMonoCrtc : kColourCrtc;
    // Registers 0Eh and 0Fh hold the high and low byte of the cursor address.
    video_.hardware().WriteIndexed(crtc, 0x0E, static_cast<uint8_t>(cell >> 8));
    video_.hardware().WriteIndexed(crtc, 0x0F, static_cast<uint8_t>(cell));
    return;
  }
  if (cursor_character == 0xFF) return;
  const bool was_xor = surface_.xor_drawing;
  // Under XOR a second call with the same position, character, font and colours restores the
  // pixels, so ShowCursor also removes the graphics cursor.
  surface_.xor_drawing = true;
  PutCell(position.x, position.y, cursor_character);
  surface_.xor_drawing = was_xor;
}

void TextModule::HideCursor() {
  // Graphics modes have no hardware cursor to move; there the cursor goes away by a second
  // ShowCursor.
  if (!surface_.text_mode()) return;
  const uint16_t crtc = surface_.current_mode == MakeModeName('2') ? kMonoCrtc : kColourCrtc;
  video_.hardware().WriteIndexed(crtc, 0x0E, 0xFF);
  video_.hardware().WriteIndexed(crtc, 0x0F, 0xFF);
  // Without this the next ShowCursor at the same cell would count as a second show and keep the
  // cursor hidden.
  cursor_shown_ = false;
}

}  // namespace kesto
