// What the picture reader targets share: the input, its first bytes made the signature of the
// target's format so that recognition always hands it to that reader, loaded from a folder by
// the program in this process in one of four modes (256 colours, 16-colour planes, HiColor,
// true colour, chosen by the input's last byte); nothing may be left behind once the image is
// freed, and nothing outside the folder may change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "../program/image/picture_process.h"
#include "fuzz_box.h"

namespace kesto::fuzz {

inline void FuzzPictureReader(const uint8_t* data, size_t size, const char* name,
                              const std::function<void(std::vector<uint8_t>&)>& sign) {
  static Box* box = new Box();
  if (size < 12 || size > (1u << 20)) return;
  box->Reset();
  std::vector<uint8_t> bytes(data, data + size);
  sign(bytes);
  WriteText(box->dir() / name, std::string(bytes.begin(), bytes.end()));
  static constexpr ModeName kModes[] = {MakeModeName('L'), MakeModeName('M'),
                                        MakeModeName('S', '2'), MakeModeName('S', '3')};
  // one machine for a number of inputs, each run as a new DOS program on it; it is made anew
  // after a run that did not come to its end (a fatal report), and every 64 runs, as every
  // program adds its services to the machine's trap area, which has room for some hundred
  static std::unique_ptr<pc::Machine> machine;
  static ModeName last_mode = 0;  // the mode the machine shows, set by an earlier run
  static int runs = 0;
  if (++runs % 64 == 0) machine.reset();
  if (!machine) {
    last_mode = 0;
    machine = std::make_unique<pc::Machine>(FuzzMachineOptions());
    machine->dos().MapDrive('C', box->dir(), pc::dos::DriveAccess{false, 1 << 20});
    machine->dos().SetConsoleSink([](int, std::string_view) {});
  }
  // no time budget: the readers end with their input (libFuzzer's own timeout catches a hang),
  // and a stop thrown through a half-done load would only test the harness
  bool leaked = false, finished = false;
  try {
    const ModeName mode = kModes[data[size - 1] % 4];
    kesto::testing::RunPictureProcess(
        *machine, mode,
        [&](Program& program) {
          const kesto::testing::PictureLoad load = kesto::testing::LoadAndFree(program, name);
          if (!load.clean) {
            std::fprintf(stderr, "fuzz: the load left %s behind\n", load.leak.c_str());
            leaked = true;
          }
          finished = true;
        },
        mode == last_mode);
    last_mode = mode;
  } catch (const pc::MachineStop&) {
  }
  if (leaked) std::abort();
  if (!finished) {
    machine.reset();
  }
  box->CheckOutside();
}

}  // namespace kesto::fuzz
