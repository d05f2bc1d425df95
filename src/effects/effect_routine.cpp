// The effect context record in the data segment and the primitives behind it, as trap entries
// that run the context's own copies, steps and edge lines for the active routine.
#include "effects/effect_routine.h"

#include <functional>
#include <string>

#include "effects/effect_context.h"
#include "expr/lowlevel.h"
#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace kesto {

// Lets loaded machine code act as a transition pattern. Run fills a record in the data segment
// with the rectangle, settings and far addresses of the trap entries, then far-calls the routine
// with the record's offset as its argument. The routine calls back through those addresses; the
// traps fetch their arguments with Arg and work on the context in active_, which is set just for
// the call.
int16_t EffectRoutines::Arg(const pc::Regs& regs, int index) const {
  // above the far return address
  const uint16_t at = static_cast<uint16_t>(regs.sp() + 4 + 2 * index);
  return static_cast<int16_t>(program_.machine().memory().Read16(pc::FarPtr{regs.ss, at}));
}

void EffectRoutines::MakeEntries() {
  // The traps are added on the first Run and their addresses reused afterwards.
  if (made_) return;
  made_ = true;
  using Service = std::function<void(EffectContext&, pc::Regs&)>;
  auto a = [this](const pc::Regs& r, int i) { return int32_t{Arg(r, i)}; };
  // The order here is the order of the addresses in the record, so moving an entry would make
  // routines call the wrong primitive.
  const std::pair<const char*, Service> services[kPrimitives] = {
      {"begin",
       [this](EffectContext& c, pc::Regs& r) {
         // The step count comes as two words, low word first: 70000 is 1170h and 1. The unsigned
         // casts keep a low word of 8000h or more from spreading its sign into the high half.
         c.Begin(static_cast<uint16_t>(Arg(r, 0)) |
                 (uint32_t{static_cast<uint16_t>(Arg(r, 1))} << 16));
       }},
      {"step", [](EffectContext& c, pc::Regs&) { c.Step(); }},
      {"point", [a](EffectContext& c, pc::Regs& r) { c.Point(a(r, 0), a(r, 1)); }},
      {"first pixel", [a](EffectContext& c,
                          pc::Regs& r) { r.set_ax(static_cast<uint16_t>(c.FirstPixel(a(r, 0)))); }},
      {"last pixel", [a](EffectContext& c,
                         pc::Regs& r) { r.set_ax(static_cast<uint16_t>(c.LastPixel(a(r, 0)))); }},
      {"line",
       [a](EffectContext& c, pc::Regs& r) { c.EdgeLine(a(r, 0), a(r, 1), a(r, 2), a(r, 3)); }},
      {"row", [a](EffectContext& c, pc::Regs& r) { c.Row(a(r, 0), a(r, 1), a(r, 2)); }},
      {"column", [a](EffectContext& c, pc::Regs& r) { c.Column(a(r, 0), a(r, 1), a(r, 2)); }},
      {"line copy",
       [a](EffectContext& c, pc::Regs& r) { c.LineCopy(a(r, 0), a(r, 1), a(r, 2), a(r, 3)); }},
      {"alternate row",
       [a](EffectContext& c, pc::Regs& r) { c.AlternateRow(a(r, 0), a(r, 1), a(r, 2)); }},
      {"alternate column",
       [a](EffectContext& c, pc::Regs& r) { c.AlternateColumn(a(r, 0), a(r, 1), a(r, 2)); }},
  };
  for (int i = 0; i < kPrimitives; ++i) {
    // A copy for the trap to own, since the table ends with this function.
    Service service = services[i].second;
    entries_[static_cast<size_t>(i)] =
        program_.machine().AddTrap(std::string("kesto effect ") + services[i].first,
                                   pc::TrapReturn::kFar, [this, service](pc::Regs& r) {
                                     // only while a routine runs; a stray call does nothing
                                     if (active_ != nullptr) service(*active_, r);
                                   });
  }
}

bool EffectRoutines::IsRoutine(uint32_t address) {
  return program_.IsLoadedCode(address);
}

void EffectRoutines::Run(uint32_t address, EffectContext& context) {
  MakeEntries();
  DataSegment& data = program_.data();
  NearHeap& heap = program_.heap();
  uint16_t record = heap.ByteBuffer(kRecordBytes);
  // Without memory for the record the routine is not run and nothing is drawn.
  if (record == 0) return;
  const EffectRect& r = context.rect;
  const int32_t words[7] = {
      r.x1, r.y1, r.x2, r.y2, context.edge ? 1 : 0, context.offset_x, context.offset_y};
  for (int i = 0; i < 7; ++i)
    data.Write16(static_cast<uint16_t>(record + 2 * i), static_cast<uint16_t>(words[i]));
  for (int i = 0; i < kPrimitives; ++i) {
    const pc::FarPtr at = entries_[static_cast<size_t>(i)];
    // Addresses follow the seven words, offset before segment: entry 6, "row", lies at 38 and 40.
    data.Write16(static_cast<uint16_t>(record + 14 + 4 * i), at.off);
    data.Write16(static_cast<uint16_t>(record + 16 + 4 * i), at.seg);
  }
  pc::Regs regs;
  // Data and stack share one segment, so the record's near offset is valid through ds, es or ss.
  regs.ds = data.segment();
  regs.es = data.segment();
  regs.ss = data.segment();
  regs.set_sp(static_cast<uint16_t>(data.stack_pointer()));
  const uint16_t args[1] = {record};
  active_ = &context;
  const pc::RunResult run =
      program_.machine().CallFar(pc::FarPtr::FromPacked(address), args, regs, kMachineCodeBudget);
  // Cleared at once, as the context belongs to the caller and a later stray call must not reach
  // it.
  active_ = nullptr;
  // Released before the result is checked, so a failed run gives its record back too.
  heap.NearReleaseHeld(record);
  if (!run.ok()) program_.FatalReport("\r\nEffect routine failed: " + run.message + "\r\n");
}

}  // namespace kesto
