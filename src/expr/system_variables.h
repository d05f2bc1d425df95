// The read-only system variables (@maxx, @elapsed, @vmode, ...): a sorted name table and, for
// each name, where its value comes from. The modules that own a variable's state register a
// source for it; until one does, the variable reads its value at start (maxx 639, maxy 199,
// wrap 1, the settings kept here) or 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "expr/keyword_tables.h"

namespace kesto {

class Program;
class Values;
struct ScriptSettings;

// The version text: 50 characters.
inline constexpr std::string_view kVersionText =
    "Version 5.0 - Jun 03 1993  Kesto for modern hosts.";
static_assert(kVersionText.size() == 50);

// The metrics of the current font that @fontadr, @fontxsize, @fontysize, @gap, @sgap and
// @vgap read.
struct FontFigures {
  uint32_t address = 0;  // far address of the font data (its handle opened)
  int16_t char_width = 0;
  int16_t char_height = 0;
  int16_t gap = 0;
  int16_t space_advance = 0;  // space width plus gap
  int16_t vertical_gap = 0;
};

class SystemVariables {
 public:
  using NumberSource = std::function<int32_t()>;
  // The current font (looked up, loaded if needed); nullopt when there is none.
  using FontSource = std::function<std::optional<FontFigures>()>;
  // The near value block of the current font's name (copied by @font); 0 when none.
  using FontNameSource = std::function<uint16_t()>;

  SystemVariables(Program& program, Values& values, ScriptSettings& settings);

  // The system variable of that name (as written after "@", lowered) as a new value; nullopt
  // when it is none. A value of 0 means the near heap had no room.
  std::optional<uint16_t> FindSystemVariable(std::string_view name);

  // Registers where a numeric variable's value comes from.
  void SetSource(SystemVariable variable, NumberSource source);
  void SetFontSource(FontSource source) { font_ = std::move(source); }
  void SetFontNameSource(FontNameSource source) { font_name_ = std::move(source); }

  // The number a variable reads now (texts give 0), for tests and the debug display.
  int32_t NumberOf(SystemVariable variable);

 private:
  int32_t Default(SystemVariable variable);
  uint16_t Make(SystemVariable variable);

  Program& program_;
  Values& values_;
  ScriptSettings& settings_;
  std::array<NumberSource, kSystemVariableNames.size()> sources_{};
  FontSource font_;
  FontNameSource font_name_;
};

}  // namespace kesto
