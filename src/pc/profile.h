// Machine profiles: what a virtual PC is made of, as data. The display adapters and chipsets
// each profile names are built by src/pc/video.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class AdapterKind {
  kVga,
  kEga,
  kMcga,
  kCga,
  kMda,
  kHercules,
  kInColor,
  kPcjr,
  kTandy,
  kAtt,
  kToshiba
};
// The display attached to an EGA or MCGA: how it reads the colour lines, and the scan rates it
// can follow. VGA profiles have an analog display.
enum class Monitor { kAnalog, kEnhancedColour, kColour, kMono };
// The super-VGA chipset on the card: none, a VESA BIOS only, or one of the makes whose own
// registers and BIOS functions the card answers.
enum class Chipset {
  kNone,
  kVesaOnly,
  kAti,
  kEverex,
  kCompaq,
  kNcr,
  kTrident8800,
  kTrident8900,
  kVideo7,
  kGenoa,
  kCirrusOld,
  kParadise,
  kChips,
  kEt3000,
  kEt4000,
  kAheadA,
  kAheadB,
  kCirrus,
  kOak
};

struct RomString {
  uint32_t linear;   // where the text stands in ROM
  std::string text;  // bytes placed there (no terminator added)
};

struct Profile {
  std::string name;
  std::string description;
  uint16_t conventional_kb = 640;
  uint8_t model_byte = 0xFC;           // F000:FFFE: FC for AT-class machines
  std::string bios_date = "04/30/93";  // F000:FFF5, eight characters MM/DD/YY
  AdapterKind adapter = AdapterKind::kVga;
  Monitor monitor = Monitor::kAnalog;
  Chipset chipset = Chipset::kVesaOnly;
  uint32_t video_memory_kb = 4096;
  // The display memory sizes the card came in (--vram chooses one); empty: only the above.
  std::vector<uint32_t> video_memory_choices_kb;
  bool vbe = true;
  uint8_t hicolor_dac = 0;  // HiColor DAC type the chipset BIOS reports (0: none)
  uint32_t xms_kb = 16384;
  uint32_t ems_kb = 4096;
  std::vector<RomString> rom_strings;  // identification texts the chipset probes look for
  // A monochrome adapter beside the colour one (the colour display stays the active one).
  bool second_mono = false;
  // PCjr and Tandy: their display memory is system RAM, 128 KB of it from here, chosen in
  // 16 KB pages by the page register. The part the BIOS shows is kept out of DOS's reach.
  uint32_t display_ram_base = 0;
};

// Every built-in profile, the default ("svga") first.
const std::vector<Profile>& Profiles();
std::optional<Profile> FindProfile(std::string_view name);
const Profile& DefaultProfile();
// The profile with `kb` of display memory; false (and `error`, one line naming the sizes the
// card came in) when the card never had that much.
bool ChooseVideoMemory(Profile& profile, uint32_t kb, std::string& error);

}  // namespace pc
