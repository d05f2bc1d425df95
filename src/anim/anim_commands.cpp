// dload and putdff: the animation buffer is the variable of the buffer name with the class
// letter "d", holding the animation record itself.
#include "anim/anim_commands.h"

#include <string>

#include "anim/animation_load.h"
#include "anim/animation_player.h"
#include "anim/animation_record.h"
#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "input/mouse.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/surface.h"
#include "video/video.h"

namespace kesto {
namespace {

// Reported by dload both when no file name is given and when loading yields no record.
constexpr int kLoadErrorDff = 136;

// A word of 0 is an omitted argument and gives an empty string.
std::string Text(Program& program, uint16_t value) {
  return value != 0 ? program.expr().values().TextOf(value) : std::string();
}

// Has no check for an omitted argument, so callers test the word for 0 first.
int32_t Number(Program& program, uint16_t value) {
  return program.expr().values().ValueToNumber(value);
}

}  // namespace

// The words are file, buffer and hold. The target variable is checked before anything is loaded,
// so a mismatch costs no file access and leaves its value alone.
void CommandDload(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Variables& variables = program.expr().variables();
  const std::string file = Text(program, words[1]);
  std::string buffer = Text(program, words[2]);
  if (buffer.empty()) buffer = "p0";
  const std::string name = BufferVariableName(buffer, 'd');
  uint16_t field = variables.FindVariable(name);
  if (field != 0) {
    const uint16_t held = values.Get(field);
    // An existing variable may be empty, borrowed or already hold an animation; any other kind of
    // object is refused rather than overwritten.
    if (held != 0 && held != kNearBorrowed && program.heap().Kind(held) != kKindAnimation) {
      program.ReportScriptError(kErrorMismatchedObject);
      return;
    }
  }
  const bool hold = words[2] != 0 && words[3] != 0 && Number(program, words[3]) != 0;
  const uint16_t record = file.empty() ? 0 : LoadAnimation(program, file, hold);
  if (record == 0) {
    program.ReportScriptError(kLoadErrorDff);
    return;
  }
  // the search for the file may have moved the variables
  field = variables.FindVariable(name);
  // The old value is released only once the new record exists, so a failed load keeps the previous
  // animation.
  if (field != 0) {
    values.Release(field);
  } else {
    field = variables.NewGlobal(name);
  }
  // No variable took the record, so it is freed here.
  if (field == 0) {
    program.heap().NearFree(record);
    program.ReportScriptError(kLoadErrorMemory);
    return;
  }
  values.Set(field, record);
}

void CommandPutdff(Program& program, WordList& words) {
  Values& values = program.expr().values();
  // Unlike dload, an omitted buffer name does not become "p0" here.
  const uint16_t field =
      program.expr().variables().FindVariable(BufferVariableName(Text(program, words[1]), 'd'));
  const uint16_t record = field != 0 ? values.Get(field) : 0;
  if (record == 0 || record == kNearBorrowed || program.heap().Kind(record) != kKindAnimation) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  const AnimationView anim(program.data(), record);
  const bool timed = words[2] != 0;
  const uint16_t delay = timed ? static_cast<uint16_t>(Number(program, words[2])) : 0;
  const int32_t first = timed && words[3] != 0 ? Number(program, words[3]) : 0;
  // The last frame counts only if the first is given too. Without both, a 10-frame animation ends
  // at frame 9.
  const int32_t last =
      timed && words[3] != 0 && words[4] != 0 ? Number(program, words[4]) : anim.frames() - 1;
  DrawingSurface& s = program.video().surface();
  // The default position is the clip's corner as it stands; only coordinates from the script get
  // the surface offset added, and they need all earlier arguments.
  int16_t x = s.clip.min_x, y = s.clip.min_y;
  if (timed && words[3] != 0 && words[4] != 0 && words[5] != 0 && words[6] != 0) {
    x = static_cast<int16_t>(Number(program, words[5]) + s.x_offset);
    y = static_cast<int16_t>(Number(program, words[6]) + s.y_offset);
  }
  // Lives until the function returns, so it spans the whole playback.
  const PointerHidden pointer(program.mouse());
  PlayFrames(program, record, first, last, x, y, timed, delay);
}

}  // namespace kesto
