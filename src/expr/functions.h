// The bodies of the 41 built-in functions, applied by the evaluator by code: texts, numbers,
// memory and ports, files through the file layer, and the DOS services of drives and
// directories. Every body takes its arguments from operand stack slots (first argument first),
// consumes them all and leaves its result in the first slot. File and DOS failures are results
// (0 or -1), never reports; the last DOS error is kept for the error texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "expr/evaluator.h"
#include "expr/functions_dos.h"

namespace kesto {

class Program;
class Values;

// What width and widths need to know of the current font and the screen. The text module
// supplies the real answer; until it does, the built-in font in the text mode the interpreter
// starts in answers (BuiltinFontMetrics).
struct FontMetrics {
  bool has_font = false;
  bool text_mode = true;  // character cells: every character counts 1
  bool quicktext = false;
  bool monospace = false;
  uint8_t gap = 0;       // pixels after every character with a width
  uint8_t line_gap = 0;  // the vertical gap
  uint8_t space_width = 0;
  uint8_t cell_width = 0;  // the character width
  uint8_t cell_height = 0;
  uint8_t max_width = 0;
  std::array<uint8_t, 256> widths{};  // glyph width of each code, 0 for no glyph
};

// The built-in 8 x 8 font as it stands before a graphics mode gave it a width table: codes 0
// to 127 a full cell wide, space width 4, gaps 1.
FontMetrics BuiltinFontMetrics();

class Functions : public FunctionBodies {
 public:
  using MetricsSource = std::function<FontMetrics()>;

  explicit Functions(Program& program);

  bool ApplyFunction(uint16_t code, std::span<const uint16_t> slots) override;

  // The text module answers for the current font once it exists.
  void set_metrics_source(MetricsSource source) { metrics_ = std::move(source); }
  FunctionDos& dos() { return dos_; }

  // Pure helpers, exposed for their tests.
  static uint16_t Sqrt(uint32_t n);
  static int32_t Width(std::string_view text, const FontMetrics& metrics);

 private:
  // --- argument helpers ----------------------------------------------------------------
  int32_t Number(uint16_t slot);
  // The argument as text (converting it in its slot); false (pending error 21) on no room.
  bool Text(uint16_t slot, std::string& out);
  // Frees every argument and puts `value` in the first slot; false when it could not be made.
  bool Result(std::span<const uint16_t> slots, uint16_t value);
  bool ShortResult(std::span<const uint16_t> slots, int32_t n);
  bool LongResult(std::span<const uint16_t> slots, int32_t n);
  bool TextResult(std::span<const uint16_t> slots, std::string_view text);
  // Writes `text` over the text in the first slot and shrinks its block.
  bool ShrinkText(std::span<const uint16_t> slots, size_t from, size_t length);

  // --- groups of bodies (functions_text.cpp, functions_files.cpp, functions.cpp) --------
  bool ApplyText(uint16_t code, std::span<const uint16_t> slots);
  bool ApplyFile(uint16_t code, std::span<const uint16_t> slots);
  bool ApplyDos(uint16_t code, std::span<const uint16_t> slots);
  bool ApplyMemory(uint16_t code, std::span<const uint16_t> slots);
  bool Search(std::span<const uint16_t> slots, bool backwards);
  bool Transfer(std::span<const uint16_t> slots, bool write);
  bool WriteValue(std::span<const uint16_t> slots);
  bool Widths(std::span<const uint16_t> slots);
  bool Chdir(std::span<const uint16_t> slots);
  bool Getdir(std::span<const uint16_t> slots);

  Program& program_;
  Values& values_;
  FunctionDos dos_;
  MetricsSource metrics_;
};

}  // namespace kesto
