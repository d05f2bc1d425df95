// The process the handle benchmarks run in: a native DOS program laid out as the interpreter
// lays itself out (data segment after the PSP, its block shrunk, a far arena of a given size
// above it), with the handle manager started in it and ended afterwards.
#pragma once

#include <cstdint>
#include <functional>

#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "startup/dos_calls.h"

namespace kesto {

inline void RunInArenaProcess(pc::Machine& machine, DosCalls& dos, DataSegment& data,
                              FarArena& arena, HandleManager& handles, uint16_t arena_paragraphs,
                              const std::function<void(HandleManager&)>& body) {
  auto call = [&](uint8_t ah, uint16_t bx, uint16_t es = 0) {
    pc::Regs r;
    r.set_ah(ah);
    r.set_bx(bx);
    r.es = es;
    machine.Int(0x21, r);
    return r;
  };
  pc::dos::NativeProgram program{"C:\\KESTORT.EXE", 0x100, [&](uint16_t psp) {
                                   data.Place(static_cast<uint16_t>(psp + 0x10), 0x10000);
                                   dos.SetScratch(data.Far(data_layout::kCallBuffer),
                                                  data_layout::kCallBufferSize);
                                   const uint16_t own = 0x10 + 0x1000;
                                   call(0x4A, own, psp);
                                   // keep exactly `arena_paragraphs` free above the program
                                   const uint16_t pad = call(0x48, arena_paragraphs).ax();
                                   call(0x48, call(0x48, 0xFFFF).bx());
                                   call(0x49, 0, pad);
                                   arena.Place(static_cast<uint16_t>(psp + own), psp);
                                   handles.Start(nullptr);
                                   body(handles);
                                   handles.End();
                                 }};
  machine.dos().RunNativeProgram(program, "");
}

}  // namespace kesto
