// The entry points outside code calls back through: the callback table at offsets 2, 6, 10 and
// 14 of the data segment (set nocli, find a command handler, evaluate an expression, set a
// variable), far-callable command handlers, and the external service table of six memory
// handle operations. Each is a trap stub whose native service converts the caller's stack
// arguments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "pc/far_ptr.h"
#include "script/command_table.h"

namespace pc {
struct Regs;
}

namespace kesto {

class Program;

class Callbacks {
 public:
  // The longest texts the entry points copy from the caller (with room for the NUL).
  static constexpr uint32_t kMaxCommandName = 15;
  static constexpr uint32_t kMaxExpression = 255;
  static constexpr uint32_t kMaxVariableName = 63;

  explicit Callbacks(Program& program);

  // Writes the four callback pointers into the static area.
  void FillCallbackTable();
  // Writes the external service table into the static area and gives its near address.
  uint16_t ExternalServiceTable();

 private:
  // The four callbacks.
  void SetNocli(pc::Regs& regs);
  void FindHandler(pc::Regs& regs);
  void Evaluate(pc::Regs& regs);
  void SetVariable(pc::Regs& regs);
  // A far-callable stub for command `entry` (made on first use).
  pc::FarPtr HandlerStub(uint16_t entry);
  // A trap stub running `service` (far return).
  pc::FarPtr AddEntry(const std::string& name, std::function<void(pc::Regs&)> service);

  // The caller's stack: the 16-bit argument `index` (0 nearest the return address) and the
  // far pointer made of arguments index (offset) and index + 1 (segment).
  uint16_t Arg(const pc::Regs& regs, int index) const;
  pc::FarPtr FarArg(const pc::Regs& regs, int index) const;
  uint32_t LongArg(const pc::Regs& regs, int index) const;
  // Moves the return address over `bytes` of arguments, so that the stub's far return also
  // removes them (the callee-cleans convention of the table's entries).
  void DropArguments(pc::Regs& regs, uint16_t bytes) const;

  Program& program_;
  std::array<pc::FarPtr, 4> callbacks_{};
  std::array<pc::FarPtr, 6> services_{};
  std::array<pc::FarPtr, kCommandCount + 1> handlers_{};
};

}  // namespace kesto
