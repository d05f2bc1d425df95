// Image lists of buffers, binding images to buffers, and capturing the screen.
#include "image/pictures.h"
#include "input/mouse.h"

#include <string>

#include "expr/expressions.h"
#include "expr/settings.h"
#include "expr/values.h"
#include "expr/variables.h"
#include "image/buffer_lookup.h"
#include "image/clip_copies.h"
#include "image/image_record.h"
#include "image/images.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {

// Goes from the buffer's variable name to its value and accepts that value only if it is a block
// of the image list kind whose slot 0 is filled. An empty name, a missing variable, another kind
// of value and a list with no first image all give 0, so callers need a single test.
uint16_t FindImageList(Program& program, std::string_view name, char class_letter) {
  if (name.empty()) return 0;
  const uint16_t field =
      program.expr().variables().FindVariable(BufferVariableName(name, class_letter));
  if (field == 0) return 0;
  const uint16_t list = program.expr().values().Get(field);
  // Zero and kNearBorrowed must be ruled out first, because Kind treats the value as a heap block.
  if (list == 0 || list == kNearBorrowed || program.heap().Kind(list) != kKindImageList) return 0;
  return program.data().Read16(list) != 0 ? list : 0;
}

// Takes over the image whatever the outcome. An empty name stands for buffer p0 here, whereas
// FindImageList gives 0 for one.
bool BindImage(Program& program, std::string_view name, char class_letter, uint16_t image) {
  NearHeap& heap = program.heap();
  Values& values = program.expr().values();
  Variables& variables = program.expr().variables();
  const std::string variable = BufferVariableName(name.empty() ? "p0" : name, class_letter);
  const uint16_t list = heap.NearAllocZero(kKindImageList, 8);
  if (list == 0) {
    heap.NearFree(image);
    return false;
  }
  program.data().Write16(list, image);
  // From here the list owns its image, so the failure path below frees just the list, while the
  // one above has to free the image itself.
  heap.SetFlags(list, static_cast<uint16_t>(heap.Flags(list) | kNearOwnsContents));
  uint16_t field = variables.FindVariable(variable);
  if (field != 0) {
    const uint16_t old = values.Get(field);
    // If the list about to be released starts with the image being drawn into, drawing ends first;
    // otherwise the surface would go on writing to a freed image.
    if (old != 0 && program.images().drawing_target != 0 && heap.Kind(old) == kKindImageList &&
        program.data().Read16(old) == program.images().drawing_target) {
      program.video().surface().EndImageDrawing();
      program.images().drawing_target = 0;
    }
    values.Release(field);
  } else {
    field = variables.NewGlobal(variable);
  }
  if (field == 0) {
    heap.NearFree(list);
    return false;
  }
  values.Set(field, list);
  return true;
}

void FillImage(Program& program, uint16_t image, uint32_t colour) {
  DrawingSurface& s = program.video().surface();
  ImageRecordView rec(program.data(), image);
  // A record with handle 0 has no bands to draw into.
  if (rec.handle() == 0) return;
  s.BeginImageDrawing(image);
  // With xor left on, the fill would mix with the old pixels instead of replacing them.
  const bool saved_xor = s.xor_drawing;
  s.xor_drawing = false;
  s.FillRectColour(s.limits.min_x, s.limits.min_y, s.limits.max_x, s.limits.max_y, false, colour);
  s.xor_drawing = saved_xor;
  s.EndImageDrawing();
}

// The caller owns the returned block. A result of 0 can also mean that the near heap had no room.
uint16_t ScreenPalette(Program& program) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  Palette& palette = video.palette();
  NearHeap& heap = program.heap();
  DataSegment& data = program.data();
  const ModeName mode = s.current_mode;
  // The letter tests apply to one-character modes only: a name such as S1 makes c zero and falls
  // through to the 8-bit test.
  const char c = SecondChar(mode) == 0 ? FirstChar(mode) : 0;
  if (c == 'A') {
    const uint16_t block = heap.NearAllocZero(kKindCgaPalette, 1);
    if (block == 0) return 0;
    data.Write8(block, palette.cga_palette());
    data.Write8(static_cast<uint16_t>(block + 1), palette.registers()[16]);
    return block;
  }
  if (c == 'B' || c == 'D' || c == 'J' || c == 'F' || c == 'G' || c == 'N') {
    const uint16_t kind = (c == 'B' || c == 'D' || c == 'J') ? kKindPaletteIrgb : kKindPalette64;
    const uint16_t block = heap.NearAllocZero(kind, 1);
    if (block == 0) return 0;
    for (uint16_t i = 0; i < 16; ++i)
      data.Write8(static_cast<uint16_t>(block + i), palette.registers()[i]);
    return block;
  }
  if (c == 'I' || c == 'M' || c == 'Q' || c == 'V' || c == 'Y') {
    const uint16_t block = heap.NearAllocZero(kKindPalette16, 1);
    if (block == 0) return 0;
    bool identity = true;
    for (uint8_t i = 0; i < 16; ++i) identity = identity && palette.registers()[i] == i;
    for (uint16_t i = 0; i < 16; ++i) {
      uint8_t rgb[3];
      palette.ReadDac(rgb, identity ? i : palette.registers()[i], 1);
      // Each colour comes from the DAC entry that its palette register selects: if register 2
      // holds 20, entry 20 lands in bytes 6 to 8 of the block.
      for (uint16_t k = 0; k < 3; ++k)
        data.Write8(static_cast<uint16_t>(block + 3 * i + k), rgb[k]);
    }
    return block;
  }
  if (s.bits_per_pixel == 8 && !s.text_mode()) {
    const uint16_t block = heap.NearAllocZero(kKindPalette256, 1);
    if (block == 0) return 0;
    uint8_t rgb[768];
    palette.ReadDac(rgb, 0, 256);
    for (uint16_t i = 0; i < 768; ++i) data.Write8(static_cast<uint16_t>(block + i), rgb[i]);
    return block;
  }
  return 0;
}

void CaptureBuffer(Program& program, WordList& words, bool clip) {
  Video& video = program.video();
  DrawingSurface& s = video.surface();
  Values& values = program.expr().values();
  const std::string name = values.TextOf(words[1]);
  // The clip limits are used as they stand; only coordinates given in the command get the drawing
  // offsets added.
  int16_t x1 = s.clip.min_x, y1 = s.clip.min_y, x2 = s.clip.max_x, y2 = s.clip.max_y;
  if (words[5] != 0) {
    auto at = [&](int slot, int16_t offset) {
      return static_cast<int16_t>(values.ValueToNumber(words[slot]) + offset);
    };
    x1 = at(2, s.x_offset);
    y1 = at(3, s.y_offset);
    x2 = at(4, s.x_offset);
    y2 = at(5, s.y_offset);
  }
  // The corners may come in any order, but the rounding below needs x1 on the left.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int32_t shifts = clip && words[6] != 0 ? values.ValueToNumber(words[6]) : 0;
  const bool cgetshift = program.expr().settings().cgetshift != 0;
  const int16_t byte_mask = static_cast<int16_t>(s.pixels_per_byte - 1);
  // Widens the rectangle to whole bytes: with 8 pixels per byte the mask is 7, so x1 = 13 becomes
  // 8 and x2 = 21 becomes 23.
  if (clip && cgetshift && shifts == 1) {
    x1 = static_cast<int16_t>(x1 & ~byte_mask);
    x2 = static_cast<int16_t>(x2 | byte_mask);
  }
  // Sets the corner the capture starts from; GetRectangle is given only the opposite one.
  s.SetCurrentPoint(x1, y1);
  if (s.text_mode() && !video.detection().adapter().no_snow) video.modes().WaitRetrace();
  // the pointer is no part of the picture
  const PointerKeptOff pointer(
      program.mouse(), {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  const uint16_t image = program.images().transfer().GetRectangle(x2, y2);
  if (image == 0) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  ImageRecordView rec(program.data(), image);
  if (clip && (cgetshift || shifts != 0))
    rec.set_xoff(static_cast<int16_t>(rec.xoff() & ~byte_mask));
  if (!clip) {
    // The record owns its palette block, so the old one is freed before the pointer is replaced.
    if (rec.palette() != 0) program.heap().NearFree(rec.palette());
    rec.set_palette(ScreenPalette(program));
  }
  // No NearFree is needed on failure, since BindImage has already freed the image.
  if (!BindImage(program, name, clip ? 'c' : 'p', image)) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  if (!clip) return;
  // a mask when asked for, then the shifted copies
  const bool mask = words[6] != 0 && words[7] != 0 && values.ValueToNumber(words[7]) != 0;
  const uint16_t list = FindImageList(program, name, 'c');
  // The mask plane is added before the shifted copies are made, and a failure in either is
  // reported with the buffer still bound.
  if (list == 0 || (mask && !AddMaskPlane(program, image)) ||
      !MakeShiftedCopies(program, list, shifts, mask))
    program.ReportScriptError(kLoadErrorMemory);
}

}  // namespace kesto
