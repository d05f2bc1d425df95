// fade, pfade, cfade and edge: the checks of the words, the rectangle of each command, effect 0
// (the picture put at once), the delay after the transition, and the edge settings.
#include "effects/effect_commands.h"

#include <algorithm>
#include <string>

#include "effects/effects.h"
#include "effects/patterns.h"
#include "effects/transition.h"
#include "expr/expressions.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "image/images.h"
#include "input/mouse.h"
#include "input/timer.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

constexpr uint32_t kRoutineAddresses = 65536;  // effect numbers from here are far routines
constexpr int32_t kMaxSpeed = 10000;

int32_t Number(Program& program, WordList& words, int slot) {
  return program.expr().values().ValueToNumber(words[slot]);
}

// A pattern number from `lowest`, or the address of a routine the script holds.
bool ValidEffect(Program& program, int32_t effect, int32_t lowest) {
  if (effect >= lowest && effect <= kLastPattern) return true;
  // addresses of segments from 8000h on read as negative numbers
  const uint32_t address = static_cast<uint32_t>(effect);
  return address >= kRoutineAddresses && program.effects().routines.IsRoutine(address);
}

// The speed word (0 when absent): false after reporting a speed out of range.
bool ReadSpeed(Program& program, WordList& words, int slot, uint16_t& speed) {
  const int32_t value = words[slot] != 0 ? Number(program, words, slot) : 0;
  if (value < 0 || value > kMaxSpeed) {
    program.ReportScriptError(kErrorIllegalSpeed);
    return false;
  }
  speed = static_cast<uint16_t>(value);
  return true;
}

// After the transition: the delay, when given, counts from the moment it ended.
void DelayAfter(Program& program, WordList& words, int slot) {
  Timer& timer = program.timer();
  const Time mark = timer.MarkTime();
  if (words[slot] == 0) return;
  const uint16_t n = static_cast<uint16_t>(Number(program, words, slot));
  timer.WaitHundredths(n, mark);
}

}  // namespace

void CommandPfade(Program& program, WordList& words) {
  const int32_t effect = Number(program, words, 1);
  if (!ValidEffect(program, effect, 0)) {
    program.ReportScriptError(kErrorIllegalFade);
    return;
  }
  std::string name = words[2] != 0 ? program.expr().values().TextOf(words[2]) : "";
  if (name.empty()) name = "p0";
  const uint16_t image = FindImageBuffer(program, name, 'p');
  if (image == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  uint16_t speed = 0;
  if (!ReadSpeed(program, words, 3, speed)) return;
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  if (effect == 0) {
    // at once, the picture from its offsets at the window's corner
    const PointerKeptOff pointer(program.mouse(),
                                 MouseRect{s.clip.min_x, s.clip.min_y, s.clip.max_x, s.clip.max_y});
    if (program.expr().settings().retrace != 0 ||
        (s.text_mode() && !video.detection().adapter().no_snow))
      video.modes().WaitRetrace();
    program.images().transfer().PutWindowed(image);
  } else {
    // the window, lowered to the picture's size; the picture's corner at (0, 0)
    const ImageRecordView rec(program.data(), image);
    Transition t;
    t.effect = static_cast<uint32_t>(effect);
    t.image = image;
    t.rect = {ColumnOfPixel(program, s.clip.min_x), s.clip.min_y,
              ColumnOfPixel(program, s.clip.max_x), s.clip.max_y};
    t.rect.x2 = std::min(t.rect.x2, ColumnOfPixel(program, int32_t{rec.xsize()} - 1));
    t.rect.y2 = std::min<int32_t>(t.rect.y2, int32_t{rec.ysize()} - 1);
    t.speed = speed;
    if (t.rect.x1 <= t.rect.x2 && t.rect.y1 <= t.rect.y2) RunTransition(program, t);
  }
  DelayAfter(program, words, 4);
}

void CommandCfade(Program& program, WordList& words) {
  const int32_t effect = Number(program, words, 1);
  if (!ValidEffect(program, effect, 1)) {
    program.ReportScriptError(kErrorIllegalFade);
    return;
  }
  const uint16_t image = FindImageBuffer(program, program.expr().values().TextOf(words[4]), 'c');
  if (image == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  DrawingSurface& s = program.video().surface();
  const ImageRecordView rec(program.data(), image);
  const int32_t x = Number(program, words, 2) + s.x_offset;
  const int32_t y = Number(program, words, 3) + s.y_offset;
  const int32_t right = x + rec.xsize() - 1, top = y + rec.ysize() - 1;
  if (x < 0 || right > s.limits.max_x || rec.xsize() == 0) {
    program.ReportScriptError(kErrorXcoord);
    return;
  }
  if (y < 0 || top > s.limits.max_y || rec.ysize() == 0) {
    program.ReportScriptError(kErrorYcoord);
    return;
  }
  uint16_t speed = 0;
  if (!ReadSpeed(program, words, 5, speed)) return;
  // the clip's own offsets are not used; its corner is the rectangle's
  Transition t;
  t.effect = static_cast<uint32_t>(effect);
  t.image = image;
  t.rect = {ColumnOfPixel(program, x), y, ColumnOfPixel(program, right), top};
  t.origin_x = t.rect.x1;
  t.origin_y = t.rect.y1;
  t.speed = speed;
  RunTransition(program, t);
  DelayAfter(program, words, 6);
}

void CommandEdge(Program& program, WordList& words) {
  const std::string word = words[1] != 0 ? program.expr().values().TextOf(words[1]) : "";
  if (word != "on" && word != "off") {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  EdgeSettings& edge = program.effects().edge;
  edge.on = word == "on";
  if (words[2] != 0) edge.colour = static_cast<uint32_t>(Number(program, words, 2));
}

void ConnectEffects(Program& program) {
  Effects& effects = program.effects();
  DrawingSurface& surface = program.video().surface();
  program.video().OnModeSet([&effects, &surface] {
    effects.edge.on = false;
    effects.edge.colour = surface.colours.drawing;
  });
}

}  // namespace kesto
