// The super-VGA cards without a VESA BIOS, one profile each, in the order detection tries them.
#include "pc/profile_chipsets.h"

namespace pc {
namespace {

struct Card {
  const char* name;
  const char* description;
  Chipset chipset;
  uint32_t memory_kb;                       // as shipped
  std::vector<uint32_t> memory_choices_kb;  // the sizes the card came in (empty: one size)
};

// ATI's video ROM: "31" at C000:0040, the chip revision at C000:0043 and the port of the
// extended registers at C000:0010.
std::vector<RomString> AtiRom() {
  return {{0xC0010, std::string("\xCE\x01", 2)}, {0xC0040, "31"}, {0xC0043, "5"}};
}

}  // namespace

void AddChipsetProfiles(std::vector<Profile>& list, const Profile& base) {
  const Card cards[] = {
      {"ati", "ATI VGA Wonder XL (28800) with 1 MB", Chipset::kAti, 1024, {256, 512, 1024}},
      // Its bank register reaches 256 KB; the 512 KB card shows only its first half banked.
      {"everex", "Everex Viewpoint with 256 KB", Chipset::kEverex, 256, {256, 512}},
      {"compaq", "Compaq Advanced VGA with 512 KB", Chipset::kCompaq, 512, {}},
      {"ncr", "NCR 77C22 with 512 KB", Chipset::kNcr, 512, {}},
      {"trident", "Trident 8800 with 512 KB", Chipset::kTrident8800, 512, {}},
      {"trident8900", "Trident 8900 with 1 MB", Chipset::kTrident8900, 1024, {256, 512, 768, 1024}},
      {"video7", "Video Seven VRAM with 1 MB", Chipset::kVideo7, 1024, {256, 512, 1024}},
      {"genoa", "Genoa 6000 series with 512 KB", Chipset::kGenoa, 512, {}},
      {"cirrusold", "older Cirrus Logic (610/620) with 256 KB", Chipset::kCirrusOld, 256, {}},
      {"paradise",
       "Paradise (Western Digital) PVGA with 512 KB",
       Chipset::kParadise,
       512,
       {256, 512, 1024}},
      {"chips", "Chips and Technologies 82C452 with 512 KB", Chipset::kChips, 512, {256, 512}},
      {"et3000", "Tseng ET3000 with 512 KB", Chipset::kEt3000, 512, {256, 512}},
      {"et4000",
       "Tseng ET4000 with a HiColor DAC and 1 MB",
       Chipset::kEt4000,
       1024,
       {256, 512, 1024}},
      {"aheada", "Ahead V5000 version A with 512 KB", Chipset::kAheadA, 512, {}},
      {"aheadb", "Ahead V5000 version B with 512 KB", Chipset::kAheadB, 512, {}},
      {"cirrus", "Cirrus Logic GD5426 with 1 MB", Chipset::kCirrus, 1024, {256, 512, 1024, 2048}},
      {"oak", "Oak OTI-077 with 1 MB", Chipset::kOak, 1024, {256, 512, 1024}},
  };
  for (const Card& card : cards) {
    Profile p = base;
    p.name = card.name;
    p.description = std::string(card.description) + ", no VESA BIOS";
    p.chipset = card.chipset;
    p.video_memory_kb = card.memory_kb;
    p.video_memory_choices_kb = card.memory_choices_kb;
    p.vbe = false;
    if (card.chipset == Chipset::kEt4000) p.hicolor_dac = 3;  // 15-, 16- and 24-bit colour
    if (card.chipset == Chipset::kAti) p.rom_strings = AtiRom();
    list.push_back(p);
  }
}

}  // namespace pc
