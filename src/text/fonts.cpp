// Font records: their handles, the built-in font, width tables and gaps.
#include "text/fonts.h"

#include <algorithm>

#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_entry.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/memory.h"
#include "text/font_record.h"

namespace kesto {
namespace {

// Moves fonts between the FontData form and the interpreter's memory, where a near record holds
// the metrics and the handles of the glyph bytes and the optional width table. StoreFont and
// MakeBuiltinFont build a record and return 0 when memory runs short; Copy reads one back after
// checking it. MakeWidthTable and DefaultGaps complete an existing record, and the gaps are
// derived from the widths, so a width table has to be made first. A width table is 256 start
// columns followed by 256 end columns, each end being one past the last column.
constexpr uint16_t kWidthTableBytes = 512;
constexpr uint16_t kBuiltinCount = 128;
constexpr uint8_t kBuiltinCell = 8;
constexpr uint8_t kLetterN = 110;  // the blank of a proportional font is as wide as "n"

}  // namespace

// Without a width table a covered character ends at the full cell width, and a code outside the
// font ends at 0.
uint8_t FontCopy::End(uint8_t c) const {
  if (font.width_table) return (*font.width_table)[256 + c];
  return Covers(c) ? font.width : 0;
}

uint16_t Fonts::WriteHandle(const uint8_t* bytes, uint32_t size) {
  // the room is asked for first, so that a font too big for memory is a load error, not the
  // memory manager's fatal report
  const uint32_t paragraphs = (size + 15) / 16;
  // The probe takes a 16-bit paragraph count; 1000 bytes, for example, round up to 63 paragraphs.
  if (paragraphs > 0xFFFF) return 0;
  const uint16_t probe = handles_.FarAllocRetry(static_cast<uint16_t>(paragraphs));
  if (probe == 0) return 0;
  // The probe is released at once so that the real allocation can use the same room.
  handles_.arena().FarFree(probe);
  const uint16_t handle = handles_.HandleAllocSized(size);
  if (handle == 0) return 0;
  const pc::FarPtr at = handles_.HandleOpen(handle);
  memory_.WriteBlock(at.Linear(), std::span<const uint8_t>(bytes, size));
  handles_.HandleTouchClose(handle);
  return handle;
}

// A block larger than asked is accepted and only its first `size` bytes are read; a smaller one
// fails before `out` is changed.
bool Fonts::ReadHandle(uint16_t handle, std::vector<uint8_t>& out, uint32_t size) {
  if (handle == 0) return false;
  if (handles_.Entry(handle).size() < size) return false;
  out.resize(size);
  const pc::FarPtr at = handles_.HandleOpen(handle);
  memory_.ReadBlock(at.Linear(), out);
  handles_.HandleClose(handle);
  return true;
}

uint16_t Fonts::StoreFont(const FontData& font) {
  // The record starts zeroed, so a font without a width table keeps handle 0 there, and the gaps
  // stay 0 until DefaultGaps sets them.
  const uint16_t record = heap_.NearAllocZero(kKindFont, 1);
  if (record == 0) return 0;
  FontRecordView view(data_, record);
  const uint32_t size = static_cast<uint32_t>(font.glyphs.size());
  const uint16_t glyphs = size == 0 ? 0 : WriteHandle(font.glyphs.data(), size);
  if (glyphs == 0) {
    heap_.NearFree(record);
    return 0;
  }
  // The handle goes into the record before the widths are tried, because the failure path below
  // relies on NearFree finding it there.
  view.set_glyphs(glyphs);
  if (font.width_table) {
    const uint16_t widths = WriteHandle(font.width_table->data(), kWidthTableBytes);
    if (widths == 0) {
      heap_.NearFree(record);  // frees the glyph handle with it
      return 0;
    }
    view.set_widths(widths);
  }
  view.set_data_size(size);
  // The field is one byte, so 256 is stored as 0 and view.count() turns it back into 256.
  view.set_count(font.count);
  view.set_first(font.first);
  view.set_width(font.width);
  view.set_height(font.height);
  view.set_bytes_per_char(font.bytes_per_char);
  view.set_max_width(font.max_width);
  return record;
}

// The record refers to glyphs already at a fixed address, 128 characters of 8 bytes or 1024 bytes,
// and copies none. In an 8 by 8 cell each row is one byte, so kBuiltinCell serves as width, height
// and bytes per character.
uint16_t Fonts::MakeBuiltinFont() {
  const uint16_t record = heap_.NearAllocZero(kKindFont, 1);
  if (record == 0) return 0;
  const uint32_t size = uint32_t{kBuiltinCount} * kBuiltinCell;
  const uint16_t glyphs =
      handles_.HandleAllocForeign(pc::FarPtr{kBuiltinFontSegment, kBuiltinFontOffset}, size);
  if (glyphs == 0) {
    heap_.NearFree(record);
    return 0;
  }
  FontRecordView view(data_, record);
  view.set_glyphs(glyphs);
  view.set_data_size(size);
  view.set_count(kBuiltinCount);
  view.set_first(0);
  view.set_width(kBuiltinCell);
  view.set_height(kBuiltinCell);
  view.set_bytes_per_char(kBuiltinCell);
  view.set_max_width(kBuiltinCell);
  return record;
}

// On false, `out` may already be partly overwritten, so callers must not use it.
bool Fonts::Copy(uint16_t record, FontCopy& out) {
  if (record == 0 || heap_.Kind(record) != kKindFont) return false;
  FontRecordView view(data_, record);
  FontData& f = out.font;
  f.count = view.count();
  f.first = view.first();
  f.width = view.width();
  f.height = view.height();
  f.bytes_per_char = view.bytes_per_char();
  f.max_width = view.max_width();
  // the glyphs the metrics describe must all be there
  const uint32_t need = uint32_t{f.count} * f.bytes_per_char;
  // A 12 by 16 cell needs 2 bytes per row, so only 32 bytes per character is accepted.
  if (f.bytes_per_char != RowBytes(f.width) * f.height) return false;
  if (!ReadHandle(view.glyphs(), f.glyphs, need)) return false;
  f.width_table.reset();
  if (view.widths() != 0) {
    std::vector<uint8_t> table;
    if (!ReadHandle(view.widths(), table, kWidthTableBytes)) return false;
    std::array<uint8_t, 512> widths{};
    std::copy(table.begin(), table.end(), widths.begin());
    // a column past the cell would read the next glyph's bytes
    for (int c = 0; c < 256; ++c) {
      widths[256 + c] = std::min(widths[256 + c], f.width);
      // The end is limited first, so the start can never exceed it: in a cell 8 wide, columns 10
      // and 12 both become 8, a width of 0 rather than a negative one.
      widths[c] = std::min(widths[c], widths[256 + c]);
    }
    f.width_table = widths;
  }
  out.char_gap = view.char_gap();
  out.space_width = view.space_width();
  out.line_gap = view.line_gap();
  return true;
}

// An existing table is kept. Otherwise the ink of the copied glyphs is measured, and any failure
// leaves the record unchanged.
void Fonts::MakeWidthTable(uint16_t record) {
  FontRecordView view(data_, record);
  if (view.widths() != 0) return;
  FontCopy copy;
  if (!Copy(record, copy)) return;
  const std::array<uint8_t, 512> table = InkWidthTable(copy.font);
  const uint16_t widths = WriteHandle(table.data(), kWidthTableBytes);
  if (widths == 0) return;  // drawn at full cell width, as before
  view.set_widths(widths);
  // The widest character is now measured from ink instead of the cell, which changes what
  // DefaultGaps computes afterwards.
  view.set_max_width(WidestCharacter(table));
}

void Fonts::DefaultGaps(uint16_t record, bool monospace) {
  FontRecordView view(data_, record);
  if (monospace) {
    view.set_char_gap(1);
    view.set_space_width(static_cast<int16_t>(view.max_width()));
  } else {
    // A cell 8 wide gets a gap of 1 pixel, one 20 wide a gap of 3.
    view.set_char_gap(static_cast<int16_t>(view.width() / 10 + 1));
    // Half the widest character stands when there is no table, no "n", or the table cannot be
    // read.
    int16_t space = static_cast<int16_t>(view.max_width() / 2);
    const bool covers_n = kLetterN >= view.first() && kLetterN - view.first() < view.count();
    if (view.widths() != 0 && covers_n) {
      std::vector<uint8_t> table;
      if (ReadHandle(view.widths(), table, kWidthTableBytes)) {
        // An "n" with ink from column 1 up to end 7 makes the blank 6 pixels wide.
        space = static_cast<int16_t>(table[256 + kLetterN] - table[kLetterN]);
      }
    }
    view.set_space_width(space);
  }
  // A height of 16 gives 2 pixels between lines; below 8 it gives none.
  view.set_line_gap(static_cast<int16_t>(view.height() / 8));
}

}  // namespace kesto
