// Fuzz target: picture and clip files on arbitrary bytes, through the whole interpreter. The
// first byte picks the mode, `set preload`, transparency and pload or cload (with shifted
// copies and masks); the rest is the file, a library member followed by another one. The
// script loads it, puts it, reads its members and saves it again, for half a second of virtual
// time on a fresh machine with C: on a box folder; nothing outside the box may change.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_box.h"
#include "library/library_format.h"
#include "pc/dos/dos.h"
#include "startup/run_interpreter.h"

using kesto::fuzz::Box;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Box* box = new Box();
  box->Reset();
  const uint8_t pick = data[0];
  static const char* const kModes[] = {"l", "m", "s2", "a"};
  std::string script = std::string("video ") + kModes[pick & 3] + "\r\nset preload " +
                       ((pick & 4) ? "on" : "off") + "\r\n";
  if (pick & 8) script += "tran on 0\r\n";
  if (pick & 16) {
    script += "cload f.pic 1 " + std::to_string((pick >> 5) & 7) +
              " 1\r\nputup 3 5 1\r\n"
              "putup 0 0 1 40 30\r\nsend o.txt c1->len c1->xoff\r\n";
  } else {
    script +=
        "pload f.pic 2\r\nputup -3 2 p2\r\ntile p2\r\nsend o.txt p2->len p2->adr\r\n"
        "psave o.pic 2\r\npload o.pic 3\r\nputup p3\r\n";
  }
  const std::vector<kesto::LibraryMember> members = {
      {"t.txt", std::vector<uint8_t>(script.begin(), script.end())},
      {"f.pic", std::vector<uint8_t>(data + 1, data + size)},
      {"z.txt", std::vector<uint8_t>(64, 0x34)}};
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
