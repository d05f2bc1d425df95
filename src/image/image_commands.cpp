// The buffer commands built on the transfer engine: pnewbuf, pgetbuf, cgetbuf, putup, tile,
// psetbuf, and freeing buffers (pfree, cfree, dfree, ffree).
#include "image/image_commands.h"

#include <charconv>
#include <string>

#include "expr/expressions.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/clip_copies.h"
#include "image/image_create.h"
#include "image/image_members.h"
#include "image/image_record.h"
#include "image/images.h"
#include "image/pictures.h"
#include "image/transfer.h"
#include "input/mouse.h"
#include "input/timer.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

// Carries out the script commands that make, capture, draw, tile, select and free named buffers.
// Each command turns its words into text or numbers, finds the buffer list by name and class
// letter, and works on the image numbers stored there. Putting relies on the surface's current
// point: putup and tile set it, then PutClip moves it and hands the transfer engine one request.
// The image being drawn into is kept in drawing_target, which has to be cleared and its drawing
// ended before that image is released; psetbuf, FreeBuffers and the hooks from ConnectImages all
// keep to this.
int16_t Number(Program& program, WordList& words, int slot) {
  return static_cast<int16_t>(program.expr().values().ValueToNumber(words[slot]));
}

std::string Text(Program& program, uint16_t value) {
  return program.expr().values().TextOf(value);
}

// The slot the put takes for the point's sub-byte part (slot 0 when that one is empty), and
// the column the put starts reading it at (a shifted copy holds the clip further right).
struct Slot {
  uint16_t image;
  int16_t column;
};
// The mask needs pixels_per_byte to be a power of two, and also gives a valid slot for negative x.
// With 8 pixels per byte, x = 13 gives part 5, read from list + 10, and x = -3 gives part 5 too.
Slot SlotFor(Program& program, uint16_t list, int16_t x) {
  DrawingSurface& s = program.video().surface();
  const uint16_t part = static_cast<uint16_t>(x & (s.pixels_per_byte - 1));
  const uint16_t image = program.data().Read16(static_cast<uint16_t>(list + 2 * part));
  if (part != 0 && image != 0) return {image, CopyColumn(part)};
  return {program.data().Read16(list), 0};
}

}  // namespace

// The normal put of a clip at the current point: it moves by the clip's offsets first.
void PutClip(Program& program, uint16_t list) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  ImageRecordView first(program.data(), program.data().Read16(list));
  s.point_x = static_cast<int16_t>(s.point_x + first.xoff());
  s.point_y = static_cast<int16_t>(s.point_y + first.yoff());
  // The slot is chosen after the offsets are added, because the sub-byte part belongs to the final
  // x, not to the point the caller set.
  const Slot slot = SlotFor(program, list, s.point_x);
  const uint16_t image = slot.image;
  ImageRecordView rec(program.data(), image);
  DrawingPrimitives& p = video.primitives();
  const bool planar = s.extra_planes() > 0;
  uint16_t op = kOpPut;
  // The order of these tests is the priority: a clip with one plane more than the screen is put
  // masked whatever the drawing settings are, and transparency wins over xor. In planar modes the
  // transparent setting is passed over, so xor or the plain put applies.
  if (rec.extra_planes() == s.extra_planes() + 1) {
    op = kOpMaskedPut;
  } else if (p.transparent && !planar) {
    op = kOpTransparentPut;
  } else if (s.xor_drawing) {
    op = kOpXorPut;
  }
  if (s.text_mode() && !video.detection().adapter().no_snow) video.modes().WaitRetrace();
  TransferEngine& engine = program.images().transfer();
  engine.transparent_byte = p.transfer_transparent_byte;
  const int16_t x = s.point_x, y = s.point_y;
  // The columns before the slot's start column are left out of the width, so the rectangle on
  // screen covers just what is read. A 24-column copy read from column 5 puts 19 columns, x to x +
  // 18.
  const auto width = static_cast<int16_t>(rec.xsize() - slot.column);
  // The guard is a local that lives until the function returns, so it covers the whole transfer
  // below. Its corners are inclusive, hence the - 1.
  const PointerKeptOff pointer(program.mouse(), {x, y, static_cast<int16_t>(x + width - 1),
                                                 static_cast<int16_t>(y + rec.ysize() - 1)});
  engine.TransferImage({image, slot.column, 0, width, static_cast<int16_t>(rec.ysize()), x, y,
                        static_cast<int16_t>(x + width - 1),
                        static_cast<int16_t>(y + rec.ysize() - 1),
                        static_cast<uint16_t>(op | kClipToWindow)});
}

void CommandPnewbuf(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  const std::string name = Text(program, words[1]);
  // The clip bounds are inclusive: 0 to 319 gives a width of 320. This size stands unless both
  // words are present, so a width without a height is ignored.
  uint16_t width = static_cast<uint16_t>(s.clip.max_x - s.clip.min_x + 1);
  uint16_t height = static_cast<uint16_t>(s.clip.max_y - s.clip.min_y + 1);
  if (words[3] != 0) {
    width = static_cast<uint16_t>(Number(program, words, 2));
    height = static_cast<uint16_t>(Number(program, words, 3));
  }
  const uint16_t image = CreateImage(program.heap(), program.handles(), width, height,
                                     s.bits_per_pixel, s.extra_planes());
  if (image == 0) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  ImageRecordView(program.data(), image).set_mode_name(s.current_mode);
  FillImage(program, image, s.text_mode() ? 0 : s.colours.drawing);
  if (!BindImage(program, name, 'p', image)) program.ReportScriptError(kErrorMemory);
}

void CommandPgetbuf(Program& program, WordList& words) {
  CaptureBuffer(program, words, false);
}

void CommandCgetbuf(Program& program, WordList& words) {
  CaptureBuffer(program, words, true);
}

void CommandPutup(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  // A lone word is the name and the put goes to the origin; otherwise the order is x, y, name,
  // followed by either a delay or a second corner and then a delay.
  const bool one = words[2] == 0;
  const uint16_t name_word = one ? words[1] : words[3];
  const uint16_t list = FindImageList(program, Text(program, name_word), 'c');
  if (list == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  int16_t x = 0, y = 0;
  if (!one) {
    x = Number(program, words, 1);
    y = Number(program, words, 2);
  }
  x = static_cast<int16_t>(x + s.x_offset);
  y = static_cast<int16_t>(y + s.y_offset);
  s.SetCurrentPoint(x, y);
  int delay_slot = one ? 0 : 4;
  if (!one && words[4] != 0 && words[5] != 0) {
    // stretched into the rectangle, clipped to the whole screen
    const int16_t x2 = static_cast<int16_t>(Number(program, words, 4) + s.x_offset);
    const int16_t y2 = static_cast<int16_t>(Number(program, words, 5) + s.y_offset);
    // Stretching uses the image in slot 0 whole and does not pass through PutClip, so neither the
    // clip's offsets nor the shifted copies play a part.
    const uint16_t image = program.data().Read16(list);
    ImageRecordView rec(program.data(), image);
    // The second corner may lie left of or above the first, so the corners are sorted for the
    // pointer's rectangle, while PutScaled gets x2 and y2 as given.
    const PointerKeptOff pointer(
        program.mouse(), {std::min(x, x2), std::min(y, y2), std::max(x, x2), std::max(y, y2)});
    program.images().transfer().PutScaled(image, 0, 0, static_cast<int16_t>(rec.xsize() - 1),
                                          static_cast<int16_t>(rec.ysize() - 1), x2, y2);
    delay_slot = 6;
  } else {
    // This wait is for graphics modes; PutClip does its own in text modes.
    if (video.surface().text_mode() == false && program.expr().settings().retrace != 0)
      video.modes().WaitRetrace();
    PutClip(program, list);
  }
  if (delay_slot != 0 && words[delay_slot] != 0) {
    const uint16_t n = static_cast<uint16_t>(Number(program, words, delay_slot));
    program.timer().WaitHundredths(n, program.timer().statement_mark());
  }
}

void CommandTile(Program& program, WordList& words) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  const uint16_t list = FindImageList(program, Text(program, words[1]), 'c');
  if (list == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  ImageRecordView rec(program.data(), program.data().Read16(list));
  const int32_t w = rec.xsize(), h = rec.ysize();
  // A zero size would divide by zero in the centring below and keep the loops from advancing.
  if (w <= 0 || h <= 0) return;
  const ClipRect c = s.clip;
  const bool whole = words[2] == 0 || program.expr().values().ValueToNumber(words[2]) == 0;
  int32_t start_x = 0, start_y = 0, end_x = c.max_x, end_y = c.max_y;
  // Only whole tiles are put, with the leftover split between both sides. For a clip of 0 to 319
  // and a width of 50, 20 columns are left over, so tiles start at 10 and end_x is 271; the last
  // starts at 260 and ends at 309. Otherwise tiling starts at 0, 0 rather than at the clip's
  // corner, and PutClip's window clipping cuts the tiles at the edges.
  if (whole) {
    start_x = c.min_x + ((c.max_x - c.min_x + 1) % w) / 2;
    start_y = c.min_y + ((c.max_y - c.min_y + 1) % h) / 2;
    end_x = c.max_x - w + 2;
    end_y = c.max_y - h + 2;
  }
  const PointerHidden pointer(program.mouse());
  for (int32_t x = start_x; x < end_x; x += w) {
    for (int32_t y = start_y; y < end_y; y += h) {
      // Set afresh for every tile, since PutClip shifts the point by the clip's offsets.
      s.SetCurrentPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
      PutClip(program, list);
    }
  }
}

void CommandPsetbuf(Program& program, WordList& words) {
  DrawingSurface& s = program.video().surface();
  // The old target is dropped before the words are looked at, so a missing or unknown name also
  // leaves no target set.
  s.EndImageDrawing();
  program.images().drawing_target = 0;
  if (words[1] == 0) return;
  const uint16_t image = FindImageBuffer(program, Text(program, words[1]), 'p');
  if (image == 0) {
    program.ReportScriptError(kErrorIllegalBuffer);
    return;
  }
  s.BeginImageDrawing(image);
  program.images().drawing_target = image;
}

void FreeBuffers(Program& program, WordList& words, char class_letter) {
  Values& values = program.expr().values();
  Variables& variables = program.expr().variables();
  // A name without a variable is passed over silently, so gaps in a range do no harm.
  auto free_one = [&](const std::string& name) {
    const uint16_t field = variables.FindVariable(BufferVariableName(name, class_letter));
    if (field == 0) return;
    const uint16_t list = values.Get(field);
    // Drawing ends before the release, while the list can still be read to compare its first image
    // with the target.
    if (list != 0 && program.images().drawing_target != 0 &&
        program.heap().Kind(list) == kKindImageList &&
        program.data().Read16(list) == program.images().drawing_target) {
      program.video().surface().EndImageDrawing();
      program.images().drawing_target = 0;
    }
    values.Release(field);
  };
  for (int slot = 1; slot < 33 && words[slot] != 0; ++slot) {
    const std::string name = Text(program, words[slot]);
    if (words[slot + 1] != 0 && Text(program, words[slot + 1]) == "-" && words[slot + 2] != 0) {
      // a range a - b of names ending in digits
      const std::string last = Text(program, words[slot + 2]);
      // Splits "pic12" into "pic" and 12. It fails for a name without trailing digits or a number
      // too large for int, and the range then frees nothing.
      auto split = [](const std::string& text, std::string& stem, int& number) {
        size_t i = text.size();
        while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
        if (i == text.size()) return false;
        stem = text.substr(0, i);
        // more digits than a range needs are not a range end
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), number);
        return ec == std::errc() && end == text.data() + text.size();
      };
      std::string stem_a, stem_b;
      int a = 0, b = 0;
      if (split(name, stem_a, a) && split(last, stem_b, b)) {
        const int step = a <= b ? 1 : -1;
        // a range longer than the table of handles could hold buffers stops there
        int left = 0x10000;
        // Counts down as well as up: 3 to 1 frees 3, 2, 1. The end test follows the free, so both
        // ends are included and n never steps past b.
        for (int n = a; left-- > 0; n += step) {
          free_one(stem_a + std::to_string(n));
          if (n == b) break;
        }
      }
      // Together with the loop's own step this passes the first name, the dash and the last name,
      // even when the range could not be split.
      slot += 2;
      continue;
    }
    free_one(name);
  }
}

// The references get a plain pointer to the members object that Images owns, and the hooks hold
// references to the surface, heap and data, so these must exist for as long as the hooks can run.
void ConnectImages(Program& program) {
  Images& images = program.images();
  images.members = std::make_unique<ImageMembers>(program);
  program.expr().references().set_object_members(images.members.get());
  DrawingSurface& surface = program.video().surface();
  NearHeap& heap = program.heap();
  DataSegment& data = program.data();
  program.expr().variables().set_before_free([&images, &surface, &heap, &data](uint16_t value) {
    // Empty and borrowed values are turned away before the heap is asked for their kind.
    if (images.drawing_target == 0 || value == 0 || value == kNearBorrowed) return;
    if (heap.Kind(value) == kKindImageList && data.Read16(value) == images.drawing_target) {
      surface.EndImageDrawing();
      images.drawing_target = 0;
    }
  });
  program.engine().AddRunEndHook([&images, &surface] {
    // Repeats until EndImageDrawing returns 0, so that nested image drawing is unwound as well.
    while (surface.EndImageDrawing() != 0) {
    }
    images.drawing_target = 0;
  });
}

void CommandPfree(Program& program, WordList& words) {
  FreeBuffers(program, words, 'p');
}
void CommandCfree(Program& program, WordList& words) {
  FreeBuffers(program, words, 'c');
}
void CommandDfree(Program& program, WordList& words) {
  FreeBuffers(program, words, 'd');
}
void CommandFfree(Program& program, WordList& words) {
  FreeBuffers(program, words, 'f');
}

}  // namespace kesto
