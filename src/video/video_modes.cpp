// Which modes the hardware can show, adopting a mode's description, the row table of the
// screen, widening the pitch of banked 256-colour modes, and naming the mode on the screen.
#include "video/video_modes.h"

#include <array>
#include <cstdio>

#include "memory/data_segment.h"
#include "memory/near_heap.h"
#include "pc/debug_log.h"
#include "pc/machine.h"
#include "video/bank_switch.h"
#include "video/display_detection.h"
#include "video/palette.h"
#include "video/surface.h"
#include "video/video_hardware.h"

namespace kesto {
namespace {

// Decides whether a mode can be shown, sets or adopts it, and recognises the one on screen.
// Setting looks up the mode's record, runs its set routine, adopts the description into the
// surface and may then widen the rows. Adopting works without programming a mode, so it also
// serves a mode that is already on. Both reach SetScreenSize, which builds the row table and the
// limits the drawing code relies on. SetMode does not call CheckMode, so a caller has to check
// first.
constexpr uint16_t kBdaMode = 0x49;
constexpr uint16_t kBdaColumns = 0x4A;
constexpr uint16_t kBdaRows = 0x84;
constexpr uint16_t kBdaCharHeight = 0x85;
constexpr uint16_t kBdaPcjrPage = 0x8A;
// Shared by both waits in WaitRetrace, so a status bit that never changes cannot hang the program.
constexpr int kRetracePollLimit = 2'000'000;

constexpr ModeName N(char a, char b = 0) {
  return MakeModeName(a, b);
}

// The memory a direct-colour mode needs and the message given when the card falls short.
struct Threshold {
  ModeName name;
  uint32_t kb;
  const char* message;
};

// The sizes are width x height x bytes per pixel in KB, rounded down: 640 x 480 x 2 / 1024 = 600,
// and 800 x 600 x 2 / 1024 = 937. The 15-bit modes take two bytes per pixel as well, so they match
// the 16-bit ones.
constexpr std::array<Threshold, 12> kDirectColour = {{
    {N('S', '1'), 600, "VGA with 640x480 HiColor 15 mode required"},
    {N('T', '1'), 937, "VGA with 800x600 HiColor 15 mode required"},
    {N('X', '1'), 1536, "VGA with 1024x768 HiColor 15 mode required"},
    {N('Z', '1'), 2560, "VGA with 1280x1024 HiColor 15 mode required"},
    {N('S', '2'), 600, "VGA with 640x480 HiColor 16 mode required"},
    {N('T', '2'), 937, "VGA with 800x600 HiColor 16 mode required"},
    {N('X', '2'), 1536, "VGA with 1024x768 HiColor 16 mode required"},
    {N('Z', '2'), 2560, "VGA with 1280x1024 HiColor 16 mode required"},
    {N('S', '3'), 900, "VGA with 640x480 HiColor 24 mode required"},
    {N('T', '3'), 1406, "VGA with 800x600 HiColor 24 mode required"},
    {N('X', '3'), 2304, "VGA with 1024x768 HiColor 24 mode required"},
    {N('Z', '3'), 3840, "VGA with 1280x1024 HiColor 24 mode required"},
}};

}  // namespace

VideoModes::VideoModes(VideoHardware& hw, DisplayDetection& detection, DrawingSurface& surface,
                       Palette& palette, NearHeap& heap)
    : hw_(hw), detection_(detection), surface_(surface), palette_(palette), heap_(heap) {}

// --- CheckMode ----------------------------------------------------------------------------------

std::optional<std::string> VideoModes::CheckMode(ModeName name) {
  // Returns nothing when the mode can be shown, otherwise the message to report. No mode is set
  // here.
  detection_.DetectAdapters();
  const AdapterRecord& a = detection_.adapter();
  const SvgaRecord& s = detection_.svga();
  // 1: with a VESA BIOS its own answer decides the modes it numbers
  if (s.vbe) {
    if (const std::optional<uint16_t> number = VbeModeNumber(name)) {
      // The BIOS writes the mode's description through ES:DI, so the buffer must lie in the
      // program's data segment where it has a real address.
      const uint16_t buffer = heap_.ByteBuffer(512);
      pc::Regs r;
      r.set_ax(0x4F01);
      r.set_cx(*number);
      r.es = heap_.data().segment();
      r.set_di(buffer);
      hw_.Int10(r);
      // AH = 0 means the call worked, and bit 0 of the first word says that the hardware supports
      // the mode. Both are needed. The buffer is read before it is freed, and it is freed ahead of
      // both returns.
      const bool supported = r.ah() == 0 && (heap_.data().Read16(buffer) & 1) != 0;
      heap_.NearFree(buffer);
      if (supported) return std::nullopt;
      char message[48];
      std::snprintf(message, sizeof message, "VESA VBE Mode 0x%04X not available", *number);
      return std::string(message);
    }
  }
  // 2
  const bool svga = s.svga();
  const uint32_t kb = s.memory_kb;
  auto need = [](bool ok, const char* message) -> std::optional<std::string> {
    if (ok) return std::nullopt;
    return std::string(message);
  };
  // A super-VGA mode the chipset table has no way to set is refused like any other mode the
  // card lacks, so that no mode counts as set while nothing was set.
  auto settable = [&](ModeName mode) { return s.vbe || HasChipsetCall(mode); };
  const char first = FirstChar(name), second = SecondChar(name);
  if (second != 0) {
    // The low-resolution direct-colour modes have no other way than VESA, so once the VESA answer
    // above has not settled them they are refused.
    if (first == 'L' && (second == '1' || second == '2' || second == '3')) {
      static const char* kLow[] = {"VGA with 320x200 HiColor 15 mode required",
                                   "VGA with 320x200 HiColor 16 mode required",
                                   "VGA with 320x200 HiColor 24 mode required"};
      return std::string(kLow[second - '1']);
    }
    for (const Threshold& t : kDirectColour) {
      if (t.name != name) continue;
      // The DAC value is a level: 1 is enough for the 15- and 24-bit modes, while 16-bit needs 2
      // or more.
      const bool dac = second == '2' ? s.hicolor_dac >= 2 : s.hicolor_dac != 0;
      const bool chip = FirstChar(name) == 'S' || FirstChar(name) == 'T';
      // Without a VESA answer just S1, T1, S2, T2 and S3 can pass. The other entries fail whatever
      // the memory and serve to supply their message.
      return need(a.analog && dac && kb >= t.kb && (second == '3' ? name == N('S', '3') : chip),
                  t.message);
    }
    return std::string("Invalid Video mode");
  }
  switch (first) {
    case '0':
    case '1':
    case 'A':
    case 'C':
      return need(a.has_color, "(CGA) Color Graphics adapter required");
    case '2':
      return need(a.has_mono, "Monochrome adapter required");
    case '3':
    case 'F':
      return need(a.ega_enhanced, "EGA with Enhanced Color Display required");
    case '4':
    // Reaching these cases means there is no VESA BIOS or it has no number for the mode, so they
    // are refused outright.
    case '5':
    case '6':
    case '7':
    case '8':
      return std::string("VESA SVGA VBE required");
    case 'B':
      return need(a.pcjr || a.tandy, "IBM PCjr or Tandy 1000 required");
    case 'D':
    case 'J':
      return need(a.ega_color, "EGA with Color Display required");
    case 'E':
      return need(a.ega_color || a.ega_mono,
                  "EGA with Monochrome or Enhanced Color Display required");
    case 'G':
      // Two separate tests, so that the message tells a wrong display from too little memory.
      if (!a.ega_enhanced) return std::string("EGA with Enhanced Color Display required");
      return need(!a.ega_64k, "EGA with 128k or more video memory required");
    case 'H':
      return need(a.hercules, "Hercules or Hercules compatible required");
    case 'I':
      return need(a.ega_enhanced && a.analog, "PS/2 or VGA with Analog Display required");
    case 'K':
      // Accepted by elimination: any sign of another adapter rules the mode out, except that
      // colour EGA is let through on a Toshiba.
      return need(!(a.has_mono || a.hercules || a.ega_mono || (a.ega_color && !a.toshiba) ||
                    a.ps2_bios || a.tandy),
                  "AT&T 6300 or Toshiba with plasma display required");
    case 'L':
      return need(a.analog, "PS/2 or VGA with Analog Display required");
    case 'M':
      return need(a.analog && a.ega_enhanced, "VGA required");
    case 'N':
      return need(a.incolor, "Hercules InColor Card required");
    case 'O':
      return need((a.ega_enhanced || a.ps2_bios) && a.analog, "PS/2 or VGA required");
    case 'P':
    case 'Q':
      return need(a.ega_enhanced && (svga || s.paradise || s.cirrus_old),
                  "VGA with 800x600 mode required");
    case 'R':
      return need(a.analog && (svga || s.paradise) && settable(name),
                  "VGA with 640x400x256 mode required");
    case 'S':
      // The memory floors in these cases are the screen's size in KB, rounded down: 640 x 480 /
      // 1024 = 300 here and 468 for T. The 16-colour modes hold two pixels per byte, so V needs
      // 1024 x 768 / 2 / 1024 = 384.
      return need(a.analog && (svga || s.paradise || s.compaq) && kb >= 300 && settable(name),
                  "VGA with 640x480x256 mode required");
    case 'T':
      // Of the Trident chips, just the 8900 is accepted for this mode.
      return need(
          a.analog && svga && !(s.trident && !s.trident_8900) && kb >= 468 && settable(name),
          "VGA with 800x600x256 mode required");
    case 'U':
      return need((svga || s.paradise) && settable(name), "VGA with 1024x768x2 mode required");
    case 'V':
      return need(a.analog && (svga || s.paradise) && kb >= 384 && settable(name),
                  "VGA with 1024x768x16 mode required");
    case 'W':
      return need(a.analog && a.ega_enhanced, "VGA with analog color monitor required");
    case 'X':
      return need(a.analog && (s.et4000 || s.vbe || s.trident_8900 || s.video7 || s.oak || s.ati) &&
                      kb >= 768 && settable(name),
                  "VGA with 1024x768x256 mode required");
    case 'Y':
      return need(a.analog && (s.vbe || s.oak) && kb >= 640, "VGA with 1280x1024x16 mode required");
    case 'Z':
      return need(a.analog && s.vbe && kb >= 1280, "VGA with 1280x1024x256 mode required");
    default:
      return std::string("Invalid Video mode");
  }
}

// More than a lookup: it also switches the surface to the mode's plane family, so it should be
// called for a mode about to be used. An unknown name returns null and leaves the family alone.
const ModeRecord* VideoModes::LookupMode(ModeName name) {
  detection_.DetectAdapters();
  const ModeRecord* mode = FindMode(name);
  if (mode == nullptr) return nullptr;
  // The MCGA's 640x480 two-colour memory is plain packed bytes: it has no planes and no
  // latches, so its pixels are written as bytes, not through the graphics controller.
  const AdapterRecord& a = detection_.adapter();
  // An analog display with a PS/2 BIOS but no enhanced EGA marks the MCGA.
  const bool mcga = a.analog && a.ps2_bios && !a.ega_enhanced;
  surface_.SelectFamily(name == N('O') && mcga ? PlaneFamily::kPacked : mode->family);
  return mode;
}

// --- SetMode and AdoptMode ----------------------------------------------------------------------

void VideoModes::SetMode(ModeName name) {
  // 1
  const ModeRecord* mode = LookupMode(name);
  // An unknown name stops here, before any bank, pitch or mode field is changed.
  if (mode == nullptr) return;
  // 2
  surface_.state.current_bank = 0;
  // SetScreenSize prefers an override to the width, so one left from the last mode would give the
  // new mode the wrong pitch.
  surface_.pitch_override = 0;
  // 3
  WaitRetrace();
  // the palette steps of the set routine work for the mode being set
  surface_.current_mode = name;
  surface_.bits_per_pixel = mode->bits;
  surface_.state.extra_planes = mode->extra_planes;
  // Must follow the two assignments above, since the derived pixel fields depend on the depth and
  // planes of the new mode.
  surface_.DeriveFields();
  // 4
  RunSetRoutine(*mode);
  // 5
  surface_.SelectPlane(0);
  // 6
  AdoptMode(name);
  // 7
  WidenPitch();
}

// Fills in the surface's description for a mode without setting it: size from the table or the
// BIOS data area, display segment, colours, rows and limits. Colours and xor drawing return to
// their defaults.
void VideoModes::AdoptMode(ModeName name) {
  // 1
  const ModeRecord* mode = LookupMode(name);
  if (mode == nullptr) return;
  surface_.current_mode = name;
  // 2
  uint16_t width = mode->width;
  // The BIOS column count wins over the table in text modes, unless it is 0.
  if (IsTextMode(name) && hw_.Bda16(kBdaColumns) != 0) width = hw_.Bda16(kBdaColumns);
  // 3
  uint16_t height = mode->height;
  // A table height of 0 means the BIOS knows the rows. It stores them less one: 29 means 30 text
  // rows, or 30 x 16 = 480 lines in a graphics mode with 16-line characters. If the byte is 0, 25
  // is used.
  if (height == 0) {
    height = 25;
    if (hw_.Bda8(kBdaRows) != 0) {
      const uint16_t rows = static_cast<uint16_t>(hw_.Bda8(kBdaRows) + 1);
      height = IsTextMode(name) ? rows : static_cast<uint16_t>(rows * hw_.Bda8(kBdaCharHeight));
    }
  }
  // 4
  surface_.bits_per_pixel = mode->bits;
  surface_.state.extra_planes = mode->extra_planes;
  surface_.state.current_plane = 0;
  // 5
  pc::Regs r;
  // Asks for the address of the video buffer, which a multitasker may have moved. ES:DI goes in as
  // the normal address, so where nothing answers the call it comes back unchanged.
  r.set_ax(0xFE00);
  r.es = mode->segment;
  r.set_di(0);
  hw_.Int10(r);
  // Folds the offset into the segment in 16-byte units: B800:0020 becomes segment B802.
  uint16_t segment = static_cast<uint16_t>(r.es + r.di() / 16);
  if (name == N('B') && detection_.adapter().pcjr) {
    // Bits 3 to 5 number a 16 KB page and each step of 8 adds 0x400 to the segment, so 0x38 gives
    // 0x1C00.
    segment = static_cast<uint16_t>((hw_.Bda8(kBdaPcjrPage) & 0x38) * 0x80);
  }
  // Display, page and drawing start on the same segment, so drawing goes to the visible page until
  // something changes it.
  surface_.display_segment = segment;
  surface_.state.page_segment = segment;
  surface_.state.draw_segment = segment;
  // 6
  surface_.DeriveFields();
  // Has to be in place before SetScreenSize, which lays out the rows by it.
  surface_.interleave = mode->interleave;
  // 7
  surface_.colours.drawing = 1;
  surface_.colours.second = 0;
  surface_.colours.text = surface_.max_colour;
  surface_.colours.text_background = 0;
  surface_.xor_drawing = false;
  // These hooks run before the new size is applied, so the limits and the row table they would see
  // still belong to the previous mode.
  for (const auto& hook : on_adopt_) hook();
  // 8
  SetScreenSize(width, height);
}

// Rebuilds the rows, limits and clip window for a size in pixels. A size of 0 keeps the current
// one, which lets WidenPitch call it with 0, 0 to apply a new pitch alone.
void VideoModes::SetScreenSize(uint16_t width, uint16_t height) {
  if (width == 0) width = static_cast<uint16_t>(surface_.limits.max_x + 1);
  if (height == 0) height = static_cast<uint16_t>(surface_.limits.max_y + 1);
  // 2
  uint32_t bytes = surface_.pitch_override;
  if (bytes == 0) {
    // Shift 4 stands for two bytes, so 24-bit rows are worked out apart. The others round up to
    // whole bytes: 321 pixels of 2 bits are 642 bits, giving 81 bytes.
    bytes = surface_.bits_per_pixel == 24
                ? uint32_t{width} * 3
                : (uint32_t{width} * (1u << surface_.pixel_shift) + 7) / 8;
  }
  uint16_t interleave = surface_.interleave;
  // The unchained value is a marker and not a real interleave, so the row builder gets 0. Each
  // plane holds every fourth pixel, so 320 pixels take 80 bytes.
  if (interleave == kUnchained) {
    bytes /= 4;
    interleave = 0;
  }
  // 1, 3-5
  surface_.page_bytes = surface_.BuildScreenRows(height, static_cast<uint16_t>(bytes), interleave,
                                                 detection_.svga().granularity_kb);
  // 6
  surface_.limits = {0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1)};
  // A clip window set earlier is lost whenever the size is applied.
  surface_.clip = surface_.limits;
  for (const auto& hook : on_screen_size_) hook();
}

// Lengthens the rows of 256-colour modes on cards with 64 KB banks to 1024 bytes. Exactly 64 such
// rows fill a bank, so no row crosses a bank edge. It relies on the size and depth that AdoptMode
// has just stored.
void VideoModes::WidenPitch() {
  // 1-2
  pitch_widened = false;
  pitch_not_widened = false;
  const uint8_t o = hw_.ReadIndexed(kColourCrtc, 0x13);
  const uint32_t v = surface_.pitch_override != 0 ? surface_.pitch_override : o;
  // 3 (the widened pitch must also fit the 8-bit offset register, which rules out the
  // true-colour modes whose offset value wrapped)
  const ModeName name = surface_.current_mode;
  const char first = FirstChar(name);
  const bool candidate = name == N('R') || first == 'S' || first == 'T';
  // A power of two has a single bit set: 128 & 127 is 0, while 80 & 79 is 64. A pitch that is
  // already one needs no widening.
  const bool power_of_two = v != 0 && (v & (v - 1)) == 0;
  if (!candidate || detection_.svga().granularity_kb != 64 || v == 0 || power_of_two || o > 0x80 ||
      surface_.bits_per_pixel > 8)
    return;
  // 4
  const uint32_t height = static_cast<uint32_t>(surface_.limits.max_y + 1);
  const uint32_t width_bytes = static_cast<uint32_t>(surface_.limits.max_x + 1) *
                               std::max<uint32_t>(1, surface_.bits_per_pixel / 8);
  // At 8 bits this is 1024 bytes per row, so 480 rows need 480 KB where 640-byte rows took 300.
  const uint32_t need = height * surface_.bits_per_pixel * 128;
  // When memory falls short the mode stays usable with its old pitch, and the flag records that.
  if (need > detection_.svga().memory_kb * 1024) {
    pitch_not_widened = true;
    pc::DebugLog("video", "pitch not widened: %u KB needed", need / 1024);
    return;
  }
  // 5
  pitch_widened = true;
  pc::Memory& memory = hw_.machine().memory();
  const uint32_t base = uint32_t{surface_.display_segment} << 4;
  // Clears the memory the longer rows take in, which may hold old data. For 640x480 that runs from
  // 307200 to 491520, starting inside bank 4; each pass stops at the bank edge because another
  // bank must be selected there.
  for (uint32_t at = width_bytes * height; at < need;) {
    const uint16_t bank = static_cast<uint16_t>(at >> 16);
    SwitchBank(hw_, detection_.svga(), surface_.bank_routine, bank);
    const uint32_t end = std::min<uint32_t>(need, (uint32_t{bank} + 1) << 16);
    memory.Fill(base + (at & 0xFFFF), end - at, 0);
    at = end;
  }
  // The hardware bank and the remembered one go back to 0 together, so that later bank selection
  // starts from the truth.
  SwitchBank(hw_, detection_.svga(), surface_.bank_routine, 0);
  surface_.state.current_bank = 0;
  // The override must be stored before the call below, which reads it to build the rows.
  surface_.pitch_override = static_cast<uint16_t>(surface_.bits_per_pixel * 128);
  pc::DebugLog("video", "pitch widened to %u bytes", surface_.pitch_override);
  SetScreenSize(0, 0);
  // The register counts in units that differ by card, so it is raised to the next of 0x20, 0x40
  // and 0x80 instead of being set from the byte count. A value of 0x50 for 640 bytes becomes 0x80,
  // and 640 x 128 / 80 = 1024.
  hw_.WriteIndexed(kColourCrtc, 0x13, o <= 0x20 ? 0x20 : o <= 0x40 ? 0x40 : 0x80);
}

// Waits first for a retrace in progress to end and then for the next to begin, so the caller
// starts at the beginning of one. An adapter with no retrace bit is not waited for.
void VideoModes::WaitRetrace() {
  const AdapterRecord& a = detection_.adapter();
  if (a.retrace_mask == 0) return;
  int polls = 0;
  while ((hw_.In(a.status_port) & a.retrace_mask) && ++polls < kRetracePollLimit) {
  }
  while (!(hw_.In(a.status_port) & a.retrace_mask) && ++polls < kRetracePollLimit) {
  }
}

// --- IdentifyCurrentMode ------------------------------------------------------------------------

namespace {

struct NumberedMode {
  uint8_t number;
  char name;
};

// One chipset's BIOS mode numbers, with pointers to the detection flags that make the list apply.
// The flag matters because numbers overlap: 0x5C is T in the NCR list but R in the Trident list.
struct ChipsetModes {
  bool SvgaRecord::*flag;
  bool SvgaRecord::*also;  // a second flag that counts as this list's chipset, or null
  std::array<NumberedMode, 7> modes;
};

// In the order the lists are tried; unused slots have number 0.
const std::array<ChipsetModes, 13> kChipsetModes = {{
    {&SvgaRecord::compaq, nullptr, {{{0x2E, 'S'}}}},
    {&SvgaRecord::oak,
     nullptr,
     {{{0x52, 'Q'}, {0x53, 'S'}, {0x54, 'T'}, {0x56, 'V'}, {0x58, 'Y'}, {0x59, 'X'}}}},
    {&SvgaRecord::genoa,
     nullptr,
     {{{0x5C, 'S'}, {0x5E, 'T'}, {0x5F, 'V'}, {0x6A, 'Q'}, {0x6C, 'T'}, {0x79, 'Q'}, {0x7E, 'R'}}}},
    {&SvgaRecord::ncr,
     nullptr,
     {{{0x58, 'Q'}, {0x59, 'P'}, {0x5A, 'U'}, {0x5C, 'T'}, {0x5D, 'V'}, {0x5E, 'R'}, {0x5F, 'S'}}}},
    {&SvgaRecord::ahead_a,
     &SvgaRecord::ahead_b,
     {{{0x60, 'R'}, {0x61, 'S'}, {0x62, 'T'}, {0x6A, 'Q'}, {0x71, 'Q'}, {0x74, 'V'}}}},
    {&SvgaRecord::ati,
     nullptr,
     {{{0x54, 'Q'}, {0x61, 'R'}, {0x62, 'S'}, {0x63, 'T'}, {0x65, 'V'}}}},
    {&SvgaRecord::trident,
     nullptr,
     {{{0x5B, 'Q'}, {0x5C, 'R'}, {0x5D, 'S'}, {0x5E, 'T'}, {0x5F, 'V'}, {0x62, 'X'}}}},
    {&SvgaRecord::chips,
     nullptr,
     {{{0x70, 'Q'}, {0x72, 'V'}, {0x78, 'R'}, {0x79, 'S'}, {0x7B, 'T'}}}},
    {&SvgaRecord::tseng,
     nullptr,
     {{{0x29, 'Q'}, {0x2D, 'R'}, {0x2E, 'S'}, {0x30, 'T'}, {0x37, 'V'}, {0x38, 'X'}}}},
    {&SvgaRecord::paradise,
     nullptr,
     {{{0x58, 'Q'}, {0x59, 'P'}, {0x5D, 'V'}, {0x5E, 'R'}, {0x5F, 'S'}}}},
    {&SvgaRecord::cirrus,
     nullptr,
     {{{0x58, 'Q'}, {0x59, 'P'}, {0x5C, 'T'}, {0x5D, 'V'}, {0x5E, 'R'}, {0x5F, 'S'}}}},
    {&SvgaRecord::video7,
     nullptr,
     {{{0x62, 'Q'}, {0x63, 'U'}, {0x65, 'V'}, {0x66, 'R'}, {0x67, 'S'}, {0x69, 'T'}, {0x6A, 'X'}}}},
    {&SvgaRecord::cirrus_old, nullptr, {{{0x66, 'P'}, {0x67, 'Q'}}}},
}};

}  // namespace

ModeName VideoModes::IdentifyCurrentMode() {
  detection_.DetectAdapters();
  // The top bit of a BIOS mode number asks for the screen not to be cleared and is no part of the
  // mode.
  uint16_t m = hw_.Bda8(kBdaMode) & 0x7F;
  if (detection_.svga().vbe) {
    // With VESA the number comes from its own call. If it names no VESA mode it goes on to the
    // lists below, since that call can also report an ordinary BIOS number.
    m = hw_.Int10(0x4F03).bx();
    if (const std::optional<ModeName> name = ModeOfVbeNumber(m)) return *name;
  }
  const ModeName chipset = IdentifyChipsetMode(m);
  if (chipset != kNoMode) return chipset;
  // Larger numbers must stop here, because the cast would cut them down: 0x113 would turn into
  // 0x13 and be taken for L.
  return m > 0xFF ? kNoMode : IdentifyStandardMode(static_cast<uint8_t>(m));
}

ModeName VideoModes::IdentifyChipsetMode(uint16_t number) {
  const SvgaRecord& s = detection_.svga();
  for (const ChipsetModes& list : kChipsetModes) {
    // Several flags may be set at once, so a list without the number does not end the search; the
    // first match in list order wins.
    if (!(s.*list.flag) && !(list.also != nullptr && s.*list.also)) continue;
    for (const NumberedMode& mode : list.modes) {
      // Number 0 is also a real BIOS text mode, so without the first test it would match the
      // unused slots.
      if (mode.number != 0 && mode.number == number) return N(mode.name);
    }
  }
  return kNoMode;
}

// Maps the plain BIOS numbers to names, using the adapter's record and the BIOS data area where
// one number covers two modes. An unlisted number gives kNoMode.
ModeName VideoModes::IdentifyStandardMode(uint8_t number) {
  const AdapterRecord& a = detection_.adapter();
  switch (number) {
    case 0x74:
    case 0x40:
      return N('K');
    case 0x00:
    case 0x01:
      return N('0');
    case 0x02:
    case 0x03: {
      const int rows = hw_.Bda8(kBdaRows) + 1;
      // More than 25 rows in 80 columns on an enhanced EGA is the 3 mode; a row byte of 49,
      // meaning 50 rows, qualifies. Anything else under these numbers is 1.
      return rows > 25 && a.ega_enhanced && hw_.Bda16(kBdaColumns) == 80 ? N('3') : N('1');
    }
    case 0x04:
    case 0x05:
      return N('A');
    case 0x06:
      // The active monochrome display decides between the two modes that share this number.
      return a.mono_active ? N('H') : N('C');
    case 0x07:
      return N('2');
    case 0x09:
      return N('B');
    case 0x0D:
      return N('J');
    case 0x0E:
      return N('D');
    case 0x0F:
      return N('E');
    case 0x10:
      // The same number covers two modes told apart by memory, in line with CheckMode, which
      // refuses G on a 64 KB card.
      return a.ega_64k ? N('F') : N('G');
    case 0x11:
      return N('O');
    case 0x12:
      return N('M');
    case 0x13:
      return N('L');
    case 0x6A:
      return N('Q');
    default:
      return kNoMode;
  }
}

}  // namespace kesto
