// The built-in machine profiles.
#include "pc/profile.h"

namespace pc {

const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = [] {
    std::vector<Profile> list;
    Profile svga;
    svga.name = "svga";
    svga.description = "VGA with a VESA BIOS and 4 MB of display memory (default)";
    list.push_back(svga);

    Profile vga = svga;
    vga.name = "vga";
    vga.description = "plain VGA with 256 KB, no super-VGA";
    vga.chipset = Chipset::kNone;
    vga.video_memory_kb = 256;
    vga.vbe = false;
    list.push_back(vga);

    Profile et4000 = svga;
    et4000.name = "et4000";
    et4000.description = "Tseng ET4000 with a HiColor DAC and 1 MB, no VESA BIOS";
    et4000.chipset = Chipset::kEt4000;
    et4000.video_memory_kb = 1024;
    et4000.vbe = false;
    et4000.hicolor_dac = 3;  // 15-, 16- and 24-bit direct colour
    list.push_back(et4000);
    return list;
  }();
  return profiles;
}

std::optional<Profile> FindProfile(std::string_view name) {
  for (const Profile& p : Profiles())
    if (p.name == name) return p;
  return std::nullopt;
}

const Profile& DefaultProfile() { return Profiles().front(); }

}  // namespace pc
