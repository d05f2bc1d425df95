// Port, memory and BIOS access of the video modules.
#include "video/video_hardware.h"

#include "pc/machine.h"

namespace kesto {

// Passes the video code's port, memory and BIOS access on to the machine. An indexed register
// takes two port accesses, the index and then the data at the next port, and the read-modify-write
// and the register tests are built from those. Nothing is cached here, so the index port stays on
// the last register used.
uint8_t VideoHardware::In(uint16_t port) {
  return machine_.ports().In8(port);
}

void VideoHardware::Out(uint16_t port, uint8_t value) {
  machine_.ports().Out8(port, value);
}

uint8_t VideoHardware::ReadIndexed(uint16_t index_port, uint8_t index) {
  Out(index_port, index);
  return In(static_cast<uint16_t>(index_port + 1));
}

void VideoHardware::WriteIndexed(uint16_t index_port, uint8_t index, uint8_t value) {
  Out(index_port, index);
  Out(static_cast<uint16_t>(index_port + 1), value);
}

// Bits outside the mask are dropped from the new value too: old 0xA5 with mask 0x0F and bits 0x3C
// gives 0xAC.
void VideoHardware::ModifyIndexed(uint16_t index_port, uint8_t index, uint8_t mask, uint8_t bits) {
  const uint8_t old = ReadIndexed(index_port, index);
  WriteIndexed(index_port, index, static_cast<uint8_t>((old & ~mask) | (bits & mask)));
}

// Both tests are needed: a missing register that reads as 0xFF passes the first but fails the
// second. The saved value goes back whatever the outcome.
bool VideoHardware::FullyWritable(uint16_t index_port, uint8_t index, uint8_t mask) {
  const uint8_t saved = ReadIndexed(index_port, index);
  WriteIndexed(index_port, index, static_cast<uint8_t>(saved | mask));
  const bool set = (ReadIndexed(index_port, index) & mask) == mask;
  WriteIndexed(index_port, index, static_cast<uint8_t>(saved & ~mask));
  const bool clear = (ReadIndexed(index_port, index) & mask) == 0;
  WriteIndexed(index_port, index, saved);
  return set && clear;
}

// The same test for a port without an index.
bool VideoHardware::PortFullyWritable(uint16_t port, uint8_t mask) {
  const uint8_t saved = In(port);
  Out(port, static_cast<uint8_t>(saved | mask));
  const bool set = (In(port) & mask) == mask;
  Out(port, static_cast<uint8_t>(saved & ~mask));
  const bool clear = (In(port) & mask) == 0;
  Out(port, saved);
  return set && clear;
}

uint8_t VideoHardware::Peek8(pc::FarPtr p) {
  return machine_.memory().Read8(p);
}
uint16_t VideoHardware::Peek16(pc::FarPtr p) {
  return machine_.memory().Read16(p);
}
void VideoHardware::Poke8(pc::FarPtr p, uint8_t value) {
  machine_.memory().Write8(p, value);
}
void VideoHardware::Poke16(pc::FarPtr p, uint16_t value) {
  machine_.memory().Write16(p, value);
}

void VideoHardware::Int10(pc::Regs& regs) {
  machine_.Int(0x10, regs);
}

pc::Regs VideoHardware::Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Regs regs;
  regs.set_ax(ax);
  regs.set_bx(bx);
  regs.set_cx(cx);
  regs.set_dx(dx);
  Int10(regs);
  return regs;
}

void VideoHardware::SetBiosMode(uint8_t mode) {
  Int10(mode);
}

void VideoHardware::DisableInterrupts() {
  machine_.SetInterruptFlag(false);
}
// Sets the flag outright and counts no nesting, so an inner pair ends an outer section early.
void VideoHardware::EnableInterrupts() {
  machine_.SetInterruptFlag(true);
}

}  // namespace kesto
