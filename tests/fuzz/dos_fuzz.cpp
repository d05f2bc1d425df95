// Fuzz target: int 21h call sequences against a box folder. The input's first 256 bytes are
// the caller's data (names, buffers) at DS:0 = ES:0; each further 12 bytes are one call: AH,
// AL, BX, CX, DX, SI, DI. Calls that would start or end programs are left out. After the
// sequence nothing outside the box may have changed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_box.h"
#include "pc/dos/dos.h"

using kesto::fuzz::Box;

namespace {

constexpr size_t kDataBytes = 256;
constexpr size_t kCallBytes = 12;
constexpr size_t kMaxCalls = 64;

uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Box* box = new Box();
  box->Reset();
  {
    pc::Machine machine(kesto::fuzz::FuzzMachineOptions());
    machine.dos().MapDrive('C', box->dir(), pc::dos::DriveAccess{false, 1 << 20});
    machine.dos().MapDrive('D', box->dir() / "sub", pc::dos::DriveAccess{true, 0});
    machine.dos().SetConsoleSink([](int, std::string_view) {});
    kesto::fuzz::Budget budget(0.5);
    machine.SetHostHooks(&budget);
    // 8 KB of the caller's own memory: the data, then room for buffers and the DTA.
    pc::Regs alloc;
    alloc.set_ah(0x48);
    alloc.set_bx(0x200);
    machine.Int(0x21, alloc);
    const uint16_t segment = alloc.ax();
    std::vector<uint8_t> head(kDataBytes, 0);
    std::memcpy(head.data(), data, std::min(size, kDataBytes));
    machine.memory().WriteBlock(pc::FarPtr{segment, 0}.Linear(), head);
    size_t calls = 0;
    for (size_t at = kDataBytes; at + kCallBytes <= size && calls < kMaxCalls;
         at += kCallBytes, ++calls) {
      const uint8_t* c = data + at;
      const uint8_t ah = c[0];
      if (ah == 0x00 || ah == 0x31 || ah == 0x4B || ah == 0x4C || ah == 0x50) continue;
      pc::Regs r;
      r.set_ah(ah);
      r.set_al(c[1]);
      r.set_bx(Word(c + 2));
      r.set_cx(Word(c + 4));
      r.set_dx(Word(c + 6));
      r.set_si(Word(c + 8));
      r.set_di(Word(c + 10));
      r.ds = r.es = segment;
      try {
        machine.Int(0x21, r);
      } catch (const pc::MachineStop&) {
        break;  // waiting for a key that cannot come, or the budget
      }
    }
    machine.SetHostHooks(nullptr);
  }
  box->CheckOutside();
  return 0;
}
