// fly, float and endfloat: clips moved along a line. fly draws each step over what is on the
// screen; float keeps the background under the clip in the clip buffer "c0" and puts it back
// before the next step.
#include <algorithm>
#include <string>
#include <vector>

#include "anim/anim_commands.h"
#include "anim/line_walk.h"
#include "expr/expressions.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/image_commands.h"
#include "image/image_record.h"
#include "image/images.h"
#include "image/pictures.h"
#include "image/transfer.h"
#include "input/mouse.h"
#include "input/timer.h"
#include "memory/near_heap.h"
#include "script/error_messages.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/pages.h"
#include "video/surface.h"
#include "video/video.h"
#include "video/video_modes.h"

namespace kesto {
namespace {

// Moves image clips along a straight line, one picture per step. The two moving commands read the
// same words into a Flight, advance a LineWalk by the step and cycle through the clip list, timing
// each picture from a mark taken before it is drawn. What float saves is bound to the variable c0,
// not held in the command, so later commands can reach it. Where draw and view pages differ, it
// outlives the command until another float step or endfloat frees it.
constexpr const char* kBackground = "c0";

std::string Text(Program& program, uint16_t value) {
  return program.expr().values().TextOf(value);
}

int32_t Number(Program& program, WordList& words, int slot) {
  return program.expr().values().ValueToNumber(words[slot]);
}

// Splits a name ending in digits into its stem and number.
bool SplitNumbered(const std::string& text, std::string& stem, int& number) {
  // "c12" gives stem "c" and number 12. More than five digits are refused, which keeps std::stoi
  // within int. Leading zeros are lost, so a range from "c01" looks for "c1".
  size_t i = text.size();
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
  if (i == text.size() || text.size() - i > 5) return false;
  stem = text.substr(0, i);
  number = std::stoi(text.substr(i));
  return true;
}

// The clip lists named from word `from` on, names and ranges a - b as cfree takes them. Empty
// (error 1 reported) when one of them holds no clip.
std::vector<uint16_t> ClipLists(Program& program, WordList& words, int from) {
  std::vector<uint16_t> lists;
  auto add = [&](const std::string& name) {
    const uint16_t list = FindImageList(program, name, 'c');
    if (list == 0) return false;
    lists.push_back(list);
    return true;
  };
  for (int slot = from; slot < WordList::kSlots && words[slot] != 0; ++slot) {
    const std::string name = Text(program, words[slot]);
    std::string stem_a, stem_b;
    int a = 0, b = 0;
    // The bound on slot + 2 is tested first, so a name near the end of the words is never looked
    // at past the last slot.
    if (slot + 2 < WordList::kSlots && words[slot + 1] != 0 &&
        Text(program, words[slot + 1]) == "-" && words[slot + 2] != 0 &&
        SplitNumbered(name, stem_a, a) &&
        SplitNumbered(Text(program, words[slot + 2]), stem_b, b)) {
      // A range may run downwards: c3 - c1 adds c3, c2, c1 in that order, which is the order of
      // showing.
      const int step = a <= b ? 1 : -1;
      for (int n = a;; n += step) {
        if (!add(stem_a + std::to_string(n))) {
          program.ReportScriptError(kErrorIllegalBuffer);
          return {};
        }
        // Tested after the add, so both ends are included and a range with a == b gives one clip.
        if (n == b) break;
      }
      // Passes the dash and the second name; the loop's own increment passes the first.
      slot += 2;
      continue;
    }
    if (!add(name)) {
      program.ReportScriptError(kErrorIllegalBuffer);
      return {};
    }
  }
  if (lists.empty()) program.ReportScriptError(kErrorIllegalBuffer);
  return lists;
}

struct Flight {
  int32_t x1, y1, x2, y2, step;
  uint16_t delay;
  std::vector<uint16_t> clips;
};

// Reads x1 y1 x2 y2 step delay clip...; false when an error was reported.
bool ReadFlight(Program& program, WordList& words, Flight& f) {
  const DrawingSurface& s = program.video().surface();
  // The sum of number and offset is cut to a signed 16-bit value, so 40000 becomes -25536.
  f.x1 = static_cast<int16_t>(Number(program, words, 1) + s.x_offset);
  f.y1 = static_cast<int16_t>(Number(program, words, 2) + s.y_offset);
  f.x2 = static_cast<int16_t>(Number(program, words, 3) + s.x_offset);
  f.y2 = static_cast<int16_t>(Number(program, words, 4) + s.y_offset);
  // The sign is dropped because the direction comes from the end points alone.
  f.step = std::abs(Number(program, words, 5));
  f.delay = static_cast<uint16_t>(Number(program, words, 6));
  f.clips = ClipLists(program, words, 7);
  // An empty list means ClipLists has already reported the error, so callers just return.
  return !f.clips.empty();
}

void PutClipAt(Program& program, uint16_t list, int32_t x, int32_t y) {
  program.video().surface().SetCurrentPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
  PutClip(program, list);
}

// With a single page the clip is already on the screen, and nothing needs to be swapped.
void FlipIfNeeded(Program& program) {
  DisplayPages& pages = program.video().pages();
  if (pages.draw_page != pages.view_page) pages.SwapPages();
}

// The delay runs from the mark, so the time spent drawing is part of it and not added to it.
void Wait(Program& program, uint16_t delay, Time mark) {
  if (delay != 0 && program.timer().WaitHundredths(delay, mark)) program.engine().KeyCheck();
}

// --- float's saved background -------------------------------------------------------------

uint16_t SavedBackground(Program& program) {
  return FindImageBuffer(program, kBackground, 'c');
}

void FreeBackground(Program& program) {
  const uint16_t field = program.expr().variables().FindVariable(kBackground);
  // With nothing bound this does nothing, so callers need not check first.
  if (field != 0) program.expr().values().Release(field);
}

void PutBackBackground(Program& program) {
  const uint16_t saved = SavedBackground(program);
  if (saved == 0) return;
  ImageRecordView rec(program.data(), saved);
  // The record's own offsets give the place to restore, so no position has to be kept between
  // steps or commands.
  program.images().transfer().PutAt(saved, rec.xoff(), rec.yoff());
}

// Captures the rectangle into a new saved background; false (error 21) when that fails.
bool SaveBackground(Program& program, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawingSurface& s = program.video().surface();
  s.SetCurrentPoint(static_cast<int16_t>(x1), static_cast<int16_t>(y1));
  const uint16_t image =
      program.images().transfer().GetRectangle(static_cast<int16_t>(x2), static_cast<int16_t>(y2));
  if (image == 0 || !BindImage(program, kBackground, 'c', image)) {
    program.ReportScriptError(kErrorMemory);
    return false;
  }
  return true;
}

// One float step for the clip `list` at (x, y); false after an error.
bool FloatStep(Program& program, uint16_t list, int32_t x, int32_t y) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  // The first word at the list's address is the image record's address.
  ImageRecordView clip(program.data(), program.data().Read16(list));
  const int32_t ppb = s.pixels_per_byte;
  const int32_t left = x + clip.xoff(), bottom = y + clip.yoff();
  // Widens the rectangle to whole bytes. The remainder is made non-negative first, since % keeps
  // the sign: with 8 pixels per byte, left = -3 gives remainder 5 and x1 = -8; a width of 10 then
  // gives x2r = 6 and x2 = 7.
  const int32_t x1 = left - (((left % ppb) + ppb) % ppb);
  const int32_t x2r = left + clip.xsize() - 1;
  const int32_t x2 = x2r + (ppb - 1 - (((x2r % ppb) + ppb) % ppb));
  const int32_t y1 = bottom, y2 = bottom + clip.ysize() - 1;
  // A clip partly inside the window still counts. One that is empty or wholly outside saves no
  // background, so the next step has nothing to put back.
  const bool visible = clip.xsize() > 0 && clip.ysize() > 0 && x1 <= s.clip.max_x &&
                       x2 >= s.clip.min_x && y1 <= s.clip.max_y && y2 >= s.clip.min_y;
  const bool flipping = video.pages().draw_page != video.pages().view_page;
  if (!flipping) {
    // On one page the old background must go back before the new one is captured; otherwise the
    // capture would contain the previous clip where the two overlap.
    if (SavedBackground(program) != 0) {
      if (program.expr().settings().retrace != 0) video.modes().WaitRetrace();
      PutBackBackground(program);
      FreeBackground(program);
    }
    if (visible) {
      if (!SaveBackground(program, x1, y1, x2, y2)) return false;
      PutClipAt(program, list, x, y);
    }
    return true;
  }
  // With two pages, the clip goes onto the hidden page, which is then shown. The page now drawn on
  // still holds the previous clip, so it is cleaned with the old background. The new rectangle is
  // captured from that clean page, ready to clean the other page after the next swap.
  PutClipAt(program, list, x, y);
  FlipIfNeeded(program);
  PutBackBackground(program);
  FreeBackground(program);
  return !visible || SaveBackground(program, x1, y1, x2, y2);
}

}  // namespace

void CommandFly(Program& program, WordList& words) {
  Flight f;
  if (!ReadFlight(program, words, f)) return;
  const PointerHidden pointer(program.mouse());
  LineWalk walk(f.x1, f.y1, f.x2, f.y2);
  // When start and end coincide the walk is at its end from the outset, so the clips are counted
  // instead and each is shown once in place.
  const bool same = walk.at_end();
  size_t clip = 0, shown = 0;
  while (true) {
    // From x = 0 to 10 with step 4 the loop draws at 0, 4 and 8; the walk then stops at 10, which
    // is drawn after the loop.
    if (walk.at_end() && (!same || shown >= f.clips.size())) break;
    const Time mark = program.timer().MarkTime();
    PutClipAt(program, f.clips[clip], walk.x(), walk.y());
    FlipIfNeeded(program);
    ++shown;
    Wait(program, f.delay, mark);
    if (program.stopping()) return;
    walk.Advance(f.step);
    clip = (clip + 1) % f.clips.size();
  }
  if (!same) {
    PutClipAt(program, f.clips[clip], f.x2, f.y2);
    FlipIfNeeded(program);
  }
}

void CommandFloat(Program& program, WordList& words) {
  Flight f;
  if (!ReadFlight(program, words, f)) return;
  const PointerHidden pointer(program.mouse());
  LineWalk walk(f.x1, f.y1, f.x2, f.y2);
  const bool same = walk.at_end();
  size_t clip = 0, shown = 0;
  while (same ? shown < f.clips.size() : !walk.at_end()) {
    const Time mark = program.timer().MarkTime();
    // Advancing comes before drawing, so the start point is not drawn: 0 to 10 with step 4 shows
    // 4, 8 and 10. The clip index also moves first, so three clips appear as second, third, first.
    walk.Advance(f.step);
    clip = (clip + 1) % f.clips.size();
    if (!FloatStep(program, f.clips[clip], walk.x(), walk.y())) break;
    ++shown;
    Wait(program, f.delay, mark);
    if (program.stopping()) {
      // A stop frees the buffer without putting it back, so the clip stays on the screen.
      FreeBackground(program);
      return;
    }
  }
  PutBackBackground(program);
  DisplayPages& pages = program.video().pages();
  // On one page the clip has just been erased and the buffer is done with. With two pages the
  // shown page still carries the last clip, and the next float step needs this buffer to clean it.
  if (pages.draw_page == pages.view_page) FreeBackground(program);
}

void CommandEndfloat(Program& program, WordList&) {
  // Draws nothing; it only gives up the saved background.
  FreeBackground(program);
}

}  // namespace kesto
