// One bank routine per chipset, as the chipset's registers expect the bank number.
#include "video/bank_switch.h"

#include <array>

#include "pc/machine.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Miscellaneous output bit 5 (the page bit several chipsets use as a bank bit).
void SetMiscBit5(VideoHardware& hw, bool on) {
  // Read first and written back with only bit 5 changed, because the same register holds the clock
  // select and sync polarity of the running mode.
  const uint8_t misc = hw.In(kMiscRead);
  hw.Out(kMiscWrite, static_cast<uint8_t>(on ? (misc | 0x20) : (misc & ~0x20)));
}

void CallWindowFunction(VideoHardware& hw, pc::FarPtr function, uint16_t window, uint16_t bank) {
  if (function.IsNull()) return;
  pc::Regs regs;
  // The VBE window function takes the window in BL and, with BH zero, sets its position from DX;
  // window numbers 0 and 1 leave BH zero.
  regs.set_bx(window);
  regs.set_dx(bank);
  hw.machine().CallFar(function, {}, regs);
}

}  // namespace

void SwitchBank(VideoHardware& hw, const SvgaRecord& svga, BankRoutine routine, uint16_t bank) {
  const uint8_t b = static_cast<uint8_t>(bank);
  if (routine == BankRoutine::kNone) return;
  if (routine == BankRoutine::kVbe) {
    // Both windows get the same bank, since a card may use one for reading and the other for
    // writing.
    CallWindowFunction(hw, svga.window_function, 0, bank);
    CallWindowFunction(hw, svga.window_function, 1, bank);
    return;
  }
  // An interrupt handler that touched the same index port between an index and its data would send
  // the data to the wrong register. Each case must leave by break, so that EnableInterrupts below
  // is reached.
  hw.DisableInterrupts();
  switch (routine) {
    case BankRoutine::kEt3000:
      // The bank goes in twice, for the read and the write segment: bank 5 gives 6Dh.
      hw.Out(0x3CD, static_cast<uint8_t>(0x40 | ((b & 7) << 3) | (b & 7)));
      break;
    case BankRoutine::kEt4000:
      // These two writes are the key that opens the extended registers, so they come before the
      // segment register.
      hw.Out(0x3BF, 0x03);
      hw.Out(0x3D8, 0xA0);
      hw.Out(0x3CD, static_cast<uint8_t>(((b & 0x0F) << 4) | (b & 0x0F)));
      break;
    case BankRoutine::kTrident:
      hw.ModifyIndexed(kGraphicsIndex, 0x06, 0x04, 0x04);
      hw.ReadIndexed(kSequencerIndex, 0x0B);  // reading 0Bh selects the new register mode
      // Bit 1 is written inverted: bank 0 goes out as 2 and bank 3 as 1.
      hw.WriteIndexed(kSequencerIndex, 0x0E, static_cast<uint8_t>(b ^ 0x02));
      break;
    case BankRoutine::kVideo7: {
      // The four bank bits are spread out: bit 0 to register F9h, bit 1 to misc bit 5, and bits
      // 2-3 twice into the low half of F6h. Bank 13 sets F9h to 1, clears misc bit 5 and makes
      // that half 0Fh.
      const uint8_t v = b & 0x0F;
      hw.WriteIndexed(kSequencerIndex, 0x06, 0xEA);
      hw.WriteIndexed(kSequencerIndex, 0xF9, v & 1);
      const uint8_t f6 = hw.ReadIndexed(kSequencerIndex, 0xF6);
      hw.WriteIndexed(kSequencerIndex, 0xF6,
                      static_cast<uint8_t>((f6 & 0xF0) | (v & 0x0C) | ((v & 0x0C) >> 2)));
      SetMiscBit5(hw, (v & 2) != 0);
      break;
    }
    case BankRoutine::kParadise:
      // Unlocks the extended graphics registers, so it must precede the bank write.
      hw.WriteIndexed(kGraphicsIndex, 0x0F, 0x05);
      hw.WriteIndexed(kGraphicsIndex, 0x09, b);
      break;
    case BankRoutine::kCirrus:
      hw.WriteIndexed(kSequencerIndex, 0x06, 0x12);
      hw.WriteIndexed(kGraphicsIndex, 0x09, b);
      break;
    case BankRoutine::kChips:
      // 1Eh puts the card into setup mode, where port 103h can enable the extended registers; 0Eh
      // leaves it again before the bank is written.
      hw.machine().ports().Out8(0x46E8, 0x1E);
      hw.Out(0x103, 0x80);
      hw.machine().ports().Out8(0x46E8, 0x0E);
      hw.WriteIndexed(0x3D6, 0x10, b);
      break;
    case BankRoutine::kAti: {
      const uint8_t old = hw.ReadIndexed(svga.ati_port, 0xB2);
      // Replaces bits 1 to 4 and keeps the rest: bank 3 sets them to 06h.
      hw.WriteIndexed(svga.ati_port, 0xB2, static_cast<uint8_t>((old & 0xE1) | (b << 1)));
      break;
    }
    case BankRoutine::kEverex:
      hw.ModifyIndexed(kSequencerIndex, 0x08, 0x80, (b & 1) ? 0x80 : 0);
      // Bank bit 1 is inverted here: banks 0 and 1 set misc bit 5, banks 2 and 3 clear it.
      SetMiscBit5(hw, (b & 2) == 0);
      break;
    case BankRoutine::kAheadA: {
      // bank bit 0 in misc bit 5, bits 1-3 in graphics register 0Dh bits 0-2 (through the
      // graphics index and data ports: there is no register file at 3CFh/3D0h)
      hw.WriteIndexed(kGraphicsIndex, 0x0F, 0x20);
      SetMiscBit5(hw, (b & 1) != 0);
      const uint8_t old = hw.ReadIndexed(kGraphicsIndex, 0x0D);
      // Bank 5 puts 2 here, after its low bit has set misc bit 5.
      hw.WriteIndexed(kGraphicsIndex, 0x0D, static_cast<uint8_t>((old & 0xF8) | (b >> 1)));
      break;
    }
    case BankRoutine::kAheadB:
      hw.WriteIndexed(kGraphicsIndex, 0x0F, 0x20);
      // The same bank in both halves: bank 5 gives 55h.
      hw.WriteIndexed(kGraphicsIndex, 0x0D, static_cast<uint8_t>(b | (b << 4)));
      break;
    case BankRoutine::kOak:
      hw.WriteIndexed(0x3DE, 0x11, static_cast<uint8_t>((b & 0x0F) | ((b & 0x0F) << 4)));
      break;
    case BankRoutine::kGenoa:
      hw.WriteIndexed(kSequencerIndex, 0x06, static_cast<uint8_t>(0x40 | (b << 3) | b));
      break;
    case BankRoutine::kNcr:
      hw.WriteIndexed(kSequencerIndex, 0x18, b);
      hw.WriteIndexed(kSequencerIndex, 0x19, 0);
      break;
    case BankRoutine::kCompaq:
      hw.WriteIndexed(kGraphicsIndex, 0x0F, 0x05);
      hw.WriteIndexed(kGraphicsIndex, 0x45, b);
      break;
    case BankRoutine::kNone:
    case BankRoutine::kVbe:
      break;
  }
  hw.EnableInterrupts();
}

}  // namespace kesto
