// Dispatching a built-in function by code, the argument and result helpers, and the bodies of
// the number, memory and port functions, eval, def and the font widths.
#include "expr/functions.h"

#include "expr/expressions.h"
#include "expr/function_table.h"
#include "library/random_generator.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr int kMemoryError = 21;
// One byte for each of the 256 codes plus the four metric bytes that Widths stores behind them.
constexpr uint16_t kWidthsBytes = 260;

pc::FarPtr Address(uint32_t packed) {
  return pc::FarPtr::FromPacked(packed);
}

}  // namespace

// Integer arithmetic on the cell size of 8 yields the small numbers: 8 / 10 + 1 is 1, 8 / 2 is 4
// and 8 / 8 is 1. quicktext and monospace keep their false defaults, and codes 128 to 255 keep
// width 0.
FontMetrics BuiltinFontMetrics() {
  FontMetrics m;
  m.has_font = true;
  m.text_mode = true;
  m.cell_width = 8;
  m.cell_height = 8;
  m.max_width = 8;
  m.gap = 8 / 10 + 1;
  m.space_width = 8 / 2;
  m.line_gap = 8 / 8;
  for (int c = 0; c < 128; ++c) m.widths[c] = 8;
  return m;
}

// metrics_ holds the function, not a finished FontMetrics, so width and widths ask afresh on each
// call and follow a source set later.
Functions::Functions(Program& program)
    : program_(program),
      values_(program.expr().values()),
      dos_(program.machine(), program.data(), program.heap(), program.files()),
      metrics_(BuiltinFontMetrics) {}

// --- helpers ---------------------------------------------------------------------------------

int32_t Functions::Number(uint16_t slot) {
  return values_.ValueToNumber(values_.Get(slot));
}

// `out` is a copy of the characters, so it stays usable after the slot's block has been released
// or rewritten.
bool Functions::Text(uint16_t slot, std::string& out) {
  if (!values_.ValueToText(slot)) {
    program_.expr().evaluator().set_pending_error(kMemoryError);
    return false;
  }
  out = values_.TextView(values_.Get(slot));
  return true;
}

// Callers compute `value` from the arguments before the call, so releasing the slots first loses
// nothing. A value of 0 means that it could not be made: the arguments are gone by then too, error
// 21 is pending and the first slot is not set.
bool Functions::Result(std::span<const uint16_t> slots, uint16_t value) {
  for (uint16_t slot : slots) values_.Release(slot);
  if (value == 0) {
    program_.expr().evaluator().set_pending_error(kMemoryError);
    return false;
  }
  values_.Set(slots[0], value);
  return true;
}

// The number is narrowed to 16 bits, so 40000 would come back as -25536. Bodies whose results can
// pass 32,767 use LongResult instead.
bool Functions::ShortResult(std::span<const uint16_t> slots, int32_t n) {
  return Result(slots, values_.MakeShort(static_cast<int16_t>(n)));
}

bool Functions::LongResult(std::span<const uint16_t> slots, int32_t n) {
  return Result(slots, values_.MakeLong(n));
}

bool Functions::TextResult(std::span<const uint16_t> slots, std::string_view text) {
  return Result(slots, values_.MakeText(text));
}

// The range must lie inside the text, which the callers ensure by clamping. They also read their
// numeric arguments beforehand, because the slots after the first are released here. For "hello"
// with from 1 and length 3, "ell" moves to the front, the NUL goes to offset 3 and the block is
// resized to 4 bytes.
bool Functions::ShrinkText(std::span<const uint16_t> slots, size_t from, size_t length) {
  // The text block is kept and shrunk: the characters move to its front.
  for (size_t i = 1; i < slots.size(); ++i) values_.Release(slots[i]);
  DataSegment& ds = values_.ds();
  const uint16_t text = values_.Get(slots[0]);
  // The move has to come before the NUL: in the example above, offset 3 still holds the last
  // wanted character until it has been moved.
  ds.Move(text, static_cast<uint16_t>(text + from), static_cast<uint32_t>(length));
  ds.Write8(static_cast<uint16_t>(text + length), 0);
  const uint16_t shrunk = program_.heap().NearResize(text, static_cast<uint16_t>(length + 1));
  // When the resize gives 0, the slot keeps its old address, where the shortened text already
  // stands.
  if (shrunk != 0) values_.Set(slots[0], shrunk);
  return true;
}

// --- dispatch --------------------------------------------------------------------------------

bool Functions::ApplyFunction(uint16_t code, std::span<const uint16_t> slots) {
  // The bodies read slots[0] without a check of their own, and Result writes there.
  if (slots.empty()) return false;
  switch (code) {
    case kFnAsc:
    case kFnChr:
    case kFnDec:
    case kFnHex:
    case kFnInstr:
    case kFnInstr3:
    case kFnLeft:
    case kFnLen:
    case kFnLower:
    case kFnMid:
    case kFnPad:
    case kFnRight:
    case kFnRinstr:
    case kFnRinstr3:
    case kFnString:
    case kFnUpper:
      return ApplyText(code, slots);
    case kFnAppend:
    case kFnClose:
    case kFnCreate:
    case kFnOpen:
    case kFnRead:
    case kFnRead3:
    case kFnRead4:
    case kFnSeek:
    case kFnSeekkl:
    case kFnSize:
    case kFnWrite:
    case kFnWrite3:
    case kFnWrite4:
      return ApplyFile(code, slots);
    case kFnChdir:
    case kFnDelete:
    case kFnGetdir:
    case kFnMkdir:
    case kFnRename:
    case kFnRmdir:
      return ApplyDos(code, slots);
    default:
      // Codes not listed above land here as well; ApplyMemory answers false for those it does not
      // know.
      return ApplyMemory(code, slots);
  }
}

// --- numbers, memory, ports ------------------------------------------------------------------

bool Functions::ApplyMemory(uint16_t code, std::span<const uint16_t> slots) {
  pc::Memory& memory = program_.machine().memory();
  switch (code) {
    case kFnAbs: {
      // The negation is done unsigned, because negating the lowest int32_t would overflow as a
      // signed operation. That one value, -2147483648, comes back unchanged.
      const uint32_t n = static_cast<uint32_t>(Number(slots[0]));
      return LongResult(slots, static_cast<int32_t>(static_cast<int32_t>(n) < 0 ? 0u - n : n));
    }
    case kFnSeg:
      // The argument's value is not looked at. A Long keeps segments from 0x8000 up positive.
      return LongResult(slots, program_.data().segment());
    case kFnSqrt:
      return LongResult(slots, Sqrt(static_cast<uint32_t>(Number(slots[0]))));
    case kFnRandom: {
      // The bounds may come in either order and are cut to 16 bits. Arguments 6 and 1 give lo 1,
      // hi 6 and a range of 6, both ends included.
      const int16_t a = static_cast<int16_t>(Number(slots[0]));
      const int16_t b = static_cast<int16_t>(Number(slots[1]));
      const int16_t lo = a < b ? a : b;
      const int16_t hi = a < b ? b : a;
      const uint16_t range = static_cast<uint16_t>(hi - lo + 1);
      return ShortResult(slots, lo + program_.random().RandomBelow(range));
    }
    case kFnIn:
      return ShortResult(slots,
                         program_.machine().ports().In8(static_cast<uint16_t>(Number(slots[0]))));
    case kFnPeek:
      return ShortResult(slots, memory.Read8(Address(static_cast<uint32_t>(Number(slots[0])))));
    case kFnPeekl:
      return LongResult(
          slots,
          static_cast<int32_t>(memory.Read32(Address(static_cast<uint32_t>(Number(slots[0]))))));
    case kFnPeekw:
      // The word becomes a signed Short, so 0xFFFF reads as -1; the form with separate segment and
      // offset below returns a Long and gives 65535 for the same word.
      return ShortResult(
          slots,
          static_cast<int16_t>(memory.Read16(Address(static_cast<uint32_t>(Number(slots[0]))))));
    case kFnPeek2:
    case kFnPeekl2:
    case kFnPeekw2: {
      // Here the segment and the offset are separate arguments, where the forms above take one
      // packed far address.
      const pc::FarPtr at{static_cast<uint16_t>(Number(slots[0])),
                          static_cast<uint16_t>(Number(slots[1]))};
      const uint32_t n = code == kFnPeek2    ? memory.Read8(at)
                         : code == kFnPeekw2 ? memory.Read16(at)
                                             : memory.Read32(at);
      return LongResult(slots, static_cast<int32_t>(n));
    }
    case kFnDef: {
      std::string name;
      if (!Text(slots[0], name)) return false;
      // FindVariable gives 0 for a name it does not find, which becomes the result 0; a variable
      // that exists gives 1, whatever its value.
      return ShortResult(slots, program_.expr().variables().FindVariable(name) != 0 ? 1 : 0);
    }
    case kFnEval: {
      // The text is evaluated where it lies, as one word; its block goes once the value exists.
      if (!values_.ValueToText(slots[0])) {
        program_.expr().evaluator().set_pending_error(kMemoryError);
        return false;
      }
      // The slot's value is the near address of the text, so it serves directly as the evaluator's
      // starting cursor.
      uint16_t cursor = values_.Get(slots[0]);
      const uint16_t value = program_.expr().evaluator().EvaluateExpression(cursor);
      // A failed evaluation leaves the slot as it is, still holding the text.
      if (value == 0) return false;
      values_.Release(slots[0]);
      values_.Set(slots[0], value);
      return true;
    }
    case kFnWidth: {
      std::string text;
      if (!Text(slots[0], text)) return false;
      return ShortResult(slots, Width(text, metrics_()));
    }
    case kFnWidths:
      return Widths(slots);
    default:
      return false;
  }
}

uint16_t Functions::Sqrt(uint32_t n) {
  // Bit pair by bit pair from the top, with 16-bit root and rest, in 15 rounds.
  uint16_t root = 0;
  uint16_t rest = 0;
  for (int round = 0; round < 15; ++round) {
    root = static_cast<uint16_t>(root * 2);
    const unsigned shift = 30 - 2 * round;
    rest = static_cast<uint16_t>(rest * 4 + ((n >> shift) & 3));
    if (rest > root) {
      ++root;
      rest = static_cast<uint16_t>(rest - root);
      ++root;
    }
  }
  return root;
}

// The order of the tests matters. Line ends and Ctrl-Z count in every mode, but text mode and
// quicktext add their fixed amount before control sequences and code 255 are looked at, so there a
// backslash is a character like the others. Without a font the answer is 0, even in text mode.
int32_t Functions::Width(std::string_view text, const FontMetrics& m) {
  if (!m.has_font) return 0;
  int32_t sum = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 26) break;  // Ctrl-Z ends the text
    if (c == '\r' || c == '\n') {
      sum = 0;  // the width of the last line
      continue;
    }
    if (m.text_mode) {
      ++sum;
      continue;
    }
    if (m.quicktext) {
      sum += m.cell_width;
      continue;
    }
    if (c == '\\') {
      // a text control sequence: backslash, digits, then "." or "!"
      size_t j = i + 1;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      // At least one digit and the closing mark are required. "\12." adds no width, while "\." or
      // an unfinished "\12" is measured character by character. Setting i to the mark lets the
      // loop's own increment step past it.
      if (j > i + 1 && j < text.size() && (text[j] == '.' || text[j] == '!')) {
        i = j;
        continue;
      }
    }
    // Code 255 moves the position back by one pixel and gets no gap.
    if (c == 255) {
      --sum;
      continue;
    }
    if (m.monospace) {
      // as the text drawing advances monospaced text: the widest character and the gap
      sum += m.max_width + m.gap;
      continue;
    }
    const uint8_t width = c == ' ' ? m.space_width : m.widths[c];
    sum += width;
    // A code without a glyph adds neither width nor gap. With width 8, space width 4 and gap 1, "a
    // b" measures 9 + 5 + 9 = 23; the gap after the last character is included.
    if (width != 0) sum += m.gap;
  }
  return sum;
}

bool Functions::Widths(std::span<const uint16_t> slots) {
  const pc::FarPtr to = Address(static_cast<uint32_t>(Number(slots[0])));
  const FontMetrics m = metrics_();
  // Without a font the destination memory is left untouched, and the result is 0 all the same.
  if (m.has_font) {
    std::array<uint8_t, kWidthsBytes> table{};
    for (int c = 0; c < 256; ++c) {
      const uint8_t width = c == ' ' ? m.space_width : m.widths[c];
      // Unlike FontMetrics::widths, the stored width already includes the gap: with the built-in
      // font 9 for a letter, 5 for the space and 0 for codes from 128 up.
      table[c] = static_cast<uint8_t>(width == 0 ? 0 : width + m.gap);
    }
    // These offsets are the layout that a script finds at its address, so their order has to stay.
    table[256] = m.gap;
    table[257] = m.line_gap;
    table[258] = m.cell_width;
    table[259] = m.cell_height;
    // byte by byte, so that the copy wraps inside the segment as the program's would
    pc::Memory& memory = program_.machine().memory();
    for (uint16_t i = 0; i < kWidthsBytes; ++i) {
      memory.Write8(pc::FarPtr{to.seg, static_cast<uint16_t>(to.off + i)}, table[i]);
    }
  }
  return ShortResult(slots, 0);
}

}  // namespace kesto
