// Fuzz target: script loading and the statement loop on arbitrary text, run by the whole
// interpreter on a fresh machine for half a second of virtual time, with C: on a box folder;
// nothing outside the box may change.
#include <cstddef>
#include <cstdint>

#include "fuzz_box.h"
#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "startup/run_interpreter.h"

using kesto::fuzz::Box;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Box* box = new Box();
  box->Reset();
  const std::vector<kesto::LibraryMember> members = {
      {"t.txt", std::vector<uint8_t>(data, data + size)}};
  kesto::BuiltLibrary built = kesto::BuildLibrary(members, kesto::LibraryLayout{});
  if (!built.error.empty()) return 0;
  kesto::fuzz::WriteText(box->dir() / "t.kl", std::string(built.bytes.begin(), built.bytes.end()));
  {
    pc::Machine machine(kesto::fuzz::FuzzMachineOptions());
    machine.dos().MapDrive('C', box->dir(), pc::dos::DriveAccess{false, 1 << 20});
    machine.dos().SetConsoleSink([](int, std::string_view) {});
    kesto::fuzz::Budget budget(0.5);
    machine.SetHostHooks(&budget);
    kesto::InterpreterLaunch launch;
    launch.command_tail = " T.KL /d /s";
    try {
      kesto::RunInterpreter(machine, launch);
    } catch (const pc::MachineStop&) {
    }
    machine.SetHostHooks(nullptr);
  }
  box->CheckOutside();
  return 0;
}
