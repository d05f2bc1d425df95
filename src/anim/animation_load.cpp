// Loading: the header and (for DFF) the frame table are read through the data segment's call
// buffer; every frame gets one handle of a group, mapped onto the file at its data with the
// read-only file store. Without hold each frame is read at once (opened and closed) and the
// file is released; with hold the handles are disk-only and the file keeps a user of its own.
#include "anim/animation_load.h"

#include <algorithm>
#include <array>
#include <vector>

#include "anim/animation_file.h"
#include "anim/animation_record.h"
#include "library/file_layer.h"
#include "library/library.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr std::array<std::string_view, 3> kAnimationExtensions = {".dff", ".fli", ".flc"};

// Reads `count` bytes at the absolute file offset `at` (at most the call buffer's size).
bool ReadAt(Program& program, uint16_t file, uint32_t at, uint8_t* out, uint16_t count) {
  FileLayer& files = program.files();
  DataSegment& data = program.data();
  if (files.FileSeek(file, static_cast<int32_t>(at), 0) != static_cast<int32_t>(at)) return false;
  if (files.FileRead(file, data.Far(data_layout::kCallBuffer), count) != count) return false;
  program.machine().memory().ReadBlock(data.Linear(data_layout::kCallBuffer), {out, count});
  return true;
}

// Maps frame n's handle onto the file at the frame's data (the later handles of the group are
// mapped along and mapped again when their own frames are placed).
void MapFrame(Program& program, AnimationView& anim, uint16_t n) {
  HandleManager& handles = program.handles();
  const uint16_t handle = static_cast<uint16_t>(anim.handles() + n);
  handles.HandleResize(handle, anim.frame_size(n));
  handles.HandleMap(handle, anim.file(), anim.data_start() + anim.frame_offset(n));
}

// The frame data bytes the file holds behind the data start.
uint32_t DataBytes(Program& program, uint16_t file, uint32_t data_start, uint32_t end) {
  const int32_t file_end = program.files().FileSeek(file, 0, 2);
  const uint32_t limit =
      file_end > 0 ? std::min<uint32_t>(end, static_cast<uint32_t>(file_end)) : end;
  return limit > data_start ? limit - data_start : 0;
}

}  // namespace

uint16_t LoadAnimation(Program& program, std::string_view name, bool hold) {
  const std::optional<uint32_t> size = program.OpenInput(name, kAnimationExtensions);
  if (!size || *size == 0) {
    program.CloseInput();
    return 0;
  }
  FileLayer& files = program.files();
  NearHeap& heap = program.heap();
  HandleManager& handles = program.handles();
  const uint16_t file = program.library().current_input();
  const int32_t start = files.FileSeek(file, 0, 1);
  if (start < 0) {
    program.CloseInput();
    return 0;
  }
  const uint32_t base = static_cast<uint32_t>(start);
  // 2: the header
  std::array<uint8_t, kFlicHeaderBytes> first{};
  const uint16_t got = static_cast<uint16_t>(std::min<uint32_t>(*size, kFlicHeaderBytes));
  std::optional<AnimationHeader> header;
  if (ReadAt(program, file, base, first.data(), got))
    header = ReadAnimationHeader(std::span<const uint8_t>(first.data(), got), *size);
  const uint32_t table_bytes = header ? uint32_t{header->frames} * frame_field::kRecord : 0;
  // 1, 3: the record, the frame table and the handles, only as far as the near heap has room
  uint16_t record = 0, table = 0, group = 0;
  if (header && table_bytes + 2 * kFlicHeaderBytes < heap.NearFreeBytes()) {
    record = heap.NearAllocZero(kKindAnimation, 1);
    table = heap.NearAllocZero(kKindAnimationFrame, header->frames);
    group = handles.HandleAlloc(header->frames, 0);
  }
  if (record == 0 || table == 0 || group == 0) {
    if (group != 0) handles.HandleFree(group);
    if (table != 0) heap.NearFree(table);
    if (record != 0) heap.NearFree(record);
    program.CloseInput();
    return 0;
  }
  AnimationView anim(program.data(), record);
  anim.set_frames(header->frames);
  anim.set_bits(header->bits);
  anim.set_reserved(header->reserved);
  anim.set_table(table);
  anim.set_handles(group);
  anim.set_flags(
      static_cast<uint16_t>((hold ? kAnimationHold : 0) | (header->flic ? kAnimationFlic : 0)));
  anim.set_data_start(base + header->data_start);
  anim.set_file(file);
  const uint32_t data_bytes = DataBytes(program, file, base + header->data_start, base + *size);
  // 4: the frames
  uint16_t found = 0;
  if (header->flic) {
    const ReadHead read = [&](uint32_t offset, uint8_t* head) {
      return ReadAt(program, file, anim.data_start() + offset, head, 8);
    };
    uint32_t from = 0;
    for (uint16_t n = 0; n < header->frames; ++n) {
      anim.set_frame_word(n, frame_field::kXsize, header->width);
      anim.set_frame_word(n, frame_field::kYsize, header->height);
      if (hold) continue;
      const std::optional<FramePlace> place = FindFlicFrame(read, from, data_bytes);
      if (!place) break;
      anim.set_frame_place(n, place->offset, place->size);
      MapFrame(program, anim, n);
      from = place->offset + place->size;
      found = static_cast<uint16_t>(n + 1);
    }
    if (hold) found = header->frames;
  } else {
    for (uint16_t n = 0; n < header->frames; ++n) {
      uint8_t entry[kDffTableEntry];
      if (!ReadAt(program, file, base + kDffHeaderBytes + uint32_t{n} * kDffTableEntry, entry,
                  kDffTableEntry))
        break;
      const std::optional<DffFrame> frame = ReadDffEntry(entry, data_bytes);
      if (!frame) break;
      anim.set_frame_place(n, frame->offset, frame->size);
      anim.set_frame_word(n, frame_field::kXsize, frame->xsize);
      anim.set_frame_word(n, frame_field::kYsize, frame->ysize);
      anim.set_frame_word(n, frame_field::kXoff, static_cast<uint16_t>(frame->xoff));
      anim.set_frame_word(n, frame_field::kYoff, static_cast<uint16_t>(frame->yoff));
      if (frame->size != 0) MapFrame(program, anim, n);
      found = static_cast<uint16_t>(n + 1);
    }
  }
  if (found == 0) {
    heap.NearFree(record);
    program.CloseInput();
    return 0;
  }
  anim.set_frames(found);
  // 5
  if (hold) {
    handles.HandleSetDiskOnly(anim.handles());
    files.FileAddUser(file);
  } else {
    for (uint16_t n = 0; n < found; ++n) {
      if (anim.frame_size(n) == 0) continue;
      const uint16_t handle = static_cast<uint16_t>(anim.handles() + n);
      handles.HandleOpen(handle);
      handles.HandleClose(handle);
    }
  }
  program.CloseInput();
  return record;
}

bool LocateFrame(Program& program, uint16_t record, uint16_t frame) {
  AnimationView anim(program.data(), record);
  if (anim.frame_offset(frame) != 0 || anim.frame_size(frame) != 0) return true;
  if (!anim.flic() || !anim.hold()) return false;
  uint32_t from = 0;
  if (frame > 0) {
    const uint16_t before = static_cast<uint16_t>(frame - 1);
    if (anim.frame_offset(before) == 0 && anim.frame_size(before) == 0) return false;
    from = anim.frame_offset(before) + anim.frame_size(before);
  }
  const uint16_t file = anim.file();
  const uint32_t data_bytes = DataBytes(program, file, anim.data_start(), 0xFFFFFFFFu);
  const ReadHead read = [&](uint32_t offset, uint8_t* head) {
    return ReadAt(program, file, anim.data_start() + offset, head, 8);
  };
  const std::optional<FramePlace> place = FindFlicFrame(read, from, data_bytes);
  if (!place) return false;
  anim.set_frame_place(frame, place->offset, place->size);
  MapFrame(program, anim, frame);
  return true;
}

}  // namespace kesto
