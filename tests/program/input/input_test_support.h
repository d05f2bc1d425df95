// A bare machine with the interpreter's keyboard and timer on it, for their unit tests: keys
// are typed on the machine's keyboard or put straight into the BIOS buffer, and a leaving
// program shows as a thrown ExitCalled.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "expr/settings.h"
#include "input/keyboard.h"
#include "input/timer.h"
#include "memory/program_exit.h"
#include "pc/bios/bios_data_area.h"
#include "pc/bios/key_buffer.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace kesto::testing {

struct ExitCalled {
  int32_t code = 0;
};

class InputTest : public ::testing::Test, public ProgramExit {
 protected:
  void RestoreTextScreen() override { ++restores; }
  [[noreturn]] void ExitProgram(int32_t code) override { throw ExitCalled{code}; }

  // A BIOS key word as the keyboard interrupt stores it.
  void PutBiosKey(uint16_t word) { ASSERT_TRUE(pc::bios::KeyBuffer(machine.memory()).Push(word)); }
  uint32_t BiosTicks() {
    return machine.memory().Read32(pc::bios::bda::At(pc::bios::bda::kTickCount));
  }
  void SetBiosTicks(uint32_t ticks) {
    machine.memory().Write32(pc::bios::bda::At(pc::bios::bda::kTickCount), ticks);
  }
  bool BiosBufferEmpty() { return pc::bios::KeyBuffer(machine.memory()).Empty(); }

  pc::Machine machine;
  ScriptSettings settings;
  Keyboard keyboard{machine, *this};
  Timer timer{machine, settings, keyboard};
  int restores = 0;
};

}  // namespace kesto::testing
