// cycle (colour cycling over a range of entries) and spread (a palette fade in fixed point),
// both in the form the current mode uses: levels in register form, 6-bit components in DAC
// form. Their working arrays are colour blocks in the near heap.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "expr/expressions.h"
#include "expr/values.h"
#include "image/buffer_lookup.h"
#include "image/image_record.h"
#include "input/timer.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "script/error_messages.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"
#include "video/colour_conversion.h"
#include "video/palette_commands.h"
#include "video/video.h"

namespace kesto {
namespace {

// A colour block of `count` triples; 0 when the near heap has no room.
uint16_t ColourBlock(NearHeap& heap, int32_t count) {
  if (count <= 0 || count > 0xFFFF / 3) return 0;
  return heap.NearAlloc(kKindColour, static_cast<uint16_t>(count));
}

// The palette an image carries, in the mode's form, over `shown` (the palette now shown,
// which the entries the image does not define keep). False when the image has no palette of
// a kind that can be faded.
bool ImagePaletteEntries(NearHeap& heap, uint16_t image, bool levels, std::vector<uint8_t>& out) {
  DataSegment& data = heap.data();
  const uint16_t block = ImageRecordView(data, image).palette();
  if (block == 0 || !heap.IsBlock(block)) return false;
  const uint16_t kind = heap.Kind(block);
  const size_t entries = out.size() / 3;
  if (kind == kKindPalette64) {
    for (size_t i = 0; i < std::min<size_t>(entries, 16); ++i) {
      const uint8_t value = data.Read8(static_cast<uint16_t>(block + i));
      const Rgb c = levels ? LevelsOf64(value) : ComponentsOf64(value);
      std::copy(c.begin(), c.end(), out.begin() + static_cast<ptrdiff_t>(i * 3));
    }
    return true;
  }
  if (kind != kKindPalette16 && kind != kKindPalette256) return false;
  const size_t count = std::min<size_t>(entries, kind == kKindPalette16 ? 16 : 256);
  for (size_t i = 0; i < count; ++i) {
    Rgb c{};
    for (int k = 0; k < 3; ++k) c[k] = data.Read8(static_cast<uint16_t>(block + i * 3 + k));
    if (levels) c = LevelsOf64(ComponentsTo64(c));
    std::copy(c.begin(), c.end(), out.begin() + static_cast<ptrdiff_t>(i * 3));
  }
  return true;
}

bool IsShownPalette(Values& values, uint16_t word) {
  return values.TextOf(word) == "0";
}

}  // namespace

void CommandCycle(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  Palette& palette = video.palette();
  const int32_t entries = int32_t{video.surface().max_colour} + 1;
  int32_t steps = values.ValueToNumber(words[1]);
  const int32_t first = values.ValueToNumber(words[2]);
  const int32_t count = values.ValueToNumber(words[3]);
  // 1
  if (count < 1 || count > entries || first < 0 || first >= entries || first + count > entries) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  NearHeap& heap = program.heap();
  const uint16_t block = ColourBlock(heap, 2 * count);
  if (block == 0) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  // 2
  int32_t direction = -1;
  if (steps < 0) {
    direction = 1;
    steps = -steps;
  }
  // 3: the colours twice over, so that any window of `count` entries is contiguous
  const size_t bytes = static_cast<size_t>(count) * 3;
  std::vector<uint8_t> triples(bytes);
  palette.ReadEntriesRgb(triples.data(), static_cast<uint16_t>(first),
                         static_cast<uint16_t>(count));
  DataSegment& data = heap.data();
  data.WriteBlock(block, triples);
  data.WriteBlock(static_cast<uint16_t>(block + bytes), triples);
  // 4-5
  const bool timed = words[4] != 0;
  const uint16_t delay = static_cast<uint16_t>(values.ValueToNumber(words[4]));
  Timer& timer = program.timer();
  int32_t w = 0;
  for (; steps > 0 && !program.stopping(); --steps) {
    Time mark{};
    if (timed) mark = timer.MarkTime();
    w += direction;
    if (w < 0) w = count - 1;
    if (w == count) w = 0;
    data.ReadBlock(static_cast<uint16_t>(block + w * 3), triples);
    palette.SetEntriesRgb(triples.data(), static_cast<uint16_t>(first),
                          static_cast<uint16_t>(count));
    if (timed && timer.WaitHundredths(delay, mark)) program.engine().KeyCheck();
  }
  // 6
  heap.NearFree(block);
}

void CommandSpread(Program& program, WordList& words) {
  Values& values = program.expr().values();
  Video& video = program.video();
  Palette& palette = video.palette();
  // 1
  uint16_t from = 0, to = words[1];
  int32_t steps = 0;
  if (words[2] != 0) {
    from = words[1];
    to = words[2];
    steps = values.ValueToNumber(words[3]);
  }
  if (to == 0 || IsShownPalette(values, to)) {
    program.ReportScriptError(kErrorIllegalArgument);
    return;
  }
  // 2
  const bool levels = palette.UsesPaletteRegisters();
  const uint16_t entries =
      static_cast<uint16_t>(std::min<uint32_t>(uint32_t{video.surface().max_colour} + 1, 256));
  const size_t size = size_t{entries} * 3;
  NearHeap& heap = program.heap();
  const uint16_t from_image = from != 0 && !IsShownPalette(values, from)
                                  ? FindImageBuffer(program, values.TextOf(from), 'p')
                                  : 0;
  const uint16_t to_image = FindImageBuffer(program, values.TextOf(to), 'p');
  if (to_image == 0 || (from != 0 && !IsShownPalette(values, from) && from_image == 0)) return;
  std::vector<uint8_t> shown(size);
  palette.ReadEntriesRgb(shown.data(), 0, entries);
  std::vector<uint8_t> start = shown, target = shown;
  if (from_image != 0 && !ImagePaletteEntries(heap, from_image, levels, start)) return;
  if (!ImagePaletteEntries(heap, to_image, levels, target)) return;
  // 3
  const int shift = levels ? 13 : 9;
  std::vector<int16_t> accumulator(size), difference(size);
  size_t low = size, high = 0;
  int largest = 0;
  for (size_t j = 0; j < size; ++j) {
    accumulator[j] = static_cast<int16_t>(start[j] << shift);
    difference[j] = static_cast<int16_t>(target[j] - start[j]);
    if (difference[j] != 0) {
      low = std::min(low, j);
      high = j;
      largest = std::max(largest, std::abs(int{difference[j]}));
    }
  }
  if (low == size) return;
  const uint16_t first = static_cast<uint16_t>(low / 3);
  const uint16_t count = static_cast<uint16_t>(high / 3 - first + 1);
  const size_t begin = size_t{first} * 3, end = begin + size_t{count} * 3;
  // 4
  if (steps < 1) {
    const int64_t derived = (-int64_t{steps} + 1) * (largest + 1);
    steps = static_cast<int32_t>(std::min<int64_t>(derived, INT32_MAX));
  }
  // The working array holds the entries of the changed range as they are shown.
  const uint16_t block = ColourBlock(heap, count);
  if (block == 0) {
    program.ReportScriptError(kErrorMemory);
    return;
  }
  DataSegment& data = heap.data();
  std::vector<uint8_t> step(start.begin() + static_cast<ptrdiff_t>(begin),
                            start.begin() + static_cast<ptrdiff_t>(end));
  auto show = [&] {
    data.WriteBlock(block, step);
    data.ReadBlock(block, step);
    palette.SetEntriesRgb(step.data(), first, count);
  };
  // 5
  show();
  // 6: a fade of one step goes straight to the target
  if (steps >= 2) {
    std::vector<int16_t> increment(size);
    for (size_t j = begin; j < end; ++j) {
      // the difference in fixed point over the steps, truncated toward zero
      const int32_t scaled = static_cast<int16_t>(difference[j] * (1 << shift));
      increment[j] = static_cast<int16_t>(scaled / (steps - 1));
    }
    for (int32_t s = 0; s < steps - 2 && !program.stopping(); ++s) {
      for (size_t j = begin; j < end; ++j) {
        accumulator[j] = static_cast<int16_t>(accumulator[j] + increment[j]);
        step[j - begin] = static_cast<uint8_t>(accumulator[j] >> shift);
      }
      show();
    }
  }
  std::copy(target.begin() + static_cast<ptrdiff_t>(begin),
            target.begin() + static_cast<ptrdiff_t>(end), step.begin());
  show();
  heap.NearFree(block);
}

}  // namespace kesto
