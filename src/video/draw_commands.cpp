// The drawing commands: point, line, box, rect, circle, flood, getcolor and tran.
#include "video/draw_commands.h"

#include <string>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "input/mouse.h"
#include "library/random_generator.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/primitives.h"
#include "video/video.h"
#include "video/word_args.h"

namespace kesto {
namespace {

// Screen-limit checks of script coordinates: errors 14 and 15.
bool CheckX(Program& program, int16_t x) {
  // Both limits are themselves valid. The error is already reported when this returns false, so
  // callers just return. They pass coordinates with the drawing offset added.
  const ClipRect& l = program.video().surface().limits;
  if (x >= l.min_x && x <= l.max_x) return true;
  program.ReportScriptError(kErrorXcoord);
  return false;
}
bool CheckY(Program& program, int16_t y) {
  const ClipRect& l = program.video().surface().limits;
  if (y >= l.min_y && y <= l.max_y) return true;
  program.ReportScriptError(kErrorYcoord);
  return false;
}

// Around every drawing command: the text screen is written in the retrace where the display
// would show snow.
void BeforeDrawing(Video& video) {
  if (video.surface().text_mode() && !video.detection().adapter().no_snow)
    video.modes().WaitRetrace();
}

}  // namespace

// With two coordinates this plots that point; with four it plots a random point in the rectangle
// they span.
void CommandPoint(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  int16_t x = static_cast<int16_t>(WordNumber(program, words, 1) + s.x_offset);
  int16_t y = static_cast<int16_t>(WordNumber(program, words, 2) + s.y_offset);
  if (!CheckX(program, x) || !CheckY(program, y)) return;
  if (words[3] != 0) {
    int16_t x2 = static_cast<int16_t>(WordNumber(program, words, 3) + s.x_offset);
    int16_t y2 = static_cast<int16_t>(WordNumber(program, words, 4) + s.y_offset);
    if (!CheckX(program, x2) || !CheckY(program, y2)) return;
    // Sorting the corners keeps the ranges below at 1 or more. Both ends are included: 10 to 12
    // asks for a random number below 3.
    if (static_cast<uint16_t>(x) > static_cast<uint16_t>(x2)) std::swap(x, x2);
    if (static_cast<uint16_t>(y) > static_cast<uint16_t>(y2)) std::swap(y, y2);
    RandomGenerator& random = program.random();
    x = static_cast<int16_t>(x + random.RandomBelow(static_cast<uint16_t>(x2 - x + 1)));
    y = static_cast<int16_t>(y + random.RandomBelow(static_cast<uint16_t>(y2 - y + 1)));
  }
  BeforeDrawing(video);
  // The guard lives to the end of the function and so covers the plot; the other drawing commands
  // use the same pattern.
  const PointerKeptOff pointer(program.mouse(), {x, y, x, y});
  video.primitives().PlotPoint(x, y);
}

// The end points stay in the primitives between commands, and a relative line moves both ends of
// the last one: after 10,10 to 20,20, relative steps 5,0,5,0 give 15,10 to 25,20. The screen
// offset is not added again, as the stored points already contain it.
void CommandLine(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  DrawingPrimitives& p = video.primitives();
  int16_t n[4];
  for (int i = 0; i < 4; ++i) n[i] = WordNumber(program, words, 1 + i);
  if (IsRelativeMarker(program, words[5])) {
    for (int i = 0; i < 4; ++i) p.line[i] = static_cast<int16_t>(p.line[i] + n[i]);
  } else {
    for (int i = 0; i < 4; ++i)
      p.line[i] = static_cast<int16_t>(n[i] + (i % 2 == 0 ? s.x_offset : s.y_offset));
  }
  BeforeDrawing(video);
  // A line may run in either direction, while the pointer area is given as smallest and largest
  // corner.
  const PointerKeptOff pointer(program.mouse(),
                               {std::min(p.line[0], p.line[2]), std::min(p.line[1], p.line[3]),
                                std::max(p.line[0], p.line[2]), std::max(p.line[1], p.line[3])});
  DrawingPrimitives::DrawLine(p.line[0], p.line[1], p.line[2], p.line[3],
                              [&p](int16_t x, int16_t y) { p.PlotPoint(x, y); });
}

// Draws nested frames from the outside in: with width 2, a box from 10 to 20 gets a second frame
// from 11 to 19. A width of 0 or less draws nothing.
void CommandBox(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  int16_t x1 = static_cast<int16_t>(WordNumber(program, words, 1) + s.x_offset);
  int16_t y1 = static_cast<int16_t>(WordNumber(program, words, 2) + s.y_offset);
  int16_t x2 = static_cast<int16_t>(WordNumber(program, words, 3) + s.x_offset);
  int16_t y2 = static_cast<int16_t>(WordNumber(program, words, 4) + s.y_offset);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!CheckX(program, x1) || !CheckX(program, x2) || !CheckY(program, y1) || !CheckY(program, y2))
    return;
  const int32_t width = words[5] != 0 ? WordNumber(program, words, 5) : 1;
  int16_t h = 1;
  if (s.text_mode()) {
    // In text mode x moves in steps of 2 and is forced odd, so successive frames keep to odd
    // positions: 10 becomes 11, then 13.
    h = 2;
    x1 |= 1;
    x2 |= 1;
  }
  BeforeDrawing(video);
  // Taken from the outermost frame before the loop moves the corners inward, so it also covers the
  // inner ones.
  const PointerKeptOff pointer(program.mouse(), {x1, y1, x2, y2});
  DrawingPrimitives& p = video.primitives();
  for (int32_t i = 0; i < width; ++i) {
    p.FillArea(x1, y1, x1, y2);
    p.FillArea(x1, y2, x2, y2);
    p.FillArea(x2, y2, x2, y1);
    p.FillArea(x2, y1, x1, y1);
    x1 = static_cast<int16_t>(x1 + h);
    y1 = static_cast<int16_t>(y1 + 1);
    x2 = static_cast<int16_t>(x2 - h);
    y2 = static_cast<int16_t>(y2 - 1);
  }
}

// The corners go to FillArea in the order the script gave them; just the pointer area is sorted.
void CommandRect(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  const int16_t x1 = static_cast<int16_t>(WordNumber(program, words, 1) + s.x_offset);
  const int16_t y1 = static_cast<int16_t>(WordNumber(program, words, 2) + s.y_offset);
  const int16_t x2 = static_cast<int16_t>(WordNumber(program, words, 3) + s.x_offset);
  const int16_t y2 = static_cast<int16_t>(WordNumber(program, words, 4) + s.y_offset);
  if (!CheckX(program, x1) || !CheckX(program, x2) || !CheckY(program, y1) || !CheckY(program, y2))
    return;
  BeforeDrawing(video);
  const PointerKeptOff pointer(
      program.mouse(), {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  video.primitives().FillArea(x1, y1, x2, y2);
}

void CommandCircle(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  int16_t x = static_cast<int16_t>(WordNumber(program, words, 1) + s.x_offset);
  const int16_t y = static_cast<int16_t>(WordNumber(program, words, 2) + s.y_offset);
  if (!CheckX(program, x) || !CheckY(program, y)) return;
  int32_t rx = WordNumber(program, words, 3);
  // Read before the text-mode doubling, so a missing vertical radius equals the horizontal one as
  // written: radius 5 in text mode becomes 10 across and 5 down.
  int32_t ry = words[4] != 0 ? WordNumber(program, words, 4) : rx;
  const int32_t count = words[5] != 0 ? WordNumber(program, words, 5) : 1;
  int32_t step = 1;
  if (s.text_mode()) {
    rx *= 2;
    step = 2;
    x |= 1;
  }
  BeforeDrawing(video);
  // A negative radius counts as 0 here, which keeps the corners of the pointer area in order.
  const int32_t reach_x = std::max<int32_t>(rx, 0), reach_y = std::max<int32_t>(ry, 0);
  const PointerKeptOff pointer(
      program.mouse(), {static_cast<int16_t>(x - reach_x), static_cast<int16_t>(y - reach_y),
                        static_cast<int16_t>(x + reach_x), static_cast<int16_t>(y + reach_y)});
  DrawingPrimitives& p = video.primitives();
  for (int32_t i = 0; i < count; ++i) {
    // Takes the centre and a point offset from it by both radii, and hands back points in pairs,
    // so both are plotted on each call.
    DrawingPrimitives::DrawEllipse(x, y, static_cast<int16_t>(x + rx), static_cast<int16_t>(y + ry),
                                   [&p](int16_t ax, int16_t ay, int16_t bx, int16_t by) {
                                     p.PlotPoint(ax, ay);
                                     p.PlotPoint(bx, by);
                                   });
    // The next ring is one unit smaller; in text mode the horizontal radius drops by 2 to match
    // its doubling.
    rx -= step;
    ry -= 1;
  }
}

void CommandFlood(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  const int16_t x = static_cast<int16_t>(WordNumber(program, words, 1) + s.x_offset);
  const int16_t y = static_cast<int16_t>(WordNumber(program, words, 2) + s.y_offset);
  if (!CheckX(program, x) || !CheckY(program, y)) return;
  const int32_t mode = words[3] != 0 ? WordNumber(program, words, 3) : 0;
  // The check comes before mode is cast to FloodMode, so the fill receives just 0, 1 or 2.
  if (mode < 0 || mode > 2) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  uint32_t boundary = 0;
  FloodPattern pattern;
  uint16_t pattern_handle = 0;
  if (mode == 1) boundary = static_cast<uint32_t>(WordNumber(program, words, 4)) & 0xFFFF;
  if (mode == 2) {
    // a one-plane picture with power-of-two sizes whose data lies in one handle
    const uint16_t image = FindImageBuffer(program, program.expr().values().TextOf(words[4]), 'p');
    if (image == 0) {
      program.ReportScriptError(kErrorIllegalBuffer);
      return;
    }
    ImageRecordView record(program.data(), image);
    const uint16_t w = record.xsize(), h = record.ysize();
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. This is
    // what lets the masks below wrap pattern coordinates; sizes of 0 are ruled out first.
    const bool powers = w != 0 && h != 0 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    // The pattern is read through one pointer, so all its rows have to lie in the first band of a
    // single plane, at the depth of the screen.
    if (!powers || record.extra_planes() != 0 || record.band_rows() < h || record.handle() == 0 ||
        record.bits() != s.bits_per_pixel) {
      program.ReportScriptError(kErrorIllegalArgument);
      return;
    }
    // The handle stays open while the fill uses the raw pointer. No return lies between HandleOpen
    // and the HandleClose at the end; a new early exit would have to close it.
    pattern_handle = record.handle();
    const pc::FarPtr at = program.handles().HandleOpen(pattern_handle);
    pattern.data = program.machine().memory().Raw() + at.Linear();
    pattern.width_mask = static_cast<uint16_t>(w - 1);
    pattern.height_mask = static_cast<uint16_t>(h - 1);
    uint8_t shift = 0;
    while ((1u << shift) < record.row_bytes()) ++shift;
    // The smallest shift whose power of two is at least the row size: 16 bytes per row give 4.
    pattern.row_shift = shift;
  }
  BeforeDrawing(video);
  const PointerHidden pointer(program.mouse());  // a fill may reach the whole screen
  video.primitives().FloodFill(x, y, static_cast<DrawingPrimitives::FloodMode>(mode), boundary,
                               pattern);
  if (pattern_handle != 0) program.handles().HandleClose(pattern_handle);
}

void CommandGetcolor(Program& program, WordList& words) {
  Video& video = program.video();
  const int16_t x = WordNumber(program, words, 1), y = WordNumber(program, words, 2);
  int32_t colour = 0;
  {
    // The inner block ends the hiding as soon as the pixel is read. Without it the pointer's own
    // image could be read instead of the picture.
    const PointerHidden pointer(program.mouse());
    colour = video.surface().ReadPixel(x, y);
  }
  Values& values = program.expr().values();
  const std::string name = words[3] != 0 ? values.TextOf(words[3]) : std::string();
  // With no variable named, the pixel becomes the current drawing colour, cut to 16 bits.
  if (name.empty()) {
    video.surface().colours.drawing = static_cast<uint32_t>(colour) & 0xFFFF;
    return;
  }
  Variables& variables = program.expr().variables();
  // The value is made first, so a new local is created only if there is something to store in it.
  const uint16_t value = values.MakeLong(colour);
  uint16_t field = variables.FindVariable(name);
  if (field == 0 && value != 0) field = variables.NewLocal(name);
  if (field == 0) {
    // The value was made but found no variable to hold it, so it is freed here before the memory
    // error is reported.
    if (value != 0) values.Free(value);
    program.ReportScriptError(kErrorMemory);
    return;
  }
  // The variable's previous value is released before the new one takes its place.
  values.Release(field);
  values.Set(field, value);
}

// Words other than on and off change nothing. If on comes without a colour, the one set earlier
// stays in force.
void CommandTran(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingPrimitives& p = video.primitives();
  const std::string word = program.expr().values().TextOf(words[1]);
  if (word == "on") {
    p.transparent = true;
    if (words[2] != 0) {
      p.transparent_colour = static_cast<uint16_t>(WordNumber(program, words, 2));
      // With a single plane the transfer code also gets the colour as one byte, its low eight
      // bits.
      if (video.surface().extra_planes() == 0)
        p.transfer_transparent_byte = static_cast<uint8_t>(p.transparent_colour);
    }
  } else if (word == "off") {
    p.transparent = false;
  }
}

}  // namespace kesto
