// mouse, getmouse and the ifmouse condition, and the mouse's connections to the other modules.
#include "input/mouse_commands.h"

#include <string>

#include "expr/expressions.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "input/mouse.h"
#include "input/timer.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"
#include "script/error_messages.h"
#include "script/flow_control.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

// Carries out the script's mouse commands on top of Mouse, and evaluates ifmouse for the flow
// commands. Arguments are word slots in which 0 means left out; they are turned into numbers or
// text before Mouse is called. StartMouse's answer becomes the word that switches the commands on.
// Coordinates given by a script get the surface's offset added, since Mouse works in screen
// coordinates. ConnectMouse ties in the ifmouse test, the retrace wait, and the detection after a
// mode set and at the end of a run.
int32_t Number(Program& program, WordList& words, int slot) {
  return program.expr().values().ValueToNumber(words[slot]);
}

std::string Text(Program& program, WordList& words, int slot) {
  return words[slot] == 0 ? std::string() : program.expr().values().TextOf(words[slot]);
}

// Below 8 bits, pixels are packed from the high end of each byte: at 4 bits, index 3 starts at bit
// 12, so it is the low half of byte 1 (shift 8 - 4 - 4 = 0). The size must then be 1, 2 or 4, so
// that no pixel crosses a byte. Larger sizes are read low byte first, at 16 bits from bytes 2 *
// index and 2 * index + 1.
uint32_t ClipPixel(const uint8_t* row, uint32_t index, uint32_t bits) {
  if (bits >= 8) {
    uint32_t v = 0;
    for (uint32_t b = 0; b < bits / 8; ++b) v |= uint32_t{row[index * (bits / 8) + b]} << (8 * b);
    return v;
  }
  const uint32_t bit = index * bits;
  return (row[bit / 8] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// The pixel values of a clip in the planes the pointer is drawn in (`values` plane major, rows
// from the bottom); a clip with fewer planes gives 0 in the others.
void ReadClip(Program& program, uint16_t image, const PointerLayout& layout,
              std::vector<uint32_t>& values) {
  ImageRecordView rec(program.data(), image);
  const uint16_t w = rec.xsize(), h = rec.ysize();
  // Everything starts at 0, which is also the result for a clip without pixel data.
  values.assign(size_t(layout.picture_planes) * w * h, 0);
  if (rec.handle() == 0) return;
  HandleManager& handles = program.handles();
  const uint8_t* raw = program.machine().memory().Raw();
  const uint32_t row_bytes = rec.row_bytes(), plane_bytes = uint32_t{rec.plane_paragraphs()} * 16;
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  const int clip_planes = rec.extra_planes() + 1;
  for (int j = 0; j < h; ++j) {
    // Rows are split over consecutive handles: with 64 rows to a band, row 70 is row 6 of the
    // second. Each handle is held open only while its row is read.
    const auto band = static_cast<uint16_t>(rec.handle() + j / band_rows);
    const uint8_t* row =
        raw + handles.HandleOpen(band).Linear() + uint32_t(j % band_rows) * row_bytes;
    for (int p = 0; p < layout.picture_planes; ++p) {
      for (int i = 0; i < w; ++i) {
        // the unchained mode's clips keep the pixels of plane x mod 4 in that plane
        const int from = layout.unchained ? (clip_planes == 4 ? i & 3 : 0) : p;
        if (from >= clip_planes) continue;
        values[(size_t(p) * h + size_t(j)) * w + size_t(i)] =
            ClipPixel(row + uint32_t(from) * plane_bytes, uint32_t(i), rec.bits());
      }
    }
    handles.HandleClose(band);
  }
}

void SetNumber(Program& program, WordList& words, int slot, int32_t number) {
  const std::string name = Text(program, words, slot);
  // A variable word left out or empty is passed over, so getmouse can fill just some of its three.
  if (name.empty()) return;
  Values& values = program.expr().values();
  Variables& variables = program.expr().variables();
  const uint16_t value = values.MakeLong(number);
  uint16_t field = variables.FindVariable(name);
  // As in getkey, a new variable is made only when there is a value to put in it, and a value that
  // finds no variable is freed here.
  if (field == 0 && value != 0) field = variables.NewLocal(name);
  if (field == 0) {
    if (value != 0) values.Free(value);
    program.ReportScriptError(kErrorMemory);
    return;
  }
  values.Release(field);
  values.Set(field, value);
}

void MouseCursor(Program& program, WordList& words) {
  Mouse& mouse = program.mouse();
  // The old cursor goes first, so the early returns below leave the mouse without a cursor and do
  // not show the pointer again.
  mouse.ResetCursorStore();
  if (words[2] == 0) {
    mouse.DefaultCursor();
  } else {
    // the buffer lookup loads a clip not there yet and reports what fails
    const uint16_t list = LookupBuffer(program, Text(program, words, 2), 'c', "");
    if (list == 0) return;
    const uint16_t image = program.data().Read16(list);
    uint16_t mask = 0;
    if (words[3] != 0 && words[4] != 0 && words[5] != 0) {
      const uint16_t mask_list = LookupBuffer(program, Text(program, words, 5), 'c', "");
      if (mask_list == 0) return;
      mask = program.data().Read16(mask_list);
    }
    if (image == 0) return;
    const int16_t hot_x = words[3] != 0 ? static_cast<int16_t>(Number(program, words, 3)) : 0;
    const int16_t hot_y =
        words[3] != 0 && words[4] != 0 ? static_cast<int16_t>(Number(program, words, 4)) : 0;
    const PointerLayout layout = PointerLayout::Of(program.video().surface());
    ImageRecordView rec(program.data(), image);
    CursorPicture picture;
    picture.width = rec.xsize();
    picture.height = rec.ysize();
    picture.xoff = static_cast<int16_t>(-hot_x);
    picture.yoff = static_cast<int16_t>(-hot_y);
    picture.planes = layout.picture_planes;
    ReadClip(program, image, layout, picture.image);
    bool fits = true;
    if (mask != 0) {
      ImageRecordView m(program.data(), mask);
      fits = m.xsize() == rec.xsize() && m.ysize() == rec.ysize();
      if (fits) ReadClip(program, mask, layout, picture.mask);
    } else {
      // no mask: the mode's all-ones colour, so that the image is XORed onto the screen
      picture.mask.assign(picture.image.size(), layout.pixel_mask);
    }
    // A mask must match the clip in width and height; otherwise no cursor is defined.
    if (fits) mouse.DefineCursor(picture);
  }
  mouse.ShowCursor();
}

// The rectangle of ifmouse with the pointer inside it, edges included, compared unsigned.
bool Inside(const MouseEvent& at, const MouseRect& r) {
  // The cast makes -1 count as 65535. The corners must therefore be in rising order as unsigned
  // numbers, or no point is inside.
  const auto x = static_cast<uint16_t>(at.x), y = static_cast<uint16_t>(at.y);
  return x >= static_cast<uint16_t>(r.x1) && x <= static_cast<uint16_t>(r.x2) &&
         y >= static_cast<uint16_t>(r.y1) && y <= static_cast<uint16_t>(r.y2);
}

void XorRectangle(Program& program, const MouseRect& r, uint32_t colour) {
  // The guard outlives the drawing: the pointer is not part of what is XORed, and comes back only
  // after xor_drawing is restored. A second call with the same rectangle and colour undoes the
  // first.
  PointerHidden hidden(program.mouse());
  DrawingSurface& s = program.video().surface();
  const bool was_xor = s.xor_drawing;
  s.xor_drawing = true;
  s.FillRectColour(r.x1, r.y1, r.x2, r.y2, true, colour);
  s.xor_drawing = was_xor;
}

MouseTest TestMouse(Program& program, WordList& words) {
  Mouse& mouse = program.mouse();
  if (!mouse.available()) return MouseTest::kNothing;
  Timer& timer = program.timer();
  pc::Machine& machine = program.machine();
  // 1: the limit is widened to 32 bits, so every 16-bit time word works
  const uint16_t mask = static_cast<uint16_t>(Number(program, words, 1));
  const uint32_t limit_ms =
      words[8] != 0 ? uint32_t{static_cast<uint16_t>(Number(program, words, 8))} * 10 : 0;
  const Time mark = timer.MarkTime();
  // 2
  while (true) {
    // With no limit and ifmouseget at 0, the test uses the snapshot taken earlier, for instance by
    // getmouse.
    if (limit_ms != 0 || program.expr().settings().ifmouseget != 0) mouse.Snapshot();
    if ((mouse.snapshot().buttons & mask) != 0 || mask == 0) break;
    const uint32_t elapsed = limit_ms != 0 ? timer.ElapsedMs(mark) : 0;
    // Without a limit there is only one try. A time word of 0 also means no limit, yet still
    // allows the jump to the label.
    if (limit_ms == 0 || elapsed >= limit_ms) {
      if (words[8] != 0 && !program.flow().IsNoTarget(words[9])) {
        program.flow().GotoLabel(words[9]);
        return MouseTest::kBranched;
      }
      return MouseTest::kFalse;
    }
    if (program.stopping()) return MouseTest::kNothing;
    // until the next event, at the latest when the limit runs out
    machine.Idle(machine.clock().now() + uint64_t{limit_ms - elapsed} * kCountsPerMs);
  }
  // 3
  if (words[3] == 0) return MouseTest::kTrue;
  if (words[6] == 0) {
    program.ReportScriptError(kErrorIllegalArgument);
    return MouseTest::kNothing;
  }
  const DrawingSurface& s = program.video().surface();
  const MouseRect r{static_cast<int16_t>(Number(program, words, 3) + s.x_offset),
                    static_cast<int16_t>(Number(program, words, 4) + s.y_offset),
                    static_cast<int16_t>(Number(program, words, 5) + s.x_offset),
                    static_cast<int16_t>(Number(program, words, 6) + s.y_offset)};
  // 4
  if (!Inside(mouse.snapshot(), r)) return MouseTest::kFalse;
  if (words[7] == 0) return MouseTest::kTrue;
  const auto colour = static_cast<uint32_t>(Number(program, words, 7));
  if (colour != 0) XorRectangle(program, r, colour);
  // Follows the held button until it is released or the pointer leaves. The second XorRectangle
  // then removes the highlight, and the result is true for a release inside and false for leaving.
  while (!program.stopping()) {
    mouse.Snapshot();
    if (mouse.snapshot().buttons == 0 || !Inside(mouse.snapshot(), r)) break;
    machine.Idle();
  }
  if (colour != 0) XorRectangle(program, r, colour);
  return Inside(mouse.snapshot(), r) ? MouseTest::kTrue : MouseTest::kFalse;
}

}  // namespace

void CommandMouse(Program& program, WordList& words) {
  Mouse& mouse = program.mouse();
  if (!mouse.available()) return;
  const DrawingSurface& s = program.video().surface();
  const std::string sub = Text(program, words, 1);
  if (sub == "off") {
    mouse.HideCursor();
  } else if (sub == "on") {
    if (!mouse.cursor_defined()) mouse.DefaultCursor();
    mouse.ShowCursor();
  } else if (sub == "sense") {
    // Without numbers, sense means 1 and 5; a single number sets h and leaves v at 5. The upper
    // bound of 7 on h keeps the shift count in Mouse::MoveAxis from going negative.
    const int32_t h = words[2] != 0 ? Number(program, words, 2) : 1;
    const int32_t v = words[2] != 0 && words[3] != 0 ? Number(program, words, 3) : 5;
    if (h < 0 || h > 7 || v < 0 || v > 7) {
      program.ReportScriptError(kErrorIllegalArgument);
      return;
    }
    mouse.SetSense(static_cast<uint8_t>(h), static_cast<uint8_t>(v));
  } else if (sub == "position") {
    mouse.SetPosition(static_cast<int16_t>(Number(program, words, 2) + s.x_offset),
                      static_cast<int16_t>(Number(program, words, 3) + s.y_offset));
  } else if (sub == "window") {
    if (words[2] == 0) {
      mouse.SetLimitsX(s.clip.min_x, s.clip.max_x);
      mouse.SetLimitsY(s.clip.min_y, s.clip.max_y);
    } else if (words[3] == 0 || words[4] == 0 || words[5] == 0) {
      program.ReportScriptError(kErrorIllegalArgument);
    } else {
      // The words come as x1 y1 x2 y2, so slots 2 and 4 bound x, and slots 3 and 5 bound y.
      mouse.SetLimitsX(static_cast<int16_t>(Number(program, words, 2) + s.x_offset),
                       static_cast<int16_t>(Number(program, words, 4) + s.x_offset));
      mouse.SetLimitsY(static_cast<int16_t>(Number(program, words, 3) + s.y_offset),
                       static_cast<int16_t>(Number(program, words, 5) + s.y_offset));
    }
  } else if (sub == "cursor") {
    MouseCursor(program, words);
  } else {
    program.ReportScriptError(kErrorIllegalArgument);
  }
}

void CommandGetmouse(Program& program, WordList& words) {
  Mouse& mouse = program.mouse();
  if (!mouse.available()) return;
  MouseEvent e;
  if (words[4] == 0) {
    mouse.Snapshot();
    e = mouse.snapshot();
  } else {
    // Unlike a snapshot, this uses the event up: asking again before a new one gives 0 buttons.
    e = mouse.TakeEvent(Number(program, words, 4) != 0);
  }
  SetNumber(program, words, 1, e.buttons);
  SetNumber(program, words, 2, e.x);
  SetNumber(program, words, 3, e.y);
}

void StartMouse(Program& program) {
  const uint16_t answer = program.mouse().DetectMouse(true);
  program.expr().settings().mouse_available = answer;
}

void ReleaseMouseCursor(Program& program) {
  Mouse& mouse = program.mouse();
  if (!mouse.cursor_defined() && !mouse.pointer_drawn()) return;
  mouse.ResetCursorStore();
}

void ConnectMouse(Program& program) {
  Mouse& mouse = program.mouse();
  Video& video = program.video();
  program.flow().set_mouse_test([&program](WordList& words) { return TestMouse(program, words); });
  mouse.set_retrace_wait([&video] { video.modes().WaitRetrace(); });
  // DetectMouse marks the tracking for a fresh start, so limits and divisors follow the new mode
  // at the next ShowCursor. Its answer is dropped here, and the mouse-available word stays as it
  // was.
  video.OnModeSet([&mouse] {
    if (mouse.available()) mouse.DetectMouse(false);
  });
  program.engine().AddRunEndHook([&mouse] { mouse.EndOfRun(); });
}

}  // namespace kesto
