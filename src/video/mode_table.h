// The video mode table: the 50 modes a script can name with `video`, as data, with the
// helpers that turn names into their 16-bit form and find a mode's VBE number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto {

// A mode name: first character in the low byte, the second (or 0) in the high byte, upper
// case. Names below 41h ("A") are text modes.
using ModeName = uint16_t;

inline constexpr ModeName kNoMode = 0xFFFF;

constexpr ModeName MakeModeName(char first, char second = 0) {
  return static_cast<ModeName>(static_cast<uint8_t>(first) | (static_cast<uint8_t>(second) << 8));
}
// The name of a script word: its first two characters, upper-cased.
ModeName ModeNameOf(std::string_view text);
std::string ModeNameText(ModeName name);
constexpr bool IsTextMode(ModeName name) {
  return name < 0x41;
}
constexpr char FirstChar(ModeName name) {
  return static_cast<char>(name & 0xFF);
}
constexpr char SecondChar(ModeName name) {
  return static_cast<char>(name >> 8);
}

// How the planes of a mode are selected.
enum class PlaneFamily : uint8_t {
  kPacked = 0,       // one plane of packed pixels
  kImagePlanes = 1,  // planes one after another in memory (drawing into an image)
  kVgaPlanes = 2,    // EGA/VGA 4-plane modes and the unchained 256-colour mode
  kEgaPairs = 3,     // EGA with 64 KB: planes used in pairs
  kInColor = 4,      // Hercules InColor
};

inline constexpr uint16_t kUnchained = 0xFFFF;  // interleave of the unchained 256-colour mode

struct ModeRecord {
  ModeName name;
  uint16_t width;   // pixels per line, or characters in text modes
  uint16_t height;  // lines or rows; 0: from the BIOS when the mode is adopted
  uint8_t bits;     // bits per pixel in one plane; 16 in text modes
  uint8_t extra_planes;
  uint16_t segment;     // paragraph of the display memory
  uint16_t interleave;  // 0, 1 or 3 (banks 8 KB apart), or kUnchained
  PlaneFamily family;   // (the set routine of a mode is chosen by its name: set_routines.cpp)
};

inline constexpr int kModeCount = 50;

const std::array<ModeRecord, kModeCount>& ModeTable();
// Linear search by name, as the table is ordered for reading, not by name.
const ModeRecord* FindMode(ModeName name);
// The VBE mode number a name is set with when a VESA BIOS is present, if it has one.
std::optional<uint16_t> VbeModeNumber(ModeName name);
// The name of a VBE mode number (100h-11Bh), if one has it.
std::optional<ModeName> ModeOfVbeNumber(uint16_t number);

}  // namespace kesto
