// Super-VGA chipsets described as data: each card is one design row naming its extended
// registers (where they are, which bits a write changes, their power-on values, which lock
// guards them), a few small functions for what is not plain storage (unlock keys, registers
// whose reads have side effects) and the function that turns its bank and start address
// registers into the core's extension state. One TableChipset runs any such row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/port_bus.h"
#include "pc/video/chipset.h"

namespace pc::video {

class Vga;
class TableChipset;

enum class RegFile : uint8_t {
  kSequencer,  // 3C4h/3C5h
  kGraphics,   // 3CEh/3CFh
  kCrtc,       // 3B4h/3D4h and the next port
  kAttribute,  // 3C0h/3C1h
  kExtended,   // the card's own index/data port pair
  kPort,       // a plain port of the card (the index is the port number)
};

struct ExtRegister {
  RegFile file;
  uint16_t index;
  uint8_t writable;  // the bits a write changes; the others keep their power-on value
  uint8_t power_on;
  uint8_t lock = 0;    // 0: always writable; else writable while `open` allows it
  bool kept = false;   // survives a mode set (else the BIOS puts back power_on)
  bool shown = false;  // reads its value also while locked (else a locked register reads FFh)
};

struct ChipsetDesign {
  std::span<const ExtRegister> registers;
  uint16_t index_port = 0;    // the kExtended index port (data at index_port + 1), or 0
  bool tseng_status = false;  // input status 1 bit 7 is the inverse of the retrace bit
  bool keep_flags = false;    // the hidden state (unlock keys) survives a mode set
  // Whether registers behind `lock` are reachable now (null: always).
  bool (*open)(const TableChipset&, uint8_t lock) = nullptr;
  // A read with a side effect or a computed answer: true when it set `value`.
  bool (*read)(TableChipset&, RegFile, uint16_t index, uint8_t& value) = nullptr;
  // A write that is a key or has a side effect: true when it took the write.
  bool (*write)(TableChipset&, RegFile, uint16_t index, uint8_t value) = nullptr;
  // Bank offsets, start address bits and window quirks from the registers.
  void (*derive)(const TableChipset&, SvgaState&) = nullptr;
  // Power-on values that depend on the memory fitted (null: none).
  void (*fit)(TableChipset&) = nullptr;
};

// The design row of a chipset, or null for the ones with a class of their own.
const ChipsetDesign* FindDesign(Chipset chipset);

class TableChipset : public ChipsetPersonality, public PortDevice {
 public:
  TableChipset(const ChipsetDesign& design, Vga& vga, PortBus& ports, uint32_t memory_kb);

  bool ReadCrtc(uint8_t index, uint8_t& value) override;
  bool WriteCrtc(uint8_t index, uint8_t value) override;
  bool ReadSequencer(uint8_t index, uint8_t& value) override;
  bool WriteSequencer(uint8_t index, uint8_t value) override;
  bool ReadGraphics(uint8_t index, uint8_t& value) override;
  bool WriteGraphics(uint8_t index, uint8_t value) override;
  bool ReadAttribute(uint8_t index, uint8_t& value) override;
  bool WriteAttribute(uint8_t index, uint8_t value) override;
  void MiscOutputWritten(uint8_t) override { Apply(); }
  uint8_t InputStatus1(uint8_t standard) const override;
  void Reset() override;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // --- for the design functions ----------------------------------------------------------
  // The stored value (0xFF when the card has no such register).
  uint8_t Get(RegFile file, uint16_t index) const;
  // Stores a value as the hardware would (only the writable bits change).
  void Set(RegFile file, uint16_t index, uint8_t value);
  // Stores all eight bits (read-only bits as the card's own wiring sets them).
  void Store(RegFile file, uint16_t index, uint8_t value);
  // Hidden state of the card (unlock flags, modes), by slot.
  uint8_t& flag(int slot) { return flags_[size_t(slot & 3)]; }
  uint8_t flag(int slot) const { return flags_[size_t(slot & 3)]; }
  const Vga& vga() const { return vga_; }
  uint32_t memory_kb() const { return memory_kb_; }
  void Apply();

 private:
  int Find(RegFile file, uint16_t index) const;
  bool Reachable(int row) const;
  bool Visible(int row) const;
  bool DoRead(RegFile file, uint16_t index, uint8_t& value);
  bool DoWrite(RegFile file, uint16_t index, uint8_t value);

  const ChipsetDesign& design_;
  Vga& vga_;
  uint32_t memory_kb_;
  std::vector<uint8_t> values_;  // one per design register
  std::array<uint8_t, 4> flags_{};
  uint8_t ext_index_ = 0;
};

}  // namespace pc::video
