// The display hardware as the video modules reach it: ports, indexed registers, memory and the
// video BIOS, through the machine as a DOS program reaches them, plus the register tests the
// detection and the set routines share.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "pc/regs.h"

namespace pc {
class Machine;
}

namespace kesto {

// Ports of the standard registers.
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kAttributePort = 0x3C0;
inline constexpr uint16_t kColourCrtc = 0x3D4;
inline constexpr uint16_t kMonoCrtc = 0x3B4;
inline constexpr uint16_t kMiscRead = 0x3CC;
inline constexpr uint16_t kMiscWrite = 0x3C2;
inline constexpr uint16_t kColourStatus = 0x3DA;
inline constexpr uint16_t kMonoStatus = 0x3BA;

class VideoHardware {
 public:
  explicit VideoHardware(pc::Machine& machine) : machine_(machine) {}

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // An indexed register: the index to `index_port`, the value at the next port.
  uint8_t ReadIndexed(uint16_t index_port, uint8_t index);
  void WriteIndexed(uint16_t index_port, uint8_t index, uint8_t value);
  // Read-modify-write keeping the bits outside `mask`.
  void ModifyIndexed(uint16_t index_port, uint8_t index, uint8_t mask, uint8_t bits);
  // Saves the register, writes the `mask` bits set and reads them back set, writes 0 and reads
  // them back clear, restores it.
  bool FullyWritable(uint16_t index_port, uint8_t index, uint8_t mask);
  bool PortFullyWritable(uint16_t port, uint8_t mask);

  uint8_t Peek8(pc::FarPtr p);
  uint16_t Peek16(pc::FarPtr p);
  void Poke8(pc::FarPtr p, uint8_t value);
  void Poke16(pc::FarPtr p, uint16_t value);
  // The BIOS data area at 0040h.
  uint8_t Bda8(uint16_t offset) { return Peek8({0x40, offset}); }
  uint16_t Bda16(uint16_t offset) { return Peek16({0x40, offset}); }
  void SetBda8(uint16_t offset, uint8_t value) { Poke8({0x40, offset}, value); }
  void SetBda16(uint16_t offset, uint16_t value) { Poke16({0x40, offset}, value); }

  // int 10h with the given registers; the registers come back as the BIOS left them.
  void Int10(pc::Regs& regs);
  pc::Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
  // BIOS mode n (AH=0, AL=n).
  void SetBiosMode(uint8_t mode);

  // CLI and STI around register sequences.
  void DisableInterrupts();
  void EnableInterrupts();

  pc::Machine& machine() { return machine_; }

 private:
  pc::Machine& machine_;
};

}  // namespace kesto
