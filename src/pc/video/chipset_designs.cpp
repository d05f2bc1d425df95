// The design rows of the super-VGA chipsets: their extended registers, unlock keys and bank
// layouts, as the cards' register descriptions give them. Banks count in the card's
// granularity: 4 KB (Compaq, Paradise, Cirrus), 16 KB (NCR, Chips and Technologies) or
// 64 KB (the others). The Tseng ET4000 has a class of its own (chipset_et4000.h).
#include "pc/video/chipset_table.h"
#include "pc/video/vga.h"

namespace pc::video {
namespace {

using F = RegFile;
constexpr F kSeq = F::kSequencer, kGc = F::kGraphics, kCrtc = F::kCrtc, kAttr = F::kAttribute,
            kExt = F::kExtended, kPort = F::kPort;
constexpr uint32_t k4K = 0x1000, k16K = 0x4000, k64K = 0x10000;

void Banks(SvgaState& s, uint32_t read, uint32_t write, uint32_t unit) {
  s.read_bank_offset = read * unit;
  s.write_bank_offset = write * unit;
}

// Memory size codes: 0 for 256 KB, 1 for 512 KB, 2 for 1 MB, 3 for 2 MB.
uint8_t SizeCode(uint32_t kb) {
  return kb >= 2048 ? 3 : kb >= 1024 ? 2 : kb >= 512 ? 1 : 0;
}

bool MiscPage(const TableChipset& c) {
  return c.vga().misc_output() & 0x20;
}

// --- ATI 28800: extended registers at 1CEh/1CFh; B2h bits 1-4 the 64 KB bank --------------
constexpr ExtRegister kAtiRegs[] = {
    {kExt, 0xB0, 0xE7, 0x00, 0, true},  // bits 3-4: memory fitted
    {kExt, 0xB2, 0xFF, 0x00},           // bank
    {kExt, 0xB8, 0xFF, 0x00},
    {kExt, 0xBB, 0xDF, 0x00, 0, true},  // bit 5: 512 KB (older revisions)
    {kExt, 0xBE, 0xFF, 0x00},
};
const ChipsetDesign kAti{
    .registers = kAtiRegs,
    .index_port = 0x1CE,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          Banks(s, (c.Get(kExt, 0xB2) >> 1) & 0x0F, (c.Get(kExt, 0xB2) >> 1) & 0x0F, k64K);
        },
    .fit =
        [](TableChipset& c) {
          uint32_t kb = c.memory_kb();
          c.Store(kExt, 0xB0, kb >= 1024 ? 0x18 : kb >= 512 ? 0x10 : 0x00);
          c.Store(kExt, 0xBB, kb >= 512 ? 0x20 : 0x00);
        },
};

// --- Everex: sequencer 08h bit 7 bank bit 0, miscellaneous output bit 5 (inverted) bit 1 -----
constexpr ExtRegister kEverexRegs[] = {{kSeq, 0x08, 0xFF, 0x00}};
const ChipsetDesign kEverex{
    .registers = kEverexRegs,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint32_t b = uint32_t(c.Get(kSeq, 0x08) >> 7) | (MiscPage(c) ? 0 : 2);
          Banks(s, b, b, k64K);
        },
};

// --- Compaq: graphics 0Fh unlocks (05h) graphics 45h, the 4 KB bank ------------------------
constexpr ExtRegister kCompaqRegs[] = {
    {kGc, 0x0F, 0xFF, 0x00},
    {kGc, 0x45, 0xFF, 0x00, 1},
    {kGc, 0x46, 0xFF, 0x00, 1},
};
const ChipsetDesign kCompaq{
    .registers = kCompaqRegs,
    .open = [](const TableChipset& c, uint8_t) { return (c.Get(kGc, 0x0F) & 0x0F) == 0x05; },
    .derive = [](const TableChipset& c,
                 SvgaState& s) { Banks(s, c.Get(kGc, 0x45), c.Get(kGc, 0x45), k4K); },
};

// --- NCR 77C22: sequencer 05h bit 0 opens the extended registers; 18h the 16 KB bank --------
constexpr ExtRegister kNcrRegs[] = {
    {kSeq, 0x05, 0xFF, 0x00},    {kSeq, 0x10, 0xFF, 0x00, 1},
    {kSeq, 0x18, 0xFF, 0x00, 1},  // window bank
    {kSeq, 0x19, 0xFF, 0x00, 1},  // secondary bank (dual-window mode only)
    {kSeq, 0x1E, 0xFF, 0x00, 1},
};
const ChipsetDesign kNcr{
    .registers = kNcrRegs,
    .open = [](const TableChipset& c, uint8_t) { return (c.Get(kSeq, 0x05) & 1) != 0; },
    .derive = [](const TableChipset& c,
                 SvgaState& s) { Banks(s, c.Get(kSeq, 0x18), c.Get(kSeq, 0x18), k16K); },
};

// --- Trident 8800 and 8900: reading sequencer 0Bh (the version) selects the new register
// set, writing it the old one; in the new set 0Eh holds the 64 KB bank with bit 1 inverted.
// The 8900 keeps its memory size in CRTC 1Fh bits 0-1 and start address bit 16 in CRTC 1Eh
// bit 5.
bool TridentRead(TableChipset& c, F file, uint16_t index, uint8_t&) {
  if (file == kSeq && index == 0x0B) c.flag(0) = 1;  // new mode; the stored value answers
  return false;
}
bool TridentWrite(TableChipset& c, F file, uint16_t index, uint8_t) {
  if (file != kSeq || index != 0x0B) return false;
  c.flag(0) = 0;
  return true;
}
void TridentDerive(const TableChipset& c, SvgaState& s) {
  uint32_t b = c.flag(0) ? uint32_t(c.Get(kSeq, 0x0E) ^ 0x02) & 0x0F : 0;
  Banks(s, b, b, k64K);
  uint8_t crtc1e = c.Get(kCrtc, 0x1E);
  if (crtc1e != 0xFF) s.start_address_high = (crtc1e >> 5) & 1;
}
constexpr ExtRegister kTrident8800Regs[] = {
    {kSeq, 0x0B, 0x00, 0x02, 0, true},  // version: 8800
    {kSeq, 0x0C, 0xFF, 0x00},
    {kSeq, 0x0D, 0xFF, 0x00},
    {kSeq, 0x0E, 0xFF, 0x02},
};
constexpr ExtRegister kTrident8900Regs[] =
    {
        {kSeq, 0x0B, 0x00, 0x04, 0, true},  // version: 8900C
        {kSeq, 0x0C, 0xFF, 0x00},           {kSeq, 0x0D, 0xFF, 0x00},
        {kSeq, 0x0E, 0xFF, 0x02},           {kCrtc, 0x1E, 0xFF, 0x00},
        {kCrtc, 0x1F, 0xFC, 0x00, 0, true},  // bits 0-1: memory in 256 KB units, less one
};
const ChipsetDesign kTrident8800{
    .registers = kTrident8800Regs,
    .read = TridentRead,
    .write = TridentWrite,
    .derive = TridentDerive,
};
const ChipsetDesign kTrident8900{
    .registers = kTrident8900Regs,
    .read = TridentRead,
    .write = TridentWrite,
    .derive = TridentDerive,
    .fit = [](TableChipset& c) { c.Store(kCrtc, 0x1F, uint8_t((c.memory_kb() / 256 - 1) & 3)); },
};

// --- Video Seven: sequencer 06h takes EAh (extensions on, reads 1) and AEh (off, reads 0);
// the 64 KB bank is F9h bit 0, miscellaneous output bit 5 and F6h bits 2-3 (write) and 0-1
// (read). The extensions go off at every mode set.
constexpr ExtRegister kVideo7Regs[] = {
    {kSeq, 0x8E, 0x00, 0x70, 1, true},  // chip revision
    {kSeq, 0xF6, 0xFF, 0x00, 1},
    {kSeq, 0xF9, 0x01, 0x00, 1},
    {kSeq, 0xFC, 0xFF, 0x00, 1},
};
const ChipsetDesign kVideo7{
    .registers = kVideo7Regs,
    .open = [](const TableChipset& c, uint8_t) { return c.flag(0) != 0; },
    .read =
        [](TableChipset& c, F file, uint16_t index, uint8_t& value) {
          if (file != kSeq || index != 0x06) return false;
          value = c.flag(0);
          return true;
        },
    .write =
        [](TableChipset& c, F file, uint16_t index, uint8_t value) {
          if (file != kSeq || index != 0x06) return false;
          if (value == 0xEA) c.flag(0) = 1;
          if (value == 0xAE) c.flag(0) = 0;
          return true;
        },
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          if (!c.flag(0)) return;
          uint32_t low = (c.Get(kSeq, 0xF9) & 1) | (MiscPage(c) ? 2 : 0);
          uint8_t f6 = c.Get(kSeq, 0xF6);
          Banks(s, low | (uint32_t(f6 & 0x03) << 2), low | (f6 & 0x0C), k64K);
        },
};

// --- Genoa 6000: sequencer 06h bits 0-2 write bank, 3-5 read bank (64 KB), bit 6 banking on -
constexpr ExtRegister kGenoaRegs[] = {
    {kCrtc, 0x2E, 0x03, 0x00}, {kSeq, 0x06, 0x7F, 0x00},          {kSeq, 0x07, 0x77, 0x00},
    {kSeq, 0x08, 0xFF, 0x00},  {kSeq, 0x10, 0x0F, 0x20, 0, true},  // bits 4-5: the chip's
                                                                   // identification
    {kGc, 0x0A, 0xFF, 0x00},   {kGc, 0x0B, 0xFF, 0x00},
};
const ChipsetDesign kGenoa{
    .registers = kGenoaRegs,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint8_t v = c.Get(kSeq, 0x06);
          if (v & 0x40) Banks(s, (v >> 3) & 7, v & 7, k64K);
        },
};

// --- Older Cirrus Logic (610/620): CRTC 1Fh reads the chip identifier combined with CRTC 0Ch;
// writing the identifier to sequencer 06h turns the extensions on (reads 1), writing it with
// its nibbles swapped turns them off (reads 0). Sequencer ADh pages 256-colour memory:
// bits 4-5 the 64 KB page the processor sees, bits 6-7 the page on display. No bank switching.
constexpr uint8_t kCirrusOldId = 0xEA;
uint8_t CirrusOldKey(const TableChipset& c) {
  return uint8_t(kCirrusOldId ^ c.vga().crtc().reg[0x0C]);
}
constexpr ExtRegister kCirrusOldRegs[] = {
    {kSeq, 0xAD, 0xF0, 0x00, 1},
};
const ChipsetDesign kCirrusOld{
    .registers = kCirrusOldRegs,
    .keep_flags = true,
    .open = [](const TableChipset& c, uint8_t) { return c.flag(0) != 0; },
    .read =
        [](TableChipset& c, F file, uint16_t index, uint8_t& value) {
          if (file == kCrtc && index == 0x1F) {
            value = CirrusOldKey(c);
            return true;
          }
          if (file != kSeq || index != 0x06) return false;
          value = c.flag(0);
          return true;
        },
    .write =
        [](TableChipset& c, F file, uint16_t index, uint8_t value) {
          if (file == kCrtc && index == 0x1F) return true;  // read-only
          if (file != kSeq || index != 0x06) return false;
          uint8_t key = CirrusOldKey(c);
          if (value == key) c.flag(0) = 1;
          if (value == uint8_t((key << 4) | (key >> 4))) c.flag(0) = 0;
          return true;
        },
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint8_t ad = c.Get(kSeq, 0xAD);
          Banks(s, (ad >> 4) & 3, (ad >> 4) & 3, k64K);
          s.start_address_add = uint32_t((ad >> 6) & 3) * (k64K / 4);
        },
};

// --- Paradise (Western Digital): graphics 0Fh := x5h unlocks 09h-0Eh; 09h is the 4 KB bank,
// 0Bh bits 6-7 the memory fitted, 0Dh bits 3-4 start address bits 16-17. The bank moves
// every window.
constexpr ExtRegister kParadiseRegs[] = {
    {kGc, 0x09, 0xFF, 0x00, 1, false, true},
    {kGc, 0x0A, 0xFF, 0x00, 1, false, true},
    {kGc, 0x0B, 0x3F, 0x00, 1, true, true},
    {kGc, 0x0C, 0xFF, 0x00, 1, false, true},
    {kGc, 0x0D, 0xFF, 0x00, 1, false, true},
    {kGc, 0x0E, 0xFF, 0x00, 1, false, true},
    {kGc, 0x0F, 0x0F, 0x00},
};
const ChipsetDesign kParadise{
    .registers = kParadiseRegs,
    .open = [](const TableChipset& c, uint8_t) { return (c.Get(kGc, 0x0F) & 0x07) == 0x05; },
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          Banks(s, c.Get(kGc, 0x09), c.Get(kGc, 0x09), k4K);
          s.bank_all_maps = true;
          s.start_address_high = (c.Get(kGc, 0x0D) >> 3) & 3;
        },
    .fit =
        [](TableChipset& c) {
          static constexpr uint8_t kCodes[] = {0x00, 0x80, 0xC0, 0xC0};
          c.Store(kGc, 0x0B, kCodes[SizeCode(c.memory_kb())]);
        },
};

// --- Chips and Technologies 82C45x: port 46E8h bit 4 enters setup, where port 103h bit 7
// enables the extended registers at 3D6h/3D7h; register 10h is the 16 KB bank.
constexpr ExtRegister kChipsRegs[] = {
    {kPort, 0x46E8, 0xFF, 0x0E, 0, true}, {kPort, 0x0103, 0xFF, 0x00, 2},
    {kExt, 0x00, 0x00, 0x10, 1, true},                                  // chip version
    {kExt, 0x0B, 0xFF, 0x00, 1},          {kExt, 0x10, 0xFF, 0x00, 1},  // bank
    {kExt, 0x11, 0xFF, 0x00, 1},
};
const ChipsetDesign kChips{
    .registers = kChipsRegs,
    .index_port = 0x3D6,
    .open =
        [](const TableChipset& c, uint8_t lock) {
          return lock == 2 ? (c.Get(kPort, 0x46E8) & 0x10) != 0
                           : (c.Get(kPort, 0x0103) & 0x80) != 0;
        },
    .derive = [](const TableChipset& c,
                 SvgaState& s) { Banks(s, c.Get(kExt, 0x10), c.Get(kExt, 0x10), k16K); },
};

// --- Tseng ET3000: port 3CDh bits 0-2 write bank, 3-5 read bank (64 KB); CRTC 23h bit 1
// start address bit 16; attribute 16h bit 4 interleaves memory over both 256 KB halves, so
// that a card with one half has nothing behind the odd bytes then.
constexpr ExtRegister kEt3000Regs[] = {
    {kPort, 0x3CD, 0xFF, 0x40}, {kCrtc, 0x23, 0xFF, 0x00}, {kCrtc, 0x24, 0xFF, 0x00},
    {kCrtc, 0x25, 0xFF, 0x00},  {kAttr, 0x16, 0xFF, 0x00},
};
const ChipsetDesign kEt3000{
    .registers = kEt3000Regs,
    .tseng_status = true,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint8_t v = c.Get(kPort, 0x3CD);
          Banks(s, (v >> 3) & 7, v & 7, k64K);
          s.start_address_high = (c.Get(kCrtc, 0x23) >> 1) & 1;
          s.odd_bytes_missing = (c.Get(kAttr, 0x16) & 0x10) && c.memory_kb() < 512;
        },
};

// --- Ahead V5000: graphics 0Fh bits 0-3 read the version (A 0, B 1), bits 4-7 := 2 enables
// the extensions. Version A: bank bit 0 in miscellaneous output bit 5, bits 1-3 in graphics
// 0Dh bits 0-2; version B: graphics 0Dh bits 0-3 write bank, 4-7 read bank (64 KB).
bool AheadOpen(const TableChipset& c, uint8_t) {
  return (c.Get(kGc, 0x0F) & 0xF0) == 0x20;
}
constexpr ExtRegister kAheadARegs[] = {
    {kGc, 0x0C, 0xFF, 0x00, 1},
    {kGc, 0x0D, 0xFF, 0x00, 1},
    {kGc, 0x0F, 0xF0, 0x00},
};
constexpr ExtRegister kAheadBRegs[] = {
    {kGc, 0x0C, 0xFF, 0x00, 1},
    {kGc, 0x0D, 0xFF, 0x00, 1},
    {kGc, 0x0F, 0xF0, 0x01},
};
const ChipsetDesign kAheadA{
    .registers = kAheadARegs,
    .open = AheadOpen,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          if (!AheadOpen(c, 1)) return;
          uint32_t b = (MiscPage(c) ? 1 : 0) | (uint32_t(c.Get(kGc, 0x0D) & 7) << 1);
          Banks(s, b, b, k64K);
        },
};
const ChipsetDesign kAheadB{
    .registers = kAheadBRegs,
    .open = AheadOpen,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          if (!AheadOpen(c, 1)) return;
          uint8_t v = c.Get(kGc, 0x0D);
          Banks(s, v >> 4, v & 0x0F, k64K);
        },
};

// --- Cirrus Logic GD542x: sequencer 06h := 12h unlocks (reads 12h; 0Fh while locked);
// graphics 09h is the bank (4 KB, or 16 KB with graphics 0Bh bit 5) and moves every window;
// sequencer 0Ah bits 0-1 hold the memory fitted; CRTC 1Bh bits 0, 2, 3 start address bits
// 16-18. The extensions lock again at every mode set.
constexpr ExtRegister kCirrusRegs[] = {
    {kSeq, 0x07, 0xFF, 0x00, 1},       {kSeq, 0x09, 0xFF, 0x00, 1, true},
    {kSeq, 0x0A, 0xFF, 0x00, 1, true}, {kSeq, 0x0F, 0xFF, 0x00, 1, true},
    {kGc, 0x09, 0xFF, 0x00, 1},        {kGc, 0x0A, 0xFF, 0x00, 1},
    {kGc, 0x0B, 0xFF, 0x00, 1},        {kCrtc, 0x1B, 0xFF, 0x00, 1},
};
const ChipsetDesign kCirrus{
    .registers = kCirrusRegs,
    .open = [](const TableChipset& c, uint8_t) { return c.flag(0) != 0; },
    .read =
        [](TableChipset& c, F file, uint16_t index, uint8_t& value) {
          if (file != kSeq || index != 0x06) return false;
          value = c.flag(0) ? 0x12 : 0x0F;
          return true;
        },
    .write =
        [](TableChipset& c, F file, uint16_t index, uint8_t value) {
          if (file != kSeq || index != 0x06) return false;
          c.flag(0) = value == 0x12;
          return true;
        },
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint32_t unit = (c.Get(kGc, 0x0B) & 0x20) ? k16K : k4K;
          Banks(s, c.Get(kGc, 0x09), c.Get(kGc, 0x09), unit);
          s.bank_all_maps = true;
          uint8_t v = c.Get(kCrtc, 0x1B);
          s.start_address_high = uint32_t((v & 1) | ((v >> 1) & 6));
        },
    .fit = [](TableChipset& c) { c.Store(kSeq, 0x0A, SizeCode(c.memory_kb())); },
};

// --- Oak OTI-077: registers at 3DEh/3DFh; 11h bits 0-3 read bank, 4-7 write bank (64 KB);
// 1Ah the chip identification; 0Dh bits 6-7 the memory fitted.
constexpr ExtRegister kOakRegs[] = {
    {kExt, 0x0D, 0x3F, 0x00, 0, true},
    {kExt, 0x11, 0xFF, 0x00},
    {kExt, 0x14, 0xFF, 0x00},
    {kExt, 0x1A, 0x00, 0x5A, 0, true},
};
const ChipsetDesign kOak{
    .registers = kOakRegs,
    .index_port = 0x3DE,
    .derive =
        [](const TableChipset& c, SvgaState& s) {
          uint8_t v = c.Get(kExt, 0x11);
          Banks(s, v & 0x0F, v >> 4, k64K);
        },
    .fit =
        [](TableChipset& c) {
          static constexpr uint8_t kCodes[] = {0x00, 0x80, 0xC0, 0xC0};
          c.Store(kExt, 0x0D, kCodes[SizeCode(c.memory_kb())]);
        },
};

}  // namespace

const ChipsetDesign* FindDesign(Chipset chipset) {
  switch (chipset) {
    case Chipset::kAti:
      return &kAti;
    case Chipset::kEverex:
      return &kEverex;
    case Chipset::kCompaq:
      return &kCompaq;
    case Chipset::kNcr:
      return &kNcr;
    case Chipset::kTrident8800:
      return &kTrident8800;
    case Chipset::kTrident8900:
      return &kTrident8900;
    case Chipset::kVideo7:
      return &kVideo7;
    case Chipset::kGenoa:
      return &kGenoa;
    case Chipset::kCirrusOld:
      return &kCirrusOld;
    case Chipset::kParadise:
      return &kParadise;
    case Chipset::kChips:
      return &kChips;
    case Chipset::kEt3000:
      return &kEt3000;
    case Chipset::kAheadA:
      return &kAheadA;
    case Chipset::kAheadB:
      return &kAheadB;
    case Chipset::kCirrus:
      return &kCirrus;
    case Chipset::kOak:
      return &kOak;
    default:
      return nullptr;
  }
}

}  // namespace pc::video
