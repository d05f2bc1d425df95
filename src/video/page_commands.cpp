// setpage, revpage, setupscr, resetscr, pan, split, offset, position, window and clearscr,
// and the system variables of pages and the coordinate offset.
#include "video/page_commands.h"

#include <string>

#include "expr/expressions.h"
#include "expr/system_variables.h"
#include "expr/values.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "input/mouse.h"
#include "script/error_messages.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "startup/startup.h"
#include "video/rgb_colour.h"
#include "video/video.h"
#include "video/word_args.h"

namespace kesto {
namespace {

// Looks at the detected adapter and not at the current mode, which is what EgaTypeMode below
// tests.
bool EgaAdapter(Video& video) {
  const AdapterRecord& a = video.detection().adapter();
  return a.ega_color || a.ega_mono;
}

// Modes D, E, F, G, I, J and every name above "K".
bool EgaTypeMode(ModeName mode) {
  // The last comparison is on the 16-bit form. A second character sits in the high byte, so a
  // two-character name is larger than "K" (4Bh) whatever its first letter: L1 is 314Ch. Text modes
  // and H fail both tests.
  const char c = FirstChar(mode);
  return (SecondChar(mode) == 0 &&
          (c == 'D' || c == 'E' || c == 'F' || c == 'G' || c == 'I' || c == 'J')) ||
         mode > MakeModeName('K');
}

// Reports the error itself and hands the condition back, so callers just return when it is false.
bool Require(Program& program, bool condition) {
  if (!condition) program.ReportScriptError(kErrorRequiresEga);
  return condition;
}

}  // namespace

void CommandSetpage(Program& program, WordList& words) {
  Video& video = program.video();
  if (!Require(program, EgaAdapter(video))) return;
  DisplayPages& pages = video.pages();
  // A word left out means page 0, not the page in use, so giving one number also sends drawing
  // back to page 0.
  const int16_t view = words[1] != 0 ? WordNumber(program, words, 1) : 0;
  const int16_t draw = words[2] != 0 ? WordNumber(program, words, 2) : 0;
  const int32_t count = pages.PageCount();
  // With a count of 4, pages 0 to 3 pass. Page 0 is accepted whatever the count is.
  auto valid = [count](int16_t page) { return page == 0 || (page > 0 && page < count); };
  // Both numbers are checked before either is used, so a bad draw page leaves the view page as it
  // was.
  if (!valid(view) || !valid(draw)) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  pages.SetViewPage(static_cast<uint16_t>(view));
  pages.SetDrawPage(static_cast<uint16_t>(draw));
}

void CommandRevpage(Program& program, WordList&) {
  program.video().pages().SwapPages();
}

void CommandSetupscr(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  if (!Require(program, EgaTypeMode(s.current_mode))) return;
  const SvgaRecord& svga = video.detection().svga();
  // Two-character names also compare above "R", so on these four chip families the command ends
  // quietly for them as well.
  if (s.current_mode >= MakeModeName('R') &&
      (svga.paradise || svga.chips || svga.compaq || svga.ncr))
    return;
  uint16_t width = 0, height = 0;
  // Two words are a width and a height; a single word names an image whose size is taken.
  if (words[2] != 0) {
    width = static_cast<uint16_t>(WordNumber(program, words, 1));
    height = static_cast<uint16_t>(WordNumber(program, words, 2));
  } else {
    const uint16_t image = FindImageBuffer(program, program.expr().values().TextOf(words[1]), 'p');
    if (image == 0) return;
    ImageRecordView record(program.data(), image);
    width = record.xsize();
    height = record.ysize();
  }
  // The guard lives until the function returns and so spans the size, width and display start
  // changes.
  const PointerHidden pointer(program.mouse());
  // The width is rounded up to a multiple of 16: 650 becomes 656, while 640 stays 640.
  video.modes().SetScreenSize(static_cast<uint16_t>((width + 15) & 0xFFF0), height);
  video.pages().SetVirtualWidth();
  video.pages().SetDisplayStart(0, 0);
}

void CommandResetscr(Program& program, WordList&) {
  Video& video = program.video();
  if (!Require(program, EgaTypeMode(video.surface().current_mode))) return;
  DisplayPages& pages = video.pages();
  // The mode_max fields hold the last coordinates stored by the mode-set hook in ConnectPages,
  // hence the + 1: 639 gives a width of 640.
  video.modes().SetScreenSize(static_cast<uint16_t>(pages.mode_max_x + 1),
                              static_cast<uint16_t>(pages.mode_max_y + 1));
  pages.SetVirtualWidth();
  pages.SetDisplayStart(0, 0);
}

void CommandPan(Program& program, WordList& words) {
  Video& video = program.video();
  if (!Require(program, EgaTypeMode(video.surface().current_mode))) return;
  if (IsTextMode(program.startup().startup_video_mode()))
    program.ReportScriptError(kErrorNotInThisMode);
  DisplayPages& pages = video.pages();
  pages.SetVirtualWidth();
  int32_t start_x = pages.pan_x, start_y = pages.pan_y, target_x = 0, target_y = 0;
  int32_t steps = 1;
  // The word count and the relative marker select the form: x y jumps; x y marker and x y steps
  // marker walk from the current pan position; x1 y1 x2 y2, with optional steps, walks between two
  // given points.
  if (words[3] == 0) {
    // 1: straight to the point
    pages.pan_x = WordNumber(program, words, 1);
    pages.pan_y = WordNumber(program, words, 2);
    pages.SetDisplayStart(pages.pan_x, pages.pan_y);
    return;
  }
  if (IsRelativeMarker(program, words[3])) {
    target_x = start_x + WordNumber(program, words, 1);
    target_y = start_y + WordNumber(program, words, 2);
  } else if (IsRelativeMarker(program, words[4])) {
    target_x = start_x + WordNumber(program, words, 1);
    target_y = start_y + WordNumber(program, words, 2);
    steps = WordNumber(program, words, 3);
  } else {
    start_x = WordNumber(program, words, 1);
    start_y = WordNumber(program, words, 2);
    target_x = WordNumber(program, words, 3);
    target_y = WordNumber(program, words, 4);
    steps = words[5] != 0 ? WordNumber(program, words, 5) : 1;
    // The display jumps to the given start first, as the walk below shows a position only after
    // moving.
    pages.SetDisplayStart(static_cast<int16_t>(start_x), static_cast<int16_t>(start_y));
  }
  // With zero or negative steps the inner loop would never move and the outer loop would not reach
  // the target.
  if (steps < 1) steps = 1;
  // the walk, with the error term starting at half the major distance
  int32_t sx = 1, dx = target_x - start_x, sy = 1, dy = target_y - start_y;
  if (dx < 0) sx = -1, dx = -dx;
  if (dy < 0) sy = -1, dy = -dy;
  // A Bresenham line: the longer axis moves every time, the shorter when e drops below zero. For
  // dx 4 and dy 2, e starts at 2 and the points are (1,0), (2,1), (3,1), (4,2), so both axes
  // arrive together.
  int32_t e = (dy < dx ? dx : dy) >> 1;
  int32_t x = start_x, y = start_y;
  while ((x != target_x || y != target_y) && !program.stopping()) {
    // Up to `steps` pixels pass between display updates. The target is tested again here so the
    // last batch cannot overshoot: 10 pixels in steps of 4 are shown at 4, 8 and 10.
    for (int32_t i = 0; i < steps && (x != target_x || y != target_y); ++i) {
      if (dy < dx) {
        x += sx;
        e -= dy;
        if (e < 0) e += dx, y += sy;
      } else {
        y += sy;
        e -= dx;
        if (e < 0) e += dy, x += sx;
      }
    }
    pages.SetDisplayStart(static_cast<int16_t>(x), static_cast<int16_t>(y));
  }
  // Stored as the starting point for the next relative pan.
  pages.pan_x = static_cast<int16_t>(target_x);
  pages.pan_y = static_cast<int16_t>(target_y);
}

void CommandSplit(Program& program, WordList& words) {
  Video& video = program.video();
  if (!Require(program, EgaAdapter(video))) return;
  DisplayPages& pages = video.pages();
  const int16_t line = WordNumber(program, words, 1);
  // With the marker the number is added to the current line, so 200 and -20 give 180. The stored
  // result is what a later relative split builds on.
  pages.split_line =
      IsRelativeMarker(program, words[2]) ? static_cast<int16_t>(pages.split_line + line) : line;
  pages.SetSplitLine(pages.split_line, static_cast<uint16_t>(pages.mode_max_y + 1));
}

void CommandOffset(Program& program, WordList& words) {
  DrawingSurface& s = program.video().surface();
  const int16_t x = WordNumber(program, words, 1), y = WordNumber(program, words, 2);
  // The marker adds to the current offset instead of replacing it. Either way the hooks in
  // ConnectPages set it back to zero when a run starts and ends.
  if (IsRelativeMarker(program, words[3])) {
    s.x_offset = static_cast<int16_t>(s.x_offset + x);
    s.y_offset = static_cast<int16_t>(s.y_offset + y);
  } else {
    s.x_offset = x;
    s.y_offset = y;
  }
}

void CommandPosition(Program& program, WordList& words) {
  const uint16_t image = FindImageBuffer(program, program.expr().values().TextOf(words[1]), 'p');
  // Without an image there is no record to change, so the offsets are not even read.
  if (image == 0) return;
  ImageRecordView record(program.data(), image);
  const int16_t x = WordNumber(program, words, 2), y = WordNumber(program, words, 3);
  if (IsRelativeMarker(program, words[4])) {
    record.set_xoff(static_cast<int16_t>(record.xoff() + x));
    record.set_yoff(static_cast<int16_t>(record.yoff() + y));
  } else {
    record.set_xoff(x);
    record.set_yoff(y);
  }
}

void CommandWindow(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  // 1
  int16_t x1 = s.limits.min_x, y1 = s.limits.min_y, x2 = s.limits.max_x, y2 = s.limits.max_y;
  // Without coordinates the values stay at the surface limits, which opens the window to the full
  // area.
  if (words[1] != 0) {
    x1 = WordNumber(program, words, 1);
    y1 = WordNumber(program, words, 2);
    x2 = WordNumber(program, words, 3);
    y2 = WordNumber(program, words, 4);
  }
  // In the relative form each number moves its own edge, so the window can change size: edges 0
  // and 319 with 10 and -10 become 10 and 309.
  if (IsRelativeMarker(program, words[5])) {
    // 2
    s.clip.min_x = static_cast<int16_t>(s.clip.min_x + x1);
    s.clip.min_y = static_cast<int16_t>(s.clip.min_y + y1);
    s.clip.max_x = static_cast<int16_t>(s.clip.max_x + x2);
    s.clip.max_y = static_cast<int16_t>(s.clip.max_y + y2);
  } else {
    // 3
    if (x1 > x2) std::swap(x1, x2);
    // Swapping lets the script give opposite corners in either order.
    if (y1 > y2) std::swap(y1, y2);
    s.clip = {x1, y1, x2, y2};
  }
  // 4
  const ClipRect& l = s.limits;
  // Each edge is compared with both limits, because a relative move can carry it past either side.
  // The window hooks run only after the x and y checks have passed.
  if (s.clip.min_x < l.min_x || s.clip.min_x > l.max_x || s.clip.max_x < l.min_x ||
      s.clip.max_x > l.max_x) {
    program.ReportScriptError(kErrorXcoord);
    return;
  }
  if (s.clip.min_y < l.min_y || s.clip.min_y > l.max_y || s.clip.max_y < l.min_y ||
      s.clip.max_y > l.max_y) {
    program.ReportScriptError(kErrorYcoord);
    return;
  }
  // 5
  video.RunWindowHooks();
}

void CommandClearscr(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  uint32_t colour = s.colours.drawing;
  // Three words are red, green and blue, converted for the current mode; otherwise the first word
  // is a colour number. With no words the drawing colour set above remains.
  if (words[3] != 0) {
    colour = RgbToColour(s.current_mode, WordNumber(program, words, 1),
                         WordNumber(program, words, 2), WordNumber(program, words, 3));
  } else if (words[1] != 0) {
    colour = static_cast<uint32_t>(program.expr().values().ValueToNumber(words[1]));
  }
  const PointerHidden pointer(program.mouse());
  video.pages().ClearScreen(colour);
}

// The lambdas keep references to the video object's pages, surface and primitives, which must
// therefore outlive these registrations.
void ConnectPages(Program& program) {
  Video& video = program.video();
  DisplayPages& pages = video.pages();
  DrawingSurface& surface = video.surface();
  SystemVariables& variables = program.expr().system_variables();
  // The sources read the field when they are called, so a script sees the present page and not the
  // one at registration.
  variables.SetSource(kSvDrawpage, [&pages] { return int32_t{pages.draw_page}; });
  variables.SetSource(kSvViewpage, [&pages] { return int32_t{pages.view_page}; });
  variables.SetSource(kSvXoff, [&surface] { return int32_t{surface.x_offset}; });
  variables.SetSource(kSvYoff, [&surface] { return int32_t{surface.y_offset}; });
  video.modes().OnAdopt([&pages] { pages.ResetPages(); });
  // Records the mode's own size, which resetscr returns to and split passes on as the screen
  // height.
  video.OnModeSet([&pages, &surface] {
    pages.mode_max_x = static_cast<uint16_t>(surface.limits.max_x);
    pages.mode_max_y = static_cast<uint16_t>(surface.limits.max_y);
  });
  // One lambda serves both hooks; it holds just a reference, so its copies clear the same surface.
  auto reset_offset = [&surface] {
    surface.x_offset = 0;
    surface.y_offset = 0;
  };
  program.engine().AddRunStartHook(reset_offset);
  program.engine().AddRunEndHook(reset_offset);
  DrawingPrimitives& primitives = video.primitives();
  program.engine().AddRunStartHook([&primitives] { primitives.transparent = false; });
}

}  // namespace kesto
