// The callback table, far-callable command handlers and the external service table. Entries
// of the callback table remove their stack arguments themselves; the handlers and the memory
// services leave them for the caller, as C functions do.
#include "script/callbacks.h"

#include <string>

#include "expr/expressions.h"
#include "expr/number_text.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "script/script_engine.h"
#include "startup/program.h"

namespace kesto {
namespace {

// Kinds a caller may store one element of: plain values that own and lock nothing.
bool IsPlainKind(uint16_t kind) {
  // The list kinds are refused here by name, the next test refuses a range of kinds, so its result
  // depends on the numeric order of the kind constants.
  if (kind == kKindOwnedList || kind == kKindFarAddressList || kind == kKindHandleList) {
    return false;
  }
  if (kind >= kKindImage && kind <= kKindOwnedList38) return false;
  // The bound is tested before ElementSize is asked. A kind of size zero is refused because
  // SetVariable copies exactly ElementSize bytes.
  return kind < kKindCount && ElementSize(kind) != 0;
}

// Emulated code that a service starts (an interrupt handler a program hooked, machine code)
// gets its stack from below the frames of the code that called the service, when that code
// runs on the interpreter's own stack.
class StackBelowCaller {
 public:
  // The old stack pointer is saved even when nothing moves, so the destructor can restore it
  // without knowing which case applied.
  StackBelowCaller(Program& program, const pc::Regs& regs)
      : program_(program), saved_(program.data().stack_pointer()) {
    DataSegment& data = program.data();
    constexpr uint16_t kMargin = 64;
    // The stack pointer only ever moves down, and the margin test keeps the subtraction from
    // wrapping. With SP at 0x8000 the new top is 0x7FC0 if the saved pointer was 0x9000; a saved
    // pointer of 0x7000 is already below and stays.
    if (regs.ss == data.segment() && regs.sp() > kMargin &&
        uint32_t{regs.sp()} - kMargin < saved_) {
      data.set_stack_pointer(regs.sp() - kMargin);
      program.machine().SetNativeStack(data.Far(static_cast<uint16_t>(data.stack_pointer())));
    }
  }
  ~StackBelowCaller() {
    DataSegment& data = program_.data();
    // The data segment and the machine each hold a stack position, so both are put back together.
    // Nested services undo their moves in reverse order.
    data.set_stack_pointer(saved_);
    program_.machine().SetNativeStack(data.Far(static_cast<uint16_t>(saved_)));
  }
  StackBelowCaller(const StackBelowCaller&) = delete;
  StackBelowCaller& operator=(const StackBelowCaller&) = delete;

 private:
  Program& program_;
  uint32_t saved_;
};

}  // namespace

pc::FarPtr Callbacks::AddEntry(const std::string& name, std::function<void(pc::Regs&)> service) {
  // The guard lives for the whole service and reads SP before the service can change it through
  // DropArguments. The stub captures this, so the object must outlive any call through the stub.
  return program_.machine().AddTrap("kesto " + name, pc::TrapReturn::kFar,
                                    [this, service = std::move(service)](pc::Regs& r) {
                                      StackBelowCaller stack(program_, r);
                                      service(r);
                                    });
}

Callbacks::Callbacks(Program& program) : program_(program) {
  // The order here is the slot order that FillCallbackTable writes, so outside code picks a
  // service by its position; swapping two entries redirects its calls.
  callbacks_ = {
      AddEntry("set nocli", [this](pc::Regs& r) { SetNocli(r); }),
      AddEntry("find command", [this](pc::Regs& r) { FindHandler(r); }),
      AddEntry("evaluate", [this](pc::Regs& r) { Evaluate(r); }),
      AddEntry("set variable", [this](pc::Regs& r) { SetVariable(r); }),
  };
  HandleManager& handles = program.handles();
  services_ = {
      AddEntry(
          "HandleAllocSized",
          [this, &handles](pc::Regs& r) { r.set_ax(handles.HandleAllocSized(LongArg(r, 0))); }),
      AddEntry("HandleResize",
               [this, &handles](pc::Regs& r) {
                 // The handle is argument word 0 and the long size fills words 1 and 2, hence
                 // index 1 for LongArg.
                 r.set_ax(static_cast<uint16_t>(handles.HandleResize(Arg(r, 0), LongArg(r, 1))));
               }),
      AddEntry("HandleFree",
               [this, &handles](pc::Regs& r) { r.set_ax(handles.HandleFree(Arg(r, 0))); }),
      AddEntry("HandleOpen",
               [this, &handles](pc::Regs& r) {
                 const pc::FarPtr at = handles.HandleOpen(Arg(r, 0));
                 // The far address goes back in DX:AX, offset in AX and segment in DX.
                 r.set_ax(at.off);
                 r.set_dx(at.seg);
               }),
      AddEntry("HandleTouch", [this, &handles](pc::Regs& r) { handles.HandleTouch(Arg(r, 0)); }),
      AddEntry("HandleClose", [this, &handles](pc::Regs& r) { handles.HandleClose(Arg(r, 0)); }),
  };
}

void Callbacks::FillCallbackTable() {
  DataSegment& data = program_.data();
  for (size_t i = 0; i < callbacks_.size(); ++i) {
    data.WriteFarPtr(static_cast<uint16_t>(data_layout::kCallbackTable + 4 * i), callbacks_[i]);
  }
}

uint16_t Callbacks::ExternalServiceTable() {
  DataSegment& data = program_.data();
  const uint16_t table = data_layout::kExternalServices;
  // Eight slots are written although services_ holds fewer; slots 6 and 7, at table + 24 and table
  // + 28, become null far pointers.
  for (size_t i = 0; i < 8; ++i) {
    const pc::FarPtr entry = i < services_.size() ? services_[i] : pc::FarPtr{};
    data.WriteFarPtr(static_cast<uint16_t>(table + 4 * i), entry);
  }
  return table;
}

// --- the caller's stack ----------------------------------------------------------------------

uint16_t Callbacks::Arg(const pc::Regs& regs, int index) const {
  // above the far return address
  const uint16_t at = static_cast<uint16_t>(regs.sp() + 4 + 2 * index);
  // The offset wraps at 16 bits within SS. With SP at 0x0FF0, argument 0 is read at 0x0FF4 and
  // argument 1 at 0x0FF6.
  return program_.machine().memory().Read16(pc::FarPtr{regs.ss, at});
}

pc::FarPtr Callbacks::FarArg(const pc::Regs& regs, int index) const {
  return pc::FarPtr{Arg(regs, index + 1), Arg(regs, index)};
}

uint32_t Callbacks::LongArg(const pc::Regs& regs, int index) const {
  // The high word is widened before the shift, as a 16-bit value promoted to int would overflow
  // from 0x8000 up. Words 0x5678 and 0x1234 give 0x12345678.
  return Arg(regs, index) | (uint32_t{Arg(regs, index + 1)} << 16);
}

// Arguments must be read before this call, since Arg counts from SP. With SP at 0x100 and 8 bytes,
// the return address moves to 0x108; the far return then leaves SP at 0x10C, just past the
// arguments. Both words are read before either is written, so an overlapping move would also work.
void Callbacks::DropArguments(pc::Regs& regs, uint16_t bytes) const {
  pc::Memory& memory = program_.machine().memory();
  const pc::FarPtr ret{regs.ss, regs.sp()};
  const uint16_t ip = memory.Read16(ret);
  const uint16_t cs = memory.Read16(pc::FarPtr{regs.ss, static_cast<uint16_t>(ret.off + 2)});
  const uint16_t moved = static_cast<uint16_t>(ret.off + bytes);
  memory.Write16(pc::FarPtr{regs.ss, moved}, ip);
  memory.Write16(pc::FarPtr{regs.ss, static_cast<uint16_t>(moved + 2)}, cs);
  regs.set_sp(moved);
}

// --- the callbacks ---------------------------------------------------------------------------

void Callbacks::SetNocli(pc::Regs& regs) {
  // exactly as `set nocli` with the value, so its side effects follow
  Values& values = program_.expr().values();
  // The value arrives in AX, so there are no stack arguments to drop. If no text can be made, the
  // setting is left alone.
  const uint16_t value = values.MakeText(NumberToText(regs.ax()));
  if (value == 0) return;
  program_.expr().set_keywords().ApplySetKeyword(kSkNocli, value);
  // The text was made only for this call and is still owned here after the keyword has been
  // applied.
  values.Free(value);
}

void Callbacks::FindHandler(pc::Regs& regs) {
  const pc::FarPtr name_at = FarArg(regs, 0);
  DropArguments(regs, 4);
  const std::string name =
      program_.machine().memory().ReadString(name_at.Linear(), kMaxCommandName);
  const uint16_t entry = FindCommand(name);
  pc::FarPtr handler{};
  // An unknown name, or a command without a native handler, leaves the pointer null, and the
  // caller gets 0 in both AX and DX.
  if (entry != 0 && CommandAt(entry).handler != nullptr) handler = HandlerStub(entry);
  regs.set_ax(handler.off);
  regs.set_dx(handler.seg);
}

pc::FarPtr Callbacks::HandlerStub(uint16_t entry) {
  // Each command gets at most one trap, so repeated lookups return the same address. The array has
  // one element more than there are commands, so the entry number indexes it directly.
  if (handlers_[entry].IsNull()) {
    // Called far with the near address of a word list in the data segment.
    handlers_[entry] =
        AddEntry("command " + std::string(CommandAt(entry).name),
                 [this, entry](pc::Regs& r) { program_.engine().CallHandler(entry, Arg(r, 0)); });
  }
  return handlers_[entry];
}

void Callbacks::Evaluate(pc::Regs& regs) {
  const pc::FarPtr result = FarArg(regs, 0);
  const pc::FarPtr text = FarArg(regs, 2);
  // Both pointers take two words each, 8 bytes together. Dropping them changes only SP and the
  // stack, so AX still holds the caller's flag below and is then overwritten with the resulting
  // kind.
  DropArguments(regs, 8);
  const uint16_t kind =
      program_.expr().evaluator().EvaluationService(regs.ax() != 0, text, result.Packed());
  regs.set_ax(kind);
}

void Callbacks::SetVariable(pc::Regs& regs) {
  const pc::FarPtr data_at = FarArg(regs, 0);
  const pc::FarPtr name_at = FarArg(regs, 2);
  DropArguments(regs, 8);
  const uint16_t kind = regs.ax();
  pc::Memory& memory = program_.machine().memory();
  Values& values = program_.expr().values();
  const std::string name = BaseName(memory.ReadString(name_at.Linear(), kMaxVariableName));
  // Bad names and kinds are ignored without any report to the caller. The arguments are already
  // dropped, so every early return leaves the stack balanced.
  if (name.empty() || (kind != kKindText && !IsPlainKind(kind))) return;
  // the new value first, so that a full heap leaves the variable as it was
  uint16_t value = 0;
  if (kind == kKindText) {
    value = values.MakeText(memory.ReadString(data_at.Linear(), 0xFFFE));
  } else {
    value = values.Alloc(kind, 1);
    // The test of value inside the loop condition keeps a failed allocation from writing near
    // address 0. The source offset wraps within its segment.
    for (uint16_t i = 0; value != 0 && i < ElementSize(kind); ++i) {
      values.ds().Write8(
          static_cast<uint16_t>(value + i),
          memory.Read8(pc::FarPtr{data_at.seg, static_cast<uint16_t>(data_at.off + i)}));
    }
  }
  if (value == 0) return;
  Variables& variables = program_.expr().variables();
  uint16_t field = variables.FindVariable(name);
  // An existing variable is reused, and a new local is made only when the name is not found.
  if (field == 0) field = variables.NewLocal(name);
  if (field == 0) {
    // No variable took the new value, so it must be freed here or its block would leak.
    values.Free(value);
    return;
  }
  // The old value is released before its reference is overwritten; afterwards the variable holds
  // the new block, so it is not freed here.
  values.Release(field);
  values.Set(field, value);
}

}  // namespace kesto
