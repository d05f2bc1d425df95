// fload, font, fgaps, fstyle, text and cursor, the font buffers they name, and what the text
// module hooks into the rest of the program: the run's start and end, mode changes and the
// window, the font system variables, width() and widths(), and standard output.
#include "text/text_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "expr/expressions.h"
#include "expr/functions.h"
#include "expr/set_keywords.h"
#include "expr/settings.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "input/mouse.h"
#include "input/timer.h"
#include "library/file_layer.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "script/error_messages.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "text/font_file.h"
#include "text/font_record.h"
#include "text/text_module.h"
#include "video/video.h"

namespace kesto {
namespace {

constexpr std::string_view kFontExtensions[] = {".set", ".fnt"};
constexpr uint16_t kReadPiece = 0x8000;  // bytes read through the transfer block at a time

std::string Text(Program& program, uint16_t value) {
  return value != 0 ? program.expr().values().TextOf(value) : std::string();
}

int32_t Number(Program& program, uint16_t value) {
  return program.expr().values().ValueToNumber(value);
}

// The variable of a font buffer name: the record it holds, 0 when it holds nothing, nullopt
// when there is no such variable or it holds something else.
std::optional<uint16_t> FindFont(Program& program, std::string_view name) {
  const uint16_t field = program.expr().variables().FindVariable(BufferVariableName(name, 'f'));
  if (field == 0) return std::nullopt;
  const uint16_t value = program.expr().values().Get(field);
  if (value == 0 || value == kNearBorrowed) return uint16_t{0};
  if (program.heap().Kind(value) != kKindFont) return std::nullopt;
  return value;
}

// Binds `record` to the buffer variable, freeing what it held; false on no room.
bool BindFont(Program& program, std::string_view name, uint16_t record) {
  Variables& variables = program.expr().variables();
  Values& values = program.expr().values();
  const std::string variable = BufferVariableName(name, 'f');
  uint16_t field = variables.FindVariable(variable);
  if (field != 0) {
    values.Release(field);
  } else {
    field = variables.NewGlobal(variable);
  }
  if (field == 0) {
    program.heap().NearFree(record);
    return false;
  }
  values.Set(field, record);
  return true;
}

// "f0" holds the built-in font: bound at the start of every run and whenever it is found empty.
std::optional<uint16_t> FindOrMakeFont(Program& program, std::string_view name) {
  std::optional<uint16_t> found = FindFont(program, name);
  if (BufferVariableName(name, 'f') != "f0" || (found && *found != 0)) return found;
  // before the memory manager is up there is no run and no font
  if (program.handles().stores_down()) return std::nullopt;
  const uint16_t record = program.text().fonts().MakeBuiltinFont();
  if (record == 0 || !BindFont(program, "f0", record)) return std::nullopt;
  program.text().fonts().DefaultGaps(record, program.expr().settings().monospace != 0);
  return record;
}

// The whole of the file OpenInput found, read through a far block.
bool ReadWholeInput(Program& program, uint32_t size, std::vector<uint8_t>& out) {
  HandleManager& handles = program.handles();
  const uint16_t segment = handles.FarAllocRetry(kReadPiece / 16);
  if (segment == 0) return false;
  out.resize(size);
  bool ok = true;
  for (uint32_t at = 0; at < size && ok;) {
    const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(kReadPiece, size - at));
    ok = program.ReadInput(pc::FarPtr{segment, 0}, piece);
    program.machine().memory().ReadBlock(uint32_t{segment} << 4,
                                         std::span<uint8_t>(out.data() + at, piece));
    at += piece;
  }
  handles.arena().FarFree(segment);
  return ok;
}

// The buffer name a file word gives: its base name without folder and extension.
std::string BaseName(std::string file) {
  const size_t slash = file.find_last_of("\\/:");
  if (slash != std::string::npos) file = file.substr(slash + 1);
  file = file.substr(0, file.find('.'));
  for (char& c : file) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return file;
}

bool CheckPosition(Program& program, int32_t x, int32_t y) {
  const ClipRect& l = program.video().surface().limits;
  if (x < l.min_x || x > l.max_x) {
    program.ReportScriptError(kErrorXcoord);
    return false;
  }
  if (y < l.min_y || y > l.max_y) {
    program.ReportScriptError(kErrorYcoord);
    return false;
  }
  return true;
}

}  // namespace

void CommandFload(Program& program, WordList& words) {
  const std::string file = Text(program, words[1]);
  const std::string buffer = words[2] != 0 ? Text(program, words[2]) : BaseName(file);
  // the buffer: a value that is not a font is another object's
  const uint16_t field = program.expr().variables().FindVariable(BufferVariableName(buffer, 'f'));
  if (field != 0) {
    const uint16_t held = program.expr().values().Get(field);
    if (held != 0 && held != kNearBorrowed && program.heap().Kind(held) != kKindFont) {
      program.ReportScriptError(kErrorMismatchedObject);
      return;
    }
    program.expr().values().Release(field);
  }
  // load
  std::vector<uint8_t> bytes;
  const std::optional<uint32_t> size = program.OpenInput(file, kFontExtensions);
  bool read = size && *size != 0 && ReadWholeInput(program, *size, bytes);
  program.CloseInput();
  const std::optional<FontData> font = read ? ParseFontFile(bytes) : std::nullopt;
  if (!font) {
    program.ReportScriptError(kLoadErrorFont);
    return;
  }
  TextModule& text = program.text();
  const uint16_t record = text.fonts().StoreFont(*font);
  if (record == 0 || !BindFont(program, buffer, record)) {
    program.ReportScriptError(kLoadErrorMemory);
    return;
  }
  // select it, then give it its gaps
  text.set_font_name(BufferVariableName(buffer, 'f'));
  text.SelectFont();
  text.fonts().DefaultGaps(record, program.expr().settings().monospace != 0);
}

void CommandFont(Program& program, WordList& words) {
  TextModule& text = program.text();
  text.set_font_name(words[1] != 0 ? BufferVariableName(Text(program, words[1]), 'f') : "f0");
  text.SelectFont();
}

void CommandFgaps(Program& program, WordList& words) {
  TextModule& text = program.text();
  const uint16_t record = text.CurrentRecord();
  if (record == 0) return;
  text.fonts().DefaultGaps(record, program.expr().settings().monospace != 0);
  FontRecordView font(program.data(), record);
  const bool given = words[1] != 0;
  if (words[1] != 0) font.set_char_gap(static_cast<int16_t>(Number(program, words[1])));
  if (words[1] != 0 && words[2] != 0) {
    font.set_space_width(static_cast<int16_t>(Number(program, words[2]) - font.char_gap()));
  }
  if (words[1] != 0 && words[2] != 0 && words[3] != 0) {
    font.set_line_gap(static_cast<int16_t>(Number(program, words[3])));
  }
  if (given && (font.char_gap() > 255 || font.space_width() > 255 || font.line_gap() > 255)) {
    program.ReportScriptError(kErrorInvalidGap);
  }
}

void CommandFstyle(Program& program, WordList& words) {
  TextModule& text = program.text();
  text.shadow_x = 0;
  text.shadow_y = 0;
  const int32_t style = Number(program, words[1]);
  if (style < 0 || style > 8) {
    program.ReportScriptError(kErrorInvalidFontStyle);
    return;
  }
  text.style = static_cast<uint8_t>(style);
  if (words[2] != 0) {
    text.shadow_x = static_cast<int16_t>(Number(program, words[2]));
    text.shadow_y = text.shadow_x;
    if (words[3] != 0) text.shadow_y = static_cast<int16_t>(Number(program, words[3]));
  }
}

void CommandText(Program& program, WordList& words) {
  TextModule& text = program.text();
  const DrawingSurface& surface = program.video().surface();
  std::string string;
  uint16_t delay_word = 0;
  if (words[3] != 0) {
    // 1: at a position of its own
    const int32_t x = Number(program, words[1]) + surface.x_offset;
    const int32_t y = Number(program, words[2]) + surface.y_offset;
    if (!CheckPosition(program, x, y)) return;
    text.position = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    string = Text(program, words[3]);
    delay_word = words[4];
  } else {
    // or on from the last text
    text.position.x = static_cast<int16_t>(text.position.x + surface.x_offset);
    text.position.y = static_cast<int16_t>(text.position.y + surface.y_offset);
    string = Text(program, words[1]);
    delay_word = words[2];
  }
  const int32_t delay = delay_word != 0 ? Number(program, delay_word) : 0;
  TextModule::CharacterWait wait;
  Timer& timer = program.timer();
  Time mark = timer.statement_mark();
  if (delay > 0) {
    wait = [&program, &timer, &mark, delay] {
      if (timer.WaitHundredths(static_cast<uint16_t>(delay), mark)) program.engine().KeyCheck();
      mark = timer.MarkTime();
      return !program.stopping();
    };
  }
  // 2-3: the pointer kept off the window the text goes into
  {
    const ClipRect& w = surface.clip;
    const PointerKeptOff pointer(program.mouse(), {w.min_x, w.min_y, w.max_x, w.max_y});
    text.DrawText(string, wait);
  }
  // 4: the position without the offset
  text.position.x = static_cast<int16_t>(text.position.x - surface.x_offset);
  text.position.y = static_cast<int16_t>(text.position.y - surface.y_offset);
}

void CommandCursor(Program& program, WordList& words) {
  TextModule& text = program.text();
  if (words[1] != 0 && words[2] == 0) {
    if (Text(program, words[1]) == "off") {
      const ClipRect& w = program.video().surface().clip;
      const PointerKeptOff pointer(program.mouse(), {w.min_x, w.min_y, w.max_x, w.max_y});
      text.HideCursor();
    } else {
      program.ReportScriptError(kErrorIllegalArgument);
    }
    return;
  }
  if (words[1] != 0) {
    const DrawingSurface& surface = program.video().surface();
    const int32_t x = Number(program, words[1]) + surface.x_offset;
    const int32_t y = Number(program, words[2]) + surface.y_offset;
    if (!CheckPosition(program, x, y)) return;
    text.position = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  }
  const ClipRect& w = program.video().surface().clip;
  const PointerKeptOff pointer(program.mouse(), {w.min_x, w.min_y, w.max_x, w.max_y});
  text.ShowCursor();
}

void ConnectText(Program& program) {
  TextModule& text = program.text();
  const ScriptSettings& settings = program.expr().settings();
  DrawingSurface& surface = program.video().surface();
  Fonts& fonts = text.fonts();
  text.set_font_lookup([&program](std::string_view name) { return FindOrMakeFont(program, name); });
  // the run's start and end
  program.engine().AddRunStartHook([&program, &text, &surface] {
    const uint16_t record = text.fonts().MakeBuiltinFont();
    if (record != 0 && BindFont(program, "f0", record)) {
      text.fonts().DefaultGaps(record, program.expr().settings().monospace != 0);
    }
    text.set_font_name("f0");
    text.style = 0;
    text.shadow_x = text.shadow_y = 0;
    surface.colours.text = std::min<uint32_t>(7, surface.max_colour);
    surface.colours.text_background = 0;
    text.SelectFont();
    text.Home();
  });
  program.engine().AddRunEndHook([&text] {
    text.set_font_name("f0");
    text.style = 0;
  });
  // a new mode or screen size selects the font again; a new window homes the position
  Video& video = program.video();
  video.OnModeSet([&text] {
    text.SelectFont();
    text.Home();
  });
  // taking a mode over (at start, and in every mode set) installs the console on the screen
  video.modes().OnAdopt([&text] { text.set_console_on_screen(true); });
  video.modes().OnScreenSize([&text] {
    text.SelectFont();
    text.Home();
  });
  video.OnWindow([&text] { text.Home(); });
  // standard output on the screen once a mode has been taken over
  program.files().set_console_writer([&text](std::span<const uint8_t> bytes) {
    if (!text.console_on_screen()) return false;
    text.WriteConsole(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
  });
  SetKeywords& keywords = program.expr().set_keywords();
  keywords.OnChange(kSkQuicktext, [&text] { text.SelectFont(); });
  keywords.OnChange(kSkMonospace, [&text, &settings] {
    text.SelectFont();
    if (const uint16_t record = text.CurrentRecord(); record != 0)
      text.fonts().DefaultGaps(record, settings.monospace != 0);
  });
  // the system variables
  SystemVariables& variables = program.expr().system_variables();
  variables.SetSource(kSvTextx, [&text] { return int32_t{text.position.x}; });
  variables.SetSource(kSvTexty, [&text] { return int32_t{text.position.y}; });
  variables.SetFontSource([&program, &text, &fonts]() -> std::optional<FontFigures> {
    const uint16_t record = text.CurrentRecord();
    if (record == 0) return std::nullopt;
    FontRecordView font(program.data(), record);
    FontFigures f;
    const pc::FarPtr at = program.handles().HandleOpen(font.glyphs());
    program.handles().HandleClose(font.glyphs());
    f.address = at.Packed();
    f.char_width = font.width();
    f.char_height = font.height();
    f.gap = font.char_gap();
    f.space_advance = static_cast<int16_t>(font.space_width() + font.char_gap());
    f.vertical_gap = font.line_gap();
    (void)fonts;
    return f;
  });
  auto name_block = std::make_shared<uint16_t>(0);
  variables.SetFontNameSource([&program, &text, name_block] {
    program.heap().NearReleaseHeld(*name_block);
    *name_block = program.expr().values().MakeText(text.font_name());
    return *name_block;
  });
  program.engine().AddRunEndHook(
      [&program, name_block] { program.heap().NearReleaseHeld(*name_block); });
  // width() and widths() measure with the current font
  program.functions().set_metrics_source([&program, &text, &surface, &settings] {
    FontMetrics m;
    // before the memory manager is up: the built-in font as the interpreter starts with it
    if (program.handles().stores_down()) return BuiltinFontMetrics();
    const uint16_t record = text.CurrentRecord();
    FontCopy copy;
    if (record == 0 || !text.fonts().Copy(record, copy)) return m;
    m.has_font = true;
    m.text_mode = surface.text_mode();
    m.quicktext = settings.quicktext != 0;
    m.monospace = settings.monospace != 0;
    m.gap = static_cast<uint8_t>(copy.char_gap);
    m.line_gap = static_cast<uint8_t>(copy.line_gap);
    m.space_width = static_cast<uint8_t>(copy.space_width);
    m.cell_width = copy.font.width;
    m.cell_height = copy.font.height;
    m.max_width = static_cast<uint8_t>(copy.font.max_width);
    for (int c = 0; c < 256; ++c) {
      const auto code = static_cast<uint8_t>(c);
      m.widths[code] = static_cast<uint8_t>(copy.End(code) - copy.Start(code));
    }
    return m;
  });
}

}  // namespace kesto
