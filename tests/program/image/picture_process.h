// The picture readers run in this process: a machine with C: on a host folder, the program laid
// out in a native DOS program as the interpreter lays itself out (data segment after the PSP,
// the far arena above it, the memory manager and the file layer started), a video mode set,
// and loads of files there with what they leave behind measured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "image/picture_file.h"
#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto::testing {

// Runs `body` with a new program started in a native DOS program and `mode` set (or, with
// `adopt`, taken over as an earlier run left it on the machine); gives the program's exit code
// (255 when DOS could not start it).
inline uint8_t RunPictureProcess(pc::Machine& machine, ModeName mode,
                                 const std::function<void(Program&)>& body, bool adopt = false) {
  Program program(machine, BuildSettings{});
  auto call = [&](uint8_t ah, uint16_t bx, uint16_t es = 0) {
    pc::Regs r;
    r.set_ah(ah);
    r.set_bx(bx);
    r.es = es;
    machine.Int(0x21, r);
    return r;
  };
  pc::dos::NativeProgram native{"C:\\KESTORT.EXE", 0x100, [&](uint16_t psp) {
                                  DataSegment& data = program.data();
                                  data.Place(static_cast<uint16_t>(psp + 0x10), 0x10000);
                                  program.dos().SetScratch(data.Far(data_layout::kCallBuffer),
                                                           data_layout::kCallBufferSize);
                                  const uint16_t own = 0x10 + 0x1000;
                                  call(0x4A, own, psp);
                                  program.far_arena().Place(static_cast<uint16_t>(psp + own), psp);
                                  program.heap().Reset();
                                  program.handles().Start([&] { program.files().Start(); });
                                  program.video().StartUp(false, false);
                                  if (adopt) {
                                    program.video().modes().AdoptMode(mode);
                                  } else {
                                    program.video().modes().SetMode(mode);
                                  }
                                  body(program);
                                  program.CloseAllFiles();
                                  program.ShutDownMemoryManager();
                                }};
  return machine.dos().RunNativeProgram(native, "");
}

struct PictureLoad {
  LoadResult result;
  bool clean = true;  // handles, memory and files as before once the image is freed
  std::string leak;   // what was left behind
};

// Loads `name` from the disk, frees the image again, and checks that the handle table, the near
// heap, the far arena and the file are as they were.
inline PictureLoad LoadAndFree(Program& program, std::string_view name) {
  static constexpr std::string_view kNone[] = {""};
  PictureLoad load;
  // the file layer keeps the name of every file it opened: once is enough to count it
  if (program.OpenInput(name, kNone)) program.CloseInput();
  HandleManager& handles = program.handles();
  NearHeap& heap = program.heap();
  const uint16_t handles_before = handles.handle_count();
  const uint16_t near_before = heap.NearFreeBytes();
  const uint16_t far_before = program.far_arena().FarLargest();
  if (!program.OpenInput(name, kNone)) {
    load.clean = false;
    load.leak = "not found";
    return load;
  }
  const uint16_t file = program.input_file();
  load.result = LoadPicture(program);
  program.CloseInput();
  if (load.result.image != 0) heap.NearFree(load.result.image);
  FileLayer& files = program.files();
  if (handles.handle_count() != handles_before) load.leak += "handles ";
  if (heap.NearFreeBytes() != near_before) load.leak += "near heap ";
  if (program.far_arena().FarLargest() != far_before) load.leak += "far memory ";
  if (files.UserCount(file) != 0 || files.DosHandleOf(file) != 0) load.leak += "file ";
  load.clean = load.leak.empty();
  return load;
}

}  // namespace kesto::testing
