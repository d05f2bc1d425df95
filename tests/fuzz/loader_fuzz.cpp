// Fuzz target: the DOS program loader on arbitrary .COM and .EXE bytes, each program run for
// a moment of virtual time from a box folder; nothing outside the box may change.
#include <cstddef>
#include <cstdint>

#include "fuzz_box.h"
#include "pc/dos/dos.h"

using kesto::fuzz::Box;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Box* box = new Box();
  box->Reset();
  // The loader tells the two kinds by the MZ signature, whatever the extension.
  const bool exe =
      size >= 2 && ((data[0] == 'M' && data[1] == 'Z') || (data[0] == 'Z' && data[1] == 'M'));
  const char* name = exe ? "p.exe" : "p.com";
  kesto::fuzz::WriteText(box->dir() / name, std::string(reinterpret_cast<const char*>(data), size));
  {
    pc::Machine machine(kesto::fuzz::FuzzMachineOptions());
    machine.dos().MapDrive('C', box->dir(), pc::dos::DriveAccess{false, 1 << 20});
    machine.dos().SetConsoleSink([](int, std::string_view) {});
    kesto::fuzz::Budget budget(0.2);
    machine.SetHostHooks(&budget);
    try {
      machine.dos().LoadAndRun(exe ? "C:\\P.EXE" : "C:\\P.COM", " a b", 2'000'000);
    } catch (const pc::MachineStop&) {
    }
    machine.SetHostHooks(nullptr);
  }
  box->CheckOutside();
  return 0;
}
