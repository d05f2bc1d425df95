// int, out, poke, pokew, pokel and movemem. Offsets wrap inside their segment as the
// machine's own string instructions do.
#include "expr/lowlevel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "expr/expressions.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "script/calls.h"
#include "script/script_engine.h"
#include "script/word_list.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kRunScriptFunction = 0x47;
constexpr uint32_t kMoveStep = 0x8000;
constexpr uint16_t kStepParagraphs = 0x0800;
constexpr std::array<const char*, 8> kRegisterNames = {"ax", "bx", "cx", "dx",
                                                       "si", "di", "ds", "es"};

int32_t Number(Program& program, uint16_t value) {
  return program.expr().values().ValueToNumber(value);
}

// Copies `count` bytes forward, byte by byte as far as overlap goes, with both offsets
// wrapping inside their segments.
void MoveInSegments(pc::Memory& memory, pc::FarPtr from, pc::FarPtr to, uint32_t count) {
  while (count > 0) {
    const uint32_t piece = std::min({count, 0x10000u - from.off, 0x10000u - to.off});
    memory.Move(to.Linear(), from.Linear(), piece);
    from.off = static_cast<uint16_t>(from.off + piece);
    to.off = static_cast<uint16_t>(to.off + piece);
    count -= piece;
  }
}

// Writes the words from `first` on at the address, each `size` bytes wide.
void PokeValues(Program& program, WordList& words, int first, pc::FarPtr at, int size) {
  pc::Memory& memory = program.machine().memory();
  for (int i = first; i < WordList::kSlots && words[i] != 0; ++i) {
    const uint32_t v = static_cast<uint32_t>(Number(program, words[i]));
    for (int b = 0; b < size; ++b) {
      memory.Write8(pc::FarPtr{at.seg, static_cast<uint16_t>(at.off + b)},
                    static_cast<uint8_t>(v >> (8 * b)));
    }
    at.off = static_cast<uint16_t>(at.off + size);
  }
}

void Poke(Program& program, WordList& words, int size) {
  const uint32_t word1 = static_cast<uint32_t>(Number(program, words[1]));
  // segment, offset and values; or a far address and one value
  if (words.size() >= 4 && (size == 1 || word1 < 0x10000)) {
    const pc::FarPtr at{static_cast<uint16_t>(word1),
                        static_cast<uint16_t>(Number(program, words[2]))};
    PokeValues(program, words, 3, at, size);
    return;
  }
  const uint16_t saved = words[3];
  words.Set(3, 0);  // one value only
  PokeValues(program, words, 2, pc::FarPtr::FromPacked(word1), size);
  words.Set(3, saved);
}

// Stores a register's value as a Long in a variable of the current frame.
void StoreRegister(Program& program, const char* name, uint16_t value) {
  Values& values = program.expr().values();
  const uint16_t number = values.MakeLong(value);
  if (number != 0) program.expr().variables().SetLocal(name, number);
}

}  // namespace

void CommandInt(Program& program, WordList& words) {
  pc::Machine& machine = program.machine();
  const uint8_t n = static_cast<uint8_t>(Number(program, words[1]));
  // AX BX CX DX SI DI DS ES; DS and ES start as the interpreter's data segment
  std::array<uint16_t, 8> block = {
      0, 0, 0, 0, 0, 0, program.data().segment(), program.data().segment()};
  for (int i = 0; i < 8 && words[i + 2] != 0; ++i) {
    block[i] = static_cast<uint16_t>(Number(program, words[i + 2]));
  }
  pc::Regs r;
  r.set_ax(block[0]);
  r.set_bx(block[1]);
  r.set_cx(block[2]);
  r.set_dx(block[3]);
  r.set_si(block[4]);
  r.set_di(block[5]);
  r.ds = block[6];
  r.es = block[7];
  // The run-script function: the script is saved as for a call and the interrupt hooked for
  // the length of the call.
  const bool run_script = n == kVideoVector && (block[0] >> 8) == kRunScriptFunction;
  ScriptCalls& calls = program.calls();
  if (run_script) {
    if (calls.PushCallFrame() != 0) return;
    const uint16_t list = program.heap().NearAllocZero(kKindOwnedList, WordList::kSlots);
    WordList(program.data(), list).Set(0, program.MakeText("KESTO"));
    program.engine().set_argument_list(list);
    calls.HookVideoInterrupt();
  }
  const pc::RunResult run = machine.Int(n, r, kMachineCodeBudget);
  if (run_script) {
    calls.UnhookVideoInterrupt();
    calls.PopCallFrame();
  }
  if (!run.ok()) {
    char number[8];
    std::snprintf(number, sizeof number, "%02Xh", n);
    program.FatalReport("\r\nInterrupt " + std::string(number) + " failed: " + run.message +
                        "\r\n");
  }
  // the flags into @0, the registers into variables
  Values& values = program.expr().values();
  if (const uint16_t slot0 = program.engine().argument_list(); slot0 != 0) {
    const uint16_t flags = values.MakeLong(static_cast<uint16_t>(r.flags));
    if (flags != 0) {
      values.Release(slot0);
      values.Set(slot0, flags);
    }
  }
  const std::array<uint16_t, 8> after = {r.ax(), r.bx(), r.cx(), r.dx(),
                                         r.si(), r.di(), r.ds,   r.es};
  for (size_t i = 0; i < after.size(); ++i) StoreRegister(program, kRegisterNames[i], after[i]);
}

void CommandOut(Program& program, WordList& words) {
  pc::PortBus& ports = program.machine().ports();
  const uint16_t port = static_cast<uint16_t>(Number(program, words[1]));
  ports.Out8(port, static_cast<uint8_t>(Number(program, words[2])));
  // an index and data register pair
  if (words[3] != 0) {
    ports.Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(Number(program, words[3])));
  }
}

void CommandPoke(Program& program, WordList& words) {
  Poke(program, words, 1);
}

void CommandPokew(Program& program, WordList& words) {
  Poke(program, words, 2);
}

void CommandPokel(Program& program, WordList& words) {
  Poke(program, words, 4);
}

void CommandMovemem(Program& program, WordList& words) {
  Values& values = program.expr().values();
  pc::Memory& memory = program.machine().memory();
  pc::FarPtr to = pc::FarPtr::FromPacked(static_cast<uint32_t>(Number(program, words[2])));
  const uint16_t length_word = words[3];
  const bool no_length =
      length_word == 0 || (values.IsText(length_word) && values.TextView(length_word).empty());
  if (no_length) {
    // the text of word 1, without its NUL
    if (!values.ValueToText(static_cast<uint16_t>(words.block() + 2))) return;
    const uint16_t text = words[1];
    const uint32_t count = static_cast<uint32_t>(values.TextView(text).size());
    MoveInSegments(memory, program.data().Far(text), to, count);
    return;
  }
  pc::FarPtr from = pc::FarPtr::FromPacked(static_cast<uint32_t>(Number(program, words[1])));
  const int32_t length = Number(program, length_word);
  uint32_t remaining = length < 0 ? 0 : static_cast<uint32_t>(length);
  while (remaining > kMoveStep - 1) {
    MoveInSegments(memory, from, to, kMoveStep);
    from.seg = static_cast<uint16_t>(from.seg + kStepParagraphs);
    to.seg = static_cast<uint16_t>(to.seg + kStepParagraphs);
    remaining -= kMoveStep;
  }
  MoveInSegments(memory, from, to, remaining);
}

}  // namespace kesto
