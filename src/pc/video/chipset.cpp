// Which chipset personality a profile gets.
#include "pc/video/chipset.h"

#include "pc/debug_log.h"
#include "pc/video/chipset_et4000.h"
#include "pc/video/chipset_table.h"
#include "pc/video/vga.h"

namespace pc::video {
namespace {

// The adapter of a machine with a VESA BIOS and no chipset of a known make: its extension
// state is only reached through the VBE BIOS.
class VbeOnly : public ChipsetPersonality {
 public:
  explicit VbeOnly(Vga& vga) : vga_(vga) {}
  void Reset() override { vga_.svga() = SvgaState{}; }

 private:
  Vga& vga_;
};

}  // namespace

std::unique_ptr<ChipsetPersonality> MakeChipset(const Profile& profile, Vga& vga, PortBus& ports) {
  switch (profile.chipset) {
    case Chipset::kNone:
      return nullptr;
    case Chipset::kVesaOnly:
      return std::make_unique<VbeOnly>(vga);
    case Chipset::kEt4000:
      return std::make_unique<Et4000>(vga, ports, profile.video_memory_kb);
    default:
      if (const ChipsetDesign* design = FindDesign(profile.chipset))
        return std::make_unique<TableChipset>(*design, vga, ports, profile.video_memory_kb);
      DebugLog("video", "chipset of profile %s not built yet: plain VGA", profile.name.c_str());
      return nullptr;
  }
}

}  // namespace pc::video
