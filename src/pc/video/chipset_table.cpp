// The machinery that runs a chipset design row: register lookup, locks, reads and writes
// through the VGA's index registers and the card's own ports, and the derived state.
#include "pc/video/chipset_table.h"

#include "pc/video/vga.h"

namespace pc::video {

// Runs one design row as a working card. The constructor copies the row's power-on values into
// values_, one slot per register in the same order, and claims the card's ports. Indexed and port
// accesses meet in DoRead and DoWrite, which offer them to the row's hook first and then to the
// table under its lock. Writes that hit something end in Apply, where the row's derive function
// rebuilds the core's bank and start address state. The design is held by reference and must
// outlive the card.
TableChipset::TableChipset(const ChipsetDesign& design, Vga& vga, PortBus& ports,
                           uint32_t memory_kb)
    : design_(design), vga_(vga), memory_kb_(memory_kb) {
  for (const ExtRegister& r : design_.registers) {
    values_.push_back(r.power_on);
    if (r.file == RegFile::kPort) ports.Register(r.index, this);
  }
  if (design_.index_port) {
    ports.Register(design_.index_port, this);
    ports.Register(uint16_t(design_.index_port + 1), this);
  }
  // Runs after the loop because fit goes through Store, which needs the slots in values_ to exist.
  if (design_.fit) design_.fit(*this);
}

int TableChipset::Find(RegFile file, uint16_t index) const {
  for (size_t i = 0; i < design_.registers.size(); ++i)
    if (design_.registers[i].file == file && design_.registers[i].index == index) return int(i);
  return -1;
}

bool TableChipset::Reachable(int row) const {
  uint8_t lock = design_.registers[size_t(row)].lock;
  // A design without an open function leaves its locked rows reachable.
  return !lock || !design_.open || design_.open(*this, lock);
}

bool TableChipset::Visible(int row) const {
  return design_.registers[size_t(row)].shown || Reachable(row);
}

uint8_t TableChipset::Get(RegFile file, uint16_t index) const {
  int row = Find(file, index);
  return row < 0 ? 0xFF : values_[size_t(row)];
}

void TableChipset::Set(RegFile file, uint16_t index, uint8_t value) {
  int row = Find(file, index);
  if (row < 0) return;
  uint8_t w = design_.registers[size_t(row)].writable;
  uint8_t& v = values_[size_t(row)];
  // Bits outside the mask survive: with mask FCh and 03h stored, writing 00h still leaves 03h.
  v = uint8_t((v & ~w) | (value & w));
}

void TableChipset::Store(RegFile file, uint16_t index, uint8_t value) {
  int row = Find(file, index);
  // Neither mask nor lock is checked and Apply is not run, so the core sees the effect at the next
  // Apply.
  if (row >= 0) values_[size_t(row)] = value;
}

void TableChipset::Reset() {
  for (size_t i = 0; i < values_.size(); ++i)
    if (!design_.registers[i].kept) values_[i] = design_.registers[i].power_on;
  if (!design_.keep_flags) flags_.fill(0);
  Apply();
}

void TableChipset::Apply() {
  SvgaState& s = vga_.svga();
  // Cleared first because a derive function may return without setting anything, as Video Seven's
  // does while its key is off; bank 0 then results.
  s.read_bank_offset = s.write_bank_offset = 0;
  s.start_address_high = s.start_address_add = 0;
  s.bank_all_maps = s.odd_bytes_missing = false;
  if (design_.derive) design_.derive(*this, s);
  vga_.MarkChanged();
}

// Registers the card does not have read FFh and ignore writes; registers behind a closed lock
// ignore writes and (unless shown) read FFh.
bool TableChipset::DoRead(RegFile file, uint16_t index, uint8_t& value) {
  // A hook may act and still return false: Trident's changes mode on a read of sequencer 0Bh and
  // lets the table supply the value.
  if (design_.read && design_.read(*this, file, index, value)) return true;
  int row = Find(file, index);
  if (row < 0) return false;
  value = Visible(row) ? values_[size_t(row)] : 0xFF;
  return true;
}

bool TableChipset::DoWrite(RegFile file, uint16_t index, uint8_t value) {
  // The hook comes before the lock check, so a key register works while the card is locked and
  // needs no row of its own.
  bool taken = design_.write && design_.write(*this, file, index, value);
  int row = Find(file, index);
  if (!taken && row >= 0 && Reachable(row)) Set(file, index, value);
  if (taken || row >= 0) Apply();
  return taken || row >= 0;
}

bool TableChipset::ReadCrtc(uint8_t index, uint8_t& value) {
  return DoRead(RegFile::kCrtc, index, value);
}
bool TableChipset::WriteCrtc(uint8_t index, uint8_t value) {
  return DoWrite(RegFile::kCrtc, index, value);
}
bool TableChipset::ReadSequencer(uint8_t index, uint8_t& value) {
  return DoRead(RegFile::kSequencer, index, value);
}
bool TableChipset::WriteSequencer(uint8_t index, uint8_t value) {
  return DoWrite(RegFile::kSequencer, index, value);
}
bool TableChipset::ReadGraphics(uint8_t index, uint8_t& value) {
  return DoRead(RegFile::kGraphics, index, value);
}
bool TableChipset::WriteGraphics(uint8_t index, uint8_t value) {
  return DoWrite(RegFile::kGraphics, index, value);
}
bool TableChipset::ReadAttribute(uint8_t index, uint8_t& value) {
  return DoRead(RegFile::kAttribute, index, value);
}
bool TableChipset::WriteAttribute(uint8_t index, uint8_t value) {
  return DoWrite(RegFile::kAttribute, index, value);
}

uint8_t TableChipset::InputStatus1(uint8_t standard) const {
  if (!design_.tseng_status) return standard;
  return uint8_t((standard & 0x7F) | ((standard & 0x08) ? 0 : 0x80));
}

uint8_t TableChipset::In(uint16_t port) {
  // DoRead leaves v alone when the card has no such register, so FFh answers.
  uint8_t v = 0xFF;
  if (design_.index_port && port == design_.index_port) return ext_index_;
  if (design_.index_port && port == design_.index_port + 1) {
    DoRead(RegFile::kExtended, ext_index_, v);
    return v;
  }
  DoRead(RegFile::kPort, port, v);
  return v;
}

void TableChipset::Out(uint16_t port, uint8_t value) {
  if (design_.index_port && port == design_.index_port) {
    ext_index_ = value;
  } else if (design_.index_port && port == design_.index_port + 1) {
    DoWrite(RegFile::kExtended, ext_index_, value);
  } else {
    DoWrite(RegFile::kPort, port, value);
  }
}

}  // namespace pc::video
