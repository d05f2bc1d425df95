// Values of the system variables: registered sources, the settings kept by the set keywords,
// and the interpreter state every build has (memory figures, the script text, the call depth).
#include "expr/system_variables.h"

#include <string>

#include "expr/find_keyword.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "library/library.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "script/current_script.h"
#include "script/script_engine.h"
#include "startup/dos_calls.h"
#include "startup/program.h"
#include "startup/startup.h"

namespace kesto {
namespace {

// Builds a fresh value block for a system variable asked for by name. The name is looked up in the
// keyword table, and Make then takes one of three paths: font figures come from the font source,
// the version, font name and screen mode are built as texts, and the rest are numbers. A number
// travels as an int32_t from NumberOf, where a registered source goes before Default, and TypeOf
// picks the block it ends up in.
enum class Type { kShort, kLong, kText, kFarAddress };

// Make has already dealt with the text variables and the font figures when it asks here. A
// variable that can pass 32767 has to be listed as long, or Make cuts it to 16 bits.
Type TypeOf(SystemVariable v) {
  switch (v) {
    case kSvElapsed:
    case kSvEmsfree:
    case kSvFontadr:
    case kSvLoop:
    case kSvMemfree:
    case kSvMemused:
    case kSvNearmem:
    case kSvPsp:
    case kSvTotalfree:
    case kSvXmsfree:
      return Type::kLong;
    case kSvFont:
    case kSvVersion:
    case kSvVmode:
      return Type::kText;
    case kSvTxtbuf:
      return Type::kFarAddress;
    default:
      return Type::kShort;
  }
}

bool NeedsFont(SystemVariable v) {
  return v == kSvFontadr || v == kSvFontxsize || v == kSvFontysize || v == kSvGap || v == kSvSgap ||
         v == kSvVgap;
}

}  // namespace

SystemVariables::SystemVariables(Program& program, Values& values, ScriptSettings& settings)
    : program_(program), values_(values), settings_(settings) {}

// The last source set for a variable wins, and an empty one brings Default back.
void SystemVariables::SetSource(SystemVariable variable, NumberSource source) {
  sources_[variable] = std::move(source);
}

int32_t SystemVariables::Default(SystemVariable v) {
  switch (v) {
    case kSvCenter:
      return settings_.center;
    case kSvCliptext:
      return settings_.cliptext;
    case kSvRight:
      return settings_.right;
    case kSvWrap:
      return settings_.wrap;
    case kSvMouse:
      // the driver's answer at start (-1), or 1 after set fakemouse on
      return static_cast<int16_t>(settings_.mouse_available);
    case kSvKlfs:
      return program_.library().library_number();
    case kSvMaxx:
      return 639;
    case kSvMaxy:
      return 199;
    case kSvRuntime:
      return 1;
    case kSvNearmem:
      return values_.heap().NearFreeBytes();
    case kSvPsp:
      // The segment goes in the high word with offset 0: 0x1234 reads as 0x12340000.
      return static_cast<int32_t>(uint32_t{program_.startup().psp()} << 16);
    case kSvMemused:
      return static_cast<int32_t>(program_.startup().recorded_memory_used());
    case kSvMemfree: {
      // Asking for more than DOS can give answers with the largest free block.
      const DosResult probe = program_.dos().Allocate(0xFFFF);
      if (probe.ok()) {
        // Given back at once, so that reading the variable does not use up the memory it measures.
        program_.dos().Free(probe.value);
        return 0xFFFF * 16;
      }
      // The failed call's value counts 16-byte paragraphs: 0x1000 gives 65536 bytes.
      return static_cast<int32_t>(uint32_t{probe.value} * 16);
    }
    case kSvTotalfree:
      // Going through NumberOf lets registered sources count; without them the ems and xms parts
      // are 0.
      return NumberOf(kSvEmsfree) + NumberOf(kSvXmsfree) + NumberOf(kSvMemfree);
    case kSvSptr:
      return static_cast<int32_t>(program_.engine().returns().depth());
    case kSvTxtbuf:
      return static_cast<int32_t>((uint32_t{values_.ds().segment()} << 16) |
                                  program_.script().text());
    case kSvTxtlen:
      return program_.script().has_text() ? program_.script().length() : 0;
    case kSvVmode:
      return program_.startup().mode_on_screen();
    default:
      return 0;
  }
}

int32_t SystemVariables::NumberOf(SystemVariable v) {
  if (sources_[v]) return sources_[v]();
  return Default(v);
}

std::optional<uint16_t> SystemVariables::FindSystemVariable(std::string_view name) {
  const uint16_t index = FindKeyword(name, kSystemVariableNames);
  if (index == 0) return std::nullopt;
  return Make(static_cast<SystemVariable>(index));
}

uint16_t SystemVariables::Make(SystemVariable v) {
  if (NeedsFont(v)) {
    const std::optional<FontFigures> font = font_ ? font_() : std::nullopt;
    // Without a font all six read as a long 0, even those that are otherwise shorts.
    if (!font) return values_.MakeLong(0);
    switch (v) {
      case kSvFontadr:
        return values_.MakeLong(static_cast<int32_t>(font->address));
      case kSvFontxsize:
        return values_.MakeShort(font->char_width);
      case kSvFontysize:
        return values_.MakeShort(font->char_height);
      case kSvGap:
        return values_.MakeShort(font->gap);
      case kSvSgap:
        return values_.MakeShort(font->space_advance);
      default:
        return values_.MakeShort(font->vertical_gap);
    }
  }
  switch (v) {
    case kSvVersion:
      return values_.MakeText(kVersionText);
    case kSvFont: {
      const uint16_t name = font_name_ ? font_name_() : 0;
      // The name block stays with its source; the caller gets a copy it may free.
      return name != 0 ? values_.Copy(name) : values_.MakeLong(0);
    }
    case kSvVmode: {
      const uint16_t mode = static_cast<uint16_t>(NumberOf(kSvVmode));
      std::string text;
      // Up to two characters are packed in the word, low byte first, and zero bytes are left out:
      // 0x3031 gives "10" and 0x0037 gives "7".
      if ((mode & 0xFF) != 0) text.push_back(static_cast<char>(mode & 0xFF));
      if ((mode >> 8) != 0) text.push_back(static_cast<char>(mode >> 8));
      return values_.MakeText(text);
    }
    default:
      break;
  }
  const int32_t n = NumberOf(v);
  switch (TypeOf(v)) {
    case Type::kLong:
      return values_.MakeLong(n);
    case Type::kFarAddress:
      return values_.MakeFarAddress(static_cast<uint32_t>(n));
    default:
      // Keeps the low 16 bits as a signed number, so a source that returns 65535 reads as -1.
      return values_.MakeShort(static_cast<int16_t>(n));
  }
}

}  // namespace kesto
