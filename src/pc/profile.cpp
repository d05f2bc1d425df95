// The built-in machine profiles.
#include "pc/profile.h"

#include "pc/profile_chipsets.h"

namespace pc {

// Builds a fixed list of machine descriptions on the first call and keeps it for the life of the
// program. Entries are made by copying a template and changing the fields that differ, so an edit
// to svga, vga or ega also reaches the entries copied from it. Lookup by name hands out a copy,
// which ChooseVideoMemory can then change without touching the shared list.
const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = [] {
    std::vector<Profile> list;
    Profile svga;
    svga.name = "svga";
    svga.description = "VGA with a VESA BIOS and 4 MB of display memory (default)";
    svga.video_memory_choices_kb = {256, 512, 1024, 2048, 4096};
    list.push_back(svga);

    Profile vga = svga;
    vga.name = "vga";
    vga.description = "plain VGA with 256 KB, no super-VGA";
    vga.chipset = Chipset::kNone;
    vga.video_memory_kb = 256;
    // Clearing the list inherited from svga leaves 256 KB as the one size ChooseVideoMemory
    // accepts; the EGA and MCGA profiles copied from vga inherit the empty list.
    vga.video_memory_choices_kb = {};
    vga.vbe = false;
    list.push_back(vga);

    AddChipsetProfiles(list, vga);

    // The older display adapters of the PC family, each on an AT-class machine of its own
    // time unless the machine itself is the point (PCjr, Tandy, AT&T, Toshiba).
    auto older = [&](const char* name, const char* description, AdapterKind adapter) {
      // Starts from the struct defaults, not from vga: the size list is empty and the model byte
      // stays FCh unless the code after the call changes it.
      Profile p;
      p.name = name;
      p.description = description;
      p.adapter = adapter;
      p.chipset = Chipset::kNone;
      p.vbe = false;
      p.bios_date = "06/10/85";
      p.video_memory_kb = 16;
      return p;
    };
    list.push_back(older("cga", "IBM Color Graphics Adapter", AdapterKind::kCga));
    Profile mda = older("mda", "IBM Monochrome Display Adapter", AdapterKind::kMda);
    mda.video_memory_kb = 4;
    list.push_back(mda);
    Profile hercules =
        older("hercules", "Hercules Graphics Card (720x348, two pages)", AdapterKind::kHercules);
    hercules.video_memory_kb = 64;
    list.push_back(hercules);
    Profile incolor =
        older("incolor", "Hercules InColor Card (720x348, 16 colours)", AdapterKind::kInColor);
    incolor.video_memory_kb = 256;
    list.push_back(incolor);
    Profile dual =
        older("dual", "CGA and MDA side by side, the colour display active", AdapterKind::kCga);
    dual.second_mono = true;
    list.push_back(dual);
    Profile pcjr = older("pcjr", "IBM PCjr (display memory in system RAM)", AdapterKind::kPcjr);
    pcjr.model_byte = 0xFD;
    pcjr.bios_date = "06/01/83";
    pcjr.video_memory_kb = 32;
    pcjr.display_ram_base = 0x00000;  // the first 128 KB
    list.push_back(pcjr);
    Profile tandy =
        older("tandy", "Tandy 1000 (display memory at the top of RAM)", AdapterKind::kTandy);
    tandy.model_byte = 0xFF;
    // 608 KB ends at linear 98000h, so the display takes the last 32 KB of the 128 KB block based
    // at 80000h: 608 + 32 = 640.
    tandy.conventional_kb = 608;  // the last 32 KB hold the display
    tandy.video_memory_kb = 32;
    tandy.display_ram_base = 0x80000;
    tandy.rom_strings.push_back({0xFC000, "Tandy Corporation"});
    list.push_back(tandy);
    Profile att = older("att", "AT&T 6300 (640x400 two colours)", AdapterKind::kAtt);
    att.model_byte = 0xFF;
    att.video_memory_kb = 32;
    list.push_back(att);
    Profile toshiba =
        older("toshiba", "Toshiba T3100 plasma display (640x400)", AdapterKind::kToshiba);
    toshiba.video_memory_kb = 32;
    toshiba.rom_strings.push_back({0xFE000, "T3100"});
    list.push_back(toshiba);

    // The EGA family: one card, its memory and the display behind it.
    Profile ega = vga;
    ega.name = "ega";
    ega.description = "EGA with 256 KB and an enhanced colour display";
    ega.adapter = AdapterKind::kEga;
    ega.monitor = Monitor::kEnhancedColour;
    list.push_back(ega);

    Profile ega64k = ega;
    ega64k.name = "ega64k";
    ega64k.description = "EGA with 64 KB and an enhanced colour display";
    // With the inherited empty size list, a request for 256 KB fails with "the ega64k card has 64
    // KB only".
    ega64k.video_memory_kb = 64;
    list.push_back(ega64k);

    Profile egacolor = ega;
    egacolor.name = "egacolor";
    egacolor.description = "EGA with 256 KB and a colour display (200-line modes)";
    egacolor.monitor = Monitor::kColour;
    list.push_back(egacolor);

    Profile egamono = ega;
    egamono.name = "egamono";
    egamono.description = "EGA with 256 KB and a monochrome display";
    egamono.monitor = Monitor::kMono;
    list.push_back(egamono);

    Profile mcga = vga;
    mcga.name = "mcga";
    mcga.description = "PS/2 model 30 class MCGA with 64 KB and an analog colour display";
    mcga.adapter = AdapterKind::kMcga;
    mcga.model_byte = 0xFA;
    mcga.video_memory_kb = 64;
    list.push_back(mcga);
    return list;
  }();
  return profiles;
}

std::optional<Profile> FindProfile(std::string_view name) {
  // The match is exact and case-sensitive.
  for (const Profile& p : Profiles())
    if (p.name == name) return p;
  return std::nullopt;
}

// Relies on svga being pushed first; the reference points into the static list, so it stays valid.
const Profile& DefaultProfile() {
  return Profiles().front();
}

// On success only video_memory_kb changes and error is left alone; on failure the profile is
// untouched and error is overwritten.
bool ChooseVideoMemory(Profile& profile, uint32_t kb, std::string& error) {
  const std::vector<uint32_t>& choices = profile.video_memory_choices_kb;
  for (uint32_t c : choices)
    if (c == kb) {
      profile.video_memory_kb = kb;
      return true;
    }
  // A card without a size list still accepts the size it already has, so asking vga for 256 KB
  // succeeds.
  if (choices.empty() && kb == profile.video_memory_kb) return true;
  error = "the " + profile.name + " card has ";
  if (choices.empty()) {
    error += std::to_string(profile.video_memory_kb) + " KB only";
    return false;
  }
  error += "one of ";
  // The separator goes before each size but the first, with " or " before the last: 256, 512 and
  // 1024 give "one of 256, 512 or 1024 KB".
  for (size_t i = 0; i < choices.size(); ++i)
    error += (i ? (i + 1 == choices.size() ? " or " : ", ") : "") + std::to_string(choices[i]);
  error += " KB";
  return false;
}

}  // namespace pc
