// color, mode, palette, setcolor, chgcolor and setrgb; the color system variable and the
// set blink switch.
#include "video/palette_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "expr/expressions.h"
#include "expr/set_keywords.h"
#include "expr/settings.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "image/buffer_lookup.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"
#include "video/word_args.h"

namespace kesto {
namespace {

// The highest colour number `color` accepts: 15 in text modes, else the mode's.
int32_t HighestColour(const DrawingSurface& surface) {
  return surface.text_mode() ? 15 : surface.max_colour;
}

// The colour variables keep 16 bits; the true-colour modes keep the whole red, green, blue
// so that drawing can use it.
uint32_t ColourVariable(const DrawingSurface& surface, uint32_t value) {
  // A colour of -1, which `color` reports but still uses, is stored as 0xFFFF, or 0xFFFFFF in
  // 24-bit modes.
  return value & (surface.bits_per_pixel == 24 ? 0xFFFFFFu : 0xFFFFu);
}

// setcolor and chgcolor need a mode with EGA-style palette registers.
bool EgaTypeMode(ModeName mode) {
  // This compares encoded names, so whatever encodes above a plain K passes without a look at its
  // letters. Of the rest, only the six listed single letters do.
  if (mode > MakeModeName('K')) return true;
  const char c = FirstChar(mode);
  return SecondChar(mode) == 0 && std::string_view("DEFGIJ").find(c) != std::string_view::npos;
}

}  // namespace

// The filled word slots decide the form: with a third argument the first three are red, green and
// blue, otherwise the first is a colour number. `next` then points at the first slot not yet used.
// The drawing and text colours change together, as do the second colour and the text background,
// which both become 0 when no second colour is given.
void CommandColor(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  DrawingSurface& surface = video.surface();
  const int32_t highest = HighestColour(surface);
  auto number = [&](int slot) { return values.ValueToNumber(words[slot]); };
  // a single colour number is checked, and used even when it is out of range
  auto checked = [&](int slot) {
    const int32_t v = number(slot);
    if (v < 0 || v > highest) program.ReportScriptError(kErrorIllegalColor);
    return static_cast<uint32_t>(v);
  };
  // 1
  uint32_t colour = 0;
  int next = 2;
  if (words[3] != 0) {
    colour = video.palette().RgbToColour(number(1), number(2), number(3));
    next = 4;
  } else {
    colour = checked(1);
  }
  // 2
  if (IsRelativeMarker(program, words[next])) {
    // The mask makes the sum wrap: with 15 as the highest colour, 14 plus 3 gives 1. In 24-bit
    // modes the packed numbers are added, so a carry runs from one component into the next.
    const uint32_t mask = surface.bits_per_pixel == 24 ? 0xFFFFFFu : static_cast<uint32_t>(highest);
    surface.colours.drawing = (surface.colours.drawing + colour) & mask;
    surface.colours.text = (surface.colours.text + colour) & mask;
    ++next;
  } else {
    surface.colours.drawing = ColourVariable(surface, colour);
    surface.colours.text = ColourVariable(surface, colour);
  }
  // 3
  uint32_t second = 0;
  if (words[next] != 0) {
    // Three more words are needed for a second red, green and blue; with fewer, the first is taken
    // as a colour number.
    if (words[next + 1] != 0 && words[next + 2] != 0) {
      second = video.palette().RgbToColour(number(next), number(next + 1), number(next + 2));
    } else {
      second = checked(next);
    }
  }
  surface.colours.second = ColourVariable(surface, second);
  surface.colours.text_background = ColourVariable(surface, second);
}

void CommandMode(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  const int32_t background = values.ValueToNumber(words[1]);
  if (background < 0 || background > 16) {
    program.ReportScriptError(kErrorIllegalColor);
    return;
  }
  // The background is applied before the palette number is looked at, so an illegal palette still
  // leaves the new background in place.
  video.palette().SetBackground(static_cast<uint8_t>(background));
  const ModeName mode = video.surface().current_mode;
  const bool cga_mode =
      mode == MakeModeName('A') || mode == MakeModeName('C') || mode == MakeModeName('F');
  // Other modes ignore the second argument without an error.
  if (!cga_mode || words[2] == 0) return;
  const int32_t number = values.ValueToNumber(words[2]);
  if (number < 0) {
    program.ReportScriptError(kErrorIllegalPalette);
    return;
  }
  // Capping at 255 keeps the cast from wrapping 256 round to palette 0. SetCgaPalette then ignores
  // numbers above 5.
  video.palette().SetCgaPalette(static_cast<uint8_t>(std::min(number, 255)));
}

void CommandPalette(Program& program, WordList& words) {
  Palette& palette = program.video().palette();
  Values& values = program.expr().values();
  if (words[1] == 0) {
    palette.ResetPalette();
    return;
  }
  // A name that finds no image buffer leaves the palette as it is.
  if (const uint16_t image = FindImageBuffer(program, values.TextOf(words[1]), 'p')) {
    palette.ApplyImagePalette(image);
  }
}

void CommandSetcolor(Program& program, WordList& words) {
  Video& video = program.video();
  if (!EgaTypeMode(video.surface().current_mode)) {
    program.ReportScriptError(kErrorRequiresEga);
    return;
  }
  Values& values = program.expr().values();
  Palette& palette = video.palette();
  // The copy is filled first and sent once, so the 16 colours appear together after a single
  // retrace wait. The overscan entry is not touched.
  for (int i = 0; i < 16; ++i) {
    palette.registers()[static_cast<size_t>(i)] =
        static_cast<uint8_t>(values.ValueToNumber(words[1 + i]));
  }
  palette.WritePaletteRegisters();
}

void CommandChgcolor(Program& program, WordList& words) {
  Video& video = program.video();
  if (!EgaTypeMode(video.surface().current_mode)) {
    program.ReportScriptError(kErrorRequiresEga);
    return;
  }
  Values& values = program.expr().values();
  // Words are taken as pairs of register and value; the loop stops at the first gap, so a last
  // register without a value is dropped.
  for (int slot = 1; words[slot] != 0 && words[slot + 1] != 0; slot += 2) {
    const int32_t reg = values.ValueToNumber(words[slot]);
    // register 16 is the overscan; there are no registers past it
    if (reg < 0 || reg > 16) continue;
    video.palette().SetPaletteRegister(static_cast<uint8_t>(reg),
                                       static_cast<uint8_t>(values.ValueToNumber(words[slot + 1])));
  }
}

void CommandSetrgb(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  Palette& palette = video.palette();
  const int32_t entries = int32_t{video.surface().max_colour} + 1;
  auto number = [&](int slot) { return values.ValueToNumber(words[slot]); };
  // 1
  const int32_t index = number(1);
  if (index < 0 || index >= entries) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  // 2: the ramp starts at the entry's colour now, in the mode's own form (levels from the
  // register copy in register form, where there is no colour table to read)
  const bool ramp = IsRelativeMarker(program, words[5]);
  // `start` is used only for a ramp. The count defaults to 1 and sits in slot 5, or in slot 6 when
  // slot 5 holds the relative marker.
  uint8_t start[3] = {0, 0, 0};
  int32_t count = 1;
  if (ramp) {
    palette.ReadEntriesRgb(start, static_cast<uint16_t>(index), 1);
    if (words[6] != 0) count = number(6);
  } else if (words[5] != 0) {
    count = number(5);
  }
  // 3
  if (count < 0 || index + count > entries) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  // A count of 0 passes the range check and ends here without an error, before any block is taken.
  if (count == 0) return;
  // 4
  NearHeap& heap = program.heap();
  // The heap counts this block in triples. More than 21845 of them would pass 0xFFFF bytes, so
  // that case is reported as lack of memory.
  const uint16_t block =
      count <= 0xFFFF / 3 ? heap.NearAlloc(kKindColour, static_cast<uint16_t>(count)) : 0;
  if (block == 0) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  // These are increments in a ramp and the colour itself otherwise. The cut to 8 bits still allows
  // falling ramps: -2 becomes 254, and a start of 40 gives 40 + 254 = 294, stored as 38.
  const uint8_t step[3] = {static_cast<uint8_t>(number(2)), static_cast<uint8_t>(number(3)),
                           static_cast<uint8_t>(number(4))};
  std::vector<uint8_t> triples(static_cast<size_t>(count) * 3);
  for (int32_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      triples[static_cast<size_t>(i * 3 + c)] =
          ramp ? static_cast<uint8_t>(start[c] + i * step[c]) : step[c];
    }
  }
  heap.data().WriteBlock(block, triples);
  // 5
  heap.data().ReadBlock(block, triples);
  palette.SetEntriesRgb(triples.data(), static_cast<uint16_t>(index), static_cast<uint16_t>(count));
  heap.NearFree(block);
}

void ConnectPalette(Program& program) {
  Video& video = program.video();
  DrawingSurface& surface = video.surface();
  // The colour is fetched at each read of the variable, through a reference, so the surface must
  // outlive the expression system. Only the low 16 bits come through, with sign: 0xFFFF reads as
  // -1.
  program.expr().system_variables().SetSource(kSvColor, [&surface] {
    return static_cast<int32_t>(static_cast<int16_t>(surface.colours.drawing));
  });
  const ScriptSettings& settings = program.expr().settings();
  Palette& palette = video.palette();
  // The callback reads the setting when it runs, and nothing is switched at the time of
  // connecting.
  program.expr().set_keywords().OnChange(
      kSkBlink, [&palette, &settings] { palette.SetBlink(settings.blink != 0); });
}

}  // namespace kesto
