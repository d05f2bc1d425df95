// The set routines: the BIOS calls, VBE calls, chipset BIOS numbers and register sequences that
// put the hardware into each mode of the table, with the mode's default palette.
#include <array>
#include <span>

#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/display_detection.h"
#include "video/palette.h"
#include "video/surface.h"
#include "video/video_hardware.h"
#include "video/video_modes.h"

namespace kesto {
namespace {

// Turns a mode's name into the hardware calls that show it, then sets the colours the mode starts
// with. RunSetRoutine branches on the name: two-character names go to VBE or to the high-colour
// DAC calls, text and standard graphics modes to a fixed number or a register sequence, and the
// remaining letters to SetSuperVga. That one prefers VBE, then the first table call whose chipset
// was detected. Palette calls follow the mode set, since the BIOS loads its own colours during it.
// Super-VGA and high-colour sets also mark the drawing surface's bank as unknown.
constexpr uint16_t kBdaMode = 0x49;
constexpr uint16_t kBdaCrtcPort = 0x63;
constexpr uint16_t kBdaModeRegister = 0x65;
constexpr uint16_t kBdaEgaInfo = 0x87;

constexpr ModeName N(char a, char b = 0) {
  return MakeModeName(a, b);
}

// The chipsets of the set table; Ahead and "Cirrus or Paradise" test two flags.
enum class Chip : uint8_t {
  kGenoa,
  kNcr,
  kOak,
  kAhead,
  kEverex,
  kAti,
  kTrident,
  kTrident8900,
  kChips,
  kCirrusOld,
  kVideo7,
  kCirrusOrParadise,
  kCirrus,
  kEt4000,
  kTseng,
  kCompaq,
};

struct Call {
  Chip chip;
  uint8_t value;  // AX (AH = 0), or BL for Everex and Video7
};

// The calls of each super-VGA mode in the order the chipset flags are tested.
std::span<const Call> CallsFor(char mode) {
  using C = Chip;
  switch (mode) {
    case 'P':
    case 'Q': {
      // Static storage keeps the array alive after the return; the span, and the pointer FindCall
      // takes from it, refer straight into it.
      static constexpr Call k[] = {{C::kGenoa, 0x79},
                                   {C::kNcr, 0x58},
                                   {C::kOak, 0x52},
                                   {C::kAhead, 0x6A},
                                   {C::kEverex, 0x02},
                                   {C::kAti, 0x54},
                                   {C::kTrident, 0x5B},
                                   {C::kChips, 0x70},
                                   {C::kCirrusOld, 0x64},
                                   {C::kVideo7, 0x62},
                                   {C::kCirrusOrParadise, 0x58},
                                   {C::kTseng, 0x29}};
      return k;
    }
    case 'R': {
      // Order decides when two flags are set: kEt4000 stands before kTseng, so a card with both
      // gets 0x2F and not 0x2D.
      static constexpr Call k[] = {
          {C::kGenoa, 0x7E},  {C::kNcr, 0x5E},   {C::kAhead, 0x60},
          {C::kEverex, 0x14}, {C::kAti, 0x61},   {C::kTrident, 0x5C},
          {C::kVideo7, 0x66}, {C::kChips, 0x78}, {C::kCirrusOrParadise, 0x5E},
          {C::kEt4000, 0x2F}, {C::kTseng, 0x2D}};
      return k;
    }
    case 'S': {
      static constexpr Call k[] = {{C::kCompaq, 0x2E},
                                   {C::kGenoa, 0x5C},
                                   {C::kNcr, 0x5F},
                                   {C::kOak, 0x53},
                                   {C::kAhead, 0x61},
                                   {C::kEverex, 0x30},
                                   {C::kAti, 0x62},
                                   {C::kTrident, 0x5D},
                                   {C::kVideo7, 0x67},
                                   {C::kChips, 0x79},
                                   {C::kCirrusOrParadise, 0x5F},
                                   {C::kTseng, 0x2E}};
      return k;
    }
    case 'T': {
      // This mode asks for kTrident8900 and kCirrus where S accepts kTrident and
      // kCirrusOrParadise, so a card with just the broader flag finds no call here.
      static constexpr Call k[] = {{C::kGenoa, 0x5E},       {C::kNcr, 0x5C},    {C::kOak, 0x54},
                                   {C::kAhead, 0x62},       {C::kEverex, 0x31}, {C::kAti, 0x63},
                                   {C::kTrident8900, 0x5E}, {C::kVideo7, 0x69}, {C::kChips, 0x7B},
                                   {C::kCirrus, 0x5C},      {C::kTseng, 0x30}};
      return k;
    }
    case 'U':
    case 'V': {
      // U and V differ in four numbers, those of kGenoa, kNcr, kVideo7 and kCirrusOrParadise. On
      // the other chipsets they share one BIOS mode and differ by the palette SetSuperVga loads.
      const bool u = mode == 'U';
      static constexpr Call ku[] = {
          {C::kGenoa, 0x7F},   {C::kNcr, 0x5A},    {C::kOak, 0x56},
          {C::kAhead, 0x74},   {C::kEverex, 0x20}, {C::kAti, 0x65},
          {C::kTrident, 0x5F}, {C::kVideo7, 0x63}, {C::kCirrusOrParadise, 0x5B},
          {C::kChips, 0x72},   {C::kTseng, 0x37}};
      static constexpr Call kv[] = {
          {C::kGenoa, 0x5F},   {C::kNcr, 0x5D},    {C::kOak, 0x56},
          {C::kAhead, 0x74},   {C::kEverex, 0x20}, {C::kAti, 0x65},
          {C::kTrident, 0x5F}, {C::kVideo7, 0x65}, {C::kCirrusOrParadise, 0x5D},
          {C::kChips, 0x72},   {C::kTseng, 0x37}};
      if (u) return ku;
      return kv;
    }
    case 'X': {
      static constexpr Call k[] = {{C::kOak, 0x59},
                                   {C::kVideo7, 0x6A},
                                   {C::kEt4000, 0x38},
                                   {C::kAti, 0x64},
                                   {C::kTrident8900, 0x62}};
      return k;
    }
    case 'Y': {
      static constexpr Call k[] = {{C::kOak, 0x58}};
      return k;
    }
    default:
      return {};
  }
}

bool ChipPresent(const SvgaRecord& s, Chip chip) {
  switch (chip) {
    case Chip::kGenoa:
      return s.genoa;
    case Chip::kNcr:
      return s.ncr;
    case Chip::kOak:
      return s.oak;
    case Chip::kAhead:
      return s.ahead_a || s.ahead_b;
    case Chip::kEverex:
      return s.everex;
    case Chip::kAti:
      return s.ati;
    case Chip::kTrident:
      return s.trident;
    case Chip::kTrident8900:
      return s.trident_8900;
    case Chip::kChips:
      return s.chips;
    case Chip::kCirrusOld:
      return s.cirrus_old;
    case Chip::kVideo7:
      return s.video7;
    case Chip::kCirrusOrParadise:
      return s.cirrus || s.paradise;
    case Chip::kCirrus:
      return s.cirrus;
    case Chip::kEt4000:
      return s.et4000;
    case Chip::kTseng:
      return s.tseng;
    case Chip::kCompaq:
      return s.compaq;
  }
  // Reached only for a value outside the enumeration, as the switch has a case for each
  // enumerator.
  return false;
}

const Call* FindCall(const SvgaRecord& s, char mode) {
  for (const Call& call : CallsFor(mode)) {
    if (ChipPresent(s, call.chip)) return &call;
  }
  return nullptr;
}

}  // namespace

// P and Q count as having a call on any chipset because SetSuperVga falls back to BIOS mode 0x6A
// for them. Two-character names are turned away first: the lookup sees just the first character,
// so S3 would otherwise match the calls of S.
bool VideoModes::HasChipsetCall(ModeName name) const {
  const char first = FirstChar(name);
  if (SecondChar(name) != 0) return false;
  return first == 'P' || first == 'Q' || FindCall(detection_.svga(), first) != nullptr;
}

// Turns text blinking off, so that attribute bit 7 selects a bright background instead.
void VideoModes::BrightBackgrounds() {
  const AdapterRecord& a = detection_.adapter();
  if (a.ega_color || a.pcjr) {
    hw_.Int10(0x1003, 0);
    return;
  }
  // The CGA mode register cannot be read back, so the new value starts from the BIOS copy.
  // Clearing bit 5 turns 0x29 into 0x09, and the copy is updated to stay in step with the port.
  const uint8_t mode = hw_.Bda8(kBdaModeRegister) & ~0x20;
  hw_.Out(0x3D8, mode);
  hw_.SetBda8(kBdaModeRegister, mode);
}

bool VideoModes::RunSetRoutine(const ModeRecord& mode) {
  DisplayDetection& d = detection_;
  const AdapterRecord& a = d.adapter();
  const ModeName name = mode.name;
  if (SecondChar(name) != 0) {
    if (d.svga().vbe) return SetVbe(*VbeModeNumber(name));
    return SetHiColour(name);
  }
  switch (FirstChar(name)) {
    case '0':
    case '1':
      d.UseColourEquipment();
      // Clears the bit that SetText8x8 sets, so the BIOS scales cursor shapes to the character
      // height again after a small-font mode.
      hw_.SetBda8(kBdaEgaInfo, hw_.Bda8(kBdaEgaInfo) & ~0x01);
      hw_.SetBiosMode(name == N('0') ? 0x01 : 0x03);
      BrightBackgrounds();
      return true;
    case '2':
      d.UseMonoEquipment();
      hw_.SetBiosMode(0x07);
      return true;
    case '3':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x03);
      // The 8x8 font turns the 25 rows of mode 3 into 43 on a 350-line screen (350 / 8) or 50 on a
      // 400-line one.
      if (a.ega_enhanced) SetText8x8();
      BrightBackgrounds();
      return true;
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
      d.UseColourEquipment();
      // The five names map to consecutive VBE text modes: '4' gives 0x108 and '8' gives 0x10C.
      hw_.Int10(0x4F02, static_cast<uint16_t>(0x108 + (FirstChar(name) - '4')));
      BrightBackgrounds();
      return true;
    case 'A':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x04);
      palette_.registers()[16] = 0;
      palette_.SetCgaPalette(2);
      palette_.SetBackground(0);
      return true;
    case 'B':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x09);
      palette_.SetIdentityPalette();
      return true;
    case 'C':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x06);
      palette_.SetBackground(7);
      return true;
    case 'D':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x0E);
      palette_.SetIdentityPalette();
      return true;
    case 'E':
      if (a.ega_mono) {
        d.UseMonoEquipment();
        hw_.SetBiosMode(0x0F);
      } else {
        d.UseColourEquipment();
        hw_.SetBiosMode(0x10);
        palette_.SetEgaDefaultPalette();
        // Must follow the default palette, which would overwrite it. Pixel value 1 then shows as
        // light grey, so the 16-colour mode can serve as a two-colour one.
        palette_.SetPaletteRegister(1, 7);
      }
      return true;
    case 'F':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x10);
      palette_.SetCgaPalette(5);
      palette_.SetBackground(0);
      return true;
    case 'G':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x10);
      palette_.SetEgaDefaultPalette();
      return true;
    case 'H':
    case 'N':
      d.UseMonoEquipment();
      SetHerculesGraphics();
      if (a.incolor) palette_.SetEgaDefaultPalette();
      return true;
    case 'I':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x10);
      palette_.SetIdentityPalette();
      palette_.LoadDefaultDac();
      return true;
    case 'J':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x0D);
      palette_.SetIdentityPalette();
      return true;
    case 'K':
      d.UseColourEquipment();
      hw_.SetBiosMode(a.toshiba ? 0x74 : 0x40);
      return true;
    case 'L':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x13);
      return true;
    case 'M':
      d.UseColourEquipment();
      hw_.SetBiosMode(0x12);
      palette_.SetIdentityPalette();
      palette_.LoadDefaultDac();
      return true;
    case 'O':
      hw_.SetBiosMode(0x11);
      return true;
    case 'W':
      d.UseColourEquipment();
      // Mode 0x13 supplies the 256-colour setup and palette; SetUnchained then changes just the
      // memory layout and timing.
      hw_.SetBiosMode(0x13);
      SetUnchained();
      return true;
    case 'Z':
      return SetVbe(0x107);
    default:
      return SetSuperVga(name);
  }
}

bool VideoModes::SetSuperVga(ModeName name) {
  DisplayDetection& d = detection_;
  const SvgaRecord& s = d.svga();
  const char first = FirstChar(name);
  if (first != 'Y') d.UseColourEquipment();
  if (s.vbe) {
    // P and U have their VBE numbers fixed here: both are 16-colour modes, made two-colour by the
    // palette register written below.
    const uint16_t number = first == 'P' ? 0x102 : first == 'U' ? 0x104 : *VbeModeNumber(name);
    if (!SetVbe(number)) return false;
  } else if (const Call* call = FindCall(s, first)) {
    if (call->chip == Chip::kEverex) {
      hw_.Int10(0x0070, call->value);
    } else if (call->chip == Chip::kVideo7) {
      hw_.Int10(0x6F05, call->value);
    } else {
      hw_.SetBiosMode(call->value);
      // Only mode S has a kCompaq entry. Its lines lie 1024 bytes apart in video memory, which the
      // surface has to be told.
      if (call->chip == Chip::kCompaq) surface_.pitch_override = 1024;
    }
    // The mode set may have moved the memory window, so the remembered bank no longer counts.
    surface_.state.current_bank = kUnknownBank;
  } else if (first == 'P' || first == 'Q') {
    hw_.SetBiosMode(0x6A);
    surface_.state.current_bank = kUnknownBank;
  } else {
    return false;
  }
  switch (first) {
    case 'P':
      palette_.SetPaletteRegister(1, 7);
      break;
    case 'Q':
      palette_.SetIdentityPalette();
      // Q loads the DAC only under this flag, while V and Y load it unconditionally. R, S, T and X
      // keep the colours the BIOS gave them.
      if (d.adapter().ps2_bios) palette_.LoadDefaultDac();
      break;
    case 'U':
      palette_.SetPaletteRegister(1, 7);
      break;
    case 'V':
    case 'Y':
      palette_.SetIdentityPalette();
      palette_.LoadDefaultDac();
      break;
    default:
      break;
  }
  return true;
}

// Sets the mode, then asks VBE to describe it. The description goes to a near-heap buffer because
// the call takes its address as ES:DI, here the data segment and the buffer's offset.
bool VideoModes::SetVbe(uint16_t number) {
  SvgaRecord& s = detection_.svga();
  hw_.Int10(0x4F02, number);
  const uint16_t buffer = heap_.ByteBuffer(512);
  DataSegment& data = heap_.data();
  pc::Regs r;
  r.set_ax(0x4F01);
  r.set_cx(number);
  r.es = data.segment();
  r.set_di(buffer);
  hw_.Int10(r);
  // 0x4F in AL means the function exists and 0 in AH that it succeeded. On any other answer the
  // granularity, pitch and window function keep their earlier values.
  if (r.ax() == 0x004F) {
    const uint16_t granularity = data.Read16(static_cast<uint16_t>(buffer + 4));
    // A description that leaves the granularity at zero does not replace the value already held.
    if (granularity != 0) s.granularity_kb = granularity;
    surface_.pitch_override = data.Read16(static_cast<uint16_t>(buffer + 0x10));
    s.window_function =
        hw_.machine().memory().ReadFarPtr(data.Linear(static_cast<uint16_t>(buffer + 0x0C)));
  }
  heap_.NearFree(buffer);
  surface_.state.current_bank = kUnknownBank;
  return true;
}

// Tries the DAC's own BIOS calls when there is no VBE. T2, for example, sends 0x10F0 with 0x30,
// then 0x10F2 with 2. An unknown name returns false before the hardware is touched.
bool VideoModes::SetHiColour(ModeName name) {
  const char first = FirstChar(name), second = SecondChar(name);
  if (name == N('S', '3')) {
    hw_.Int10(0x10F0, 0x2EFF);
  } else if ((first == 'S' || first == 'T') && (second == '1' || second == '2')) {
    hw_.Int10(0x10F0, first == 'S' ? 0x2E : 0x30);
    hw_.Int10(0x10F2, second == '1' ? 1 : 2);
  } else {
    return false;
  }
  surface_.state.current_bank = kUnknownBank;
  return true;
}

void VideoModes::SetText8x8() {
  hw_.Int10(0x1112, 0);
  hw_.SetBda8(kBdaEgaInfo, hw_.Bda8(kBdaEgaInfo) | 0x01);
  hw_.Int10(0x0100, 0, 0x0607);
  // Moves the underline to the last line of the shorter cell; the CRTC port comes from the BIOS
  // data because it differs between colour and mono.
  hw_.WriteIndexed(hw_.Bda16(kBdaCrtcPort), 0x14, 0x07);
  // Selects the print-screen routine that copes with more than 25 rows.
  hw_.Int10(0x1200, 0x20);
}

// Programs the card directly, as the BIOS has no call for this mode. The table gives 45 columns of
// 16 pixels (0x2D) and 87 rows of 4 lines (0x57), so 720 by 348.
void VideoModes::SetHerculesGraphics() {
  static constexpr uint8_t kCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                        0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  hw_.Out(0x3BF, 0x01);
  // Graphics with the picture off: the screen stays dark while the timing changes and memory is
  // cleared, until 0x0A adds the video-enable bit.
  hw_.Out(0x3B8, 0x02);
  for (uint8_t i = 0; i < 12; ++i) hw_.WriteIndexed(kMonoCrtc, i, kCrtc[i]);
  hw_.WriteIndexed(kMonoCrtc, 0x18, 0x0F);
  hw_.machine().memory().Fill(0xB0000, 0x8000, 0);
  hw_.Out(0x3B8, 0x0A);
  // No BIOS call set the mode, so its record of the current mode is written by hand.
  hw_.SetBda8(kBdaMode, 6);
}

// Reworks mode 0x13 into 360 by 480 with four planes: 90 character clocks of 4 pixels, and lines
// no longer doubled.
void VideoModes::SetUnchained() {
  static constexpr uint8_t kCrtc[][2] = {
      {0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
      {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x40}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
      {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};
  hw_.WriteIndexed(kSequencerIndex, 0x04, 0x06);
  // Opens all four planes, so one fill of 43200 bytes clears 172800 pixels, exactly 360 * 480.
  hw_.WriteIndexed(kSequencerIndex, 0x02, 0x0F);
  hw_.machine().memory().Fill(0xA0000, 43200, 0);
  // Holds the sequencer in reset while the clock select changes; 0x03 releases it.
  hw_.WriteIndexed(kSequencerIndex, 0x00, 0x01);
  hw_.Out(kMiscWrite, 0xE7);
  hw_.WriteIndexed(kSequencerIndex, 0x00, 0x03);
  // Bit 7 of register 0x11 write-protects registers 0 to 7, so it is cleared first. The table
  // reaches 0x11 after those and its 0xAC sets the bit again.
  hw_.ModifyIndexed(kColourCrtc, 0x11, 0x80, 0);
  for (const auto& [index, value] : kCrtc) hw_.WriteIndexed(kColourCrtc, index, value);
}

}  // namespace kesto
