// The 50 rows of the mode table in their fixed order, and the VBE mode numbers.
#include "video/mode_table.h"

namespace kesto {
namespace {

using F = PlaneFamily;
// Short form that keeps the rows narrow and builds names at compile time: N('L', '1') is 4Ch with
// 31h in the high byte, 314Ch.
constexpr ModeName N(char a, char b = 0) {
  return MakeModeName(a, b);
}

// Values fill ModeRecord by position, so a change in the order of its fields must be made in these
// rows too. A surplus row fails to compile, but a missing one would leave a zero-filled record at
// the end, whose name 0 is what ModeNameOf gives for empty text.
constexpr std::array<ModeRecord, kModeCount> kModes = {{
    {N('0'), 40, 25, 16, 0, 0xB800, 0, F::kPacked},
    {N('1'), 80, 0, 16, 0, 0xB800, 0, F::kPacked},
    {N('2'), 80, 25, 16, 0, 0xB000, 0, F::kPacked},
    {N('3'), 80, 0, 16, 0, 0xB800, 0, F::kPacked},
    {N('4'), 80, 60, 16, 0, 0xB800, 0, F::kPacked},
    {N('5'), 132, 25, 16, 0, 0xB800, 0, F::kPacked},
    {N('6'), 132, 43, 16, 0, 0xB800, 0, F::kPacked},
    {N('7'), 132, 50, 16, 0, 0xB800, 0, F::kPacked},
    {N('8'), 132, 60, 16, 0, 0xB800, 0, F::kPacked},
    {N('A'), 320, 200, 2, 0, 0xB800, 1, F::kPacked},
    {N('B'), 320, 200, 4, 0, 0xB800, 3, F::kPacked},
    {N('C'), 640, 200, 1, 0, 0xB800, 1, F::kPacked},
    {N('D'), 640, 200, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('E'), 640, 350, 1, 0, 0xA000, 0, F::kEgaPairs},
    {N('F'), 640, 350, 1, 1, 0xA000, 0, F::kEgaPairs},
    {N('G'), 640, 350, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('H'), 720, 348, 1, 0, 0xB000, 3, F::kPacked},
    {N('I'), 640, 350, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('J'), 320, 200, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('K'), 640, 400, 1, 0, 0xB800, 3, F::kPacked},
    {N('L'), 320, 200, 8, 0, 0xA000, 0, F::kPacked},
    {N('M'), 640, 480, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('N'), 720, 348, 1, 3, 0xB000, 3, F::kInColor},
    {N('O'), 640, 480, 1, 0, 0xA000, 0, F::kVgaPlanes},
    {N('P'), 800, 600, 1, 0, 0xA000, 0, F::kVgaPlanes},
    {N('Q'), 800, 600, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('R'), 640, 0, 8, 0, 0xA000, 0, F::kPacked},
    {N('S'), 640, 480, 8, 0, 0xA000, 0, F::kPacked},
    {N('T'), 800, 600, 8, 0, 0xA000, 0, F::kPacked},
    {N('U'), 1024, 768, 1, 0, 0xA000, 0, F::kVgaPlanes},
    {N('V'), 1024, 768, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('W'), 360, 480, 8, 0, 0xA000, kUnchained, F::kVgaPlanes},
    {N('X'), 1024, 768, 8, 0, 0xA000, 0, F::kPacked},
    {N('Y'), 1280, 1024, 1, 3, 0xA000, 0, F::kVgaPlanes},
    {N('Z'), 1280, 1024, 8, 0, 0xA000, 0, F::kPacked},
    {N('L', '1'), 320, 200, 16, 0, 0xA000, 0, F::kPacked},
    {N('S', '1'), 640, 480, 16, 0, 0xA000, 0, F::kPacked},
    {N('T', '1'), 800, 600, 16, 0, 0xA000, 0, F::kPacked},
    {N('X', '1'), 1024, 768, 16, 0, 0xA000, 0, F::kPacked},
    {N('Z', '1'), 1280, 1024, 16, 0, 0xA000, 0, F::kPacked},
    {N('L', '2'), 320, 200, 16, 0, 0xA000, 0, F::kPacked},
    {N('S', '2'), 640, 480, 16, 0, 0xA000, 0, F::kPacked},
    {N('T', '2'), 800, 600, 16, 0, 0xA000, 0, F::kPacked},
    {N('X', '2'), 1024, 768, 16, 0, 0xA000, 0, F::kPacked},
    {N('Z', '2'), 1280, 1024, 16, 0, 0xA000, 0, F::kPacked},
    {N('L', '3'), 320, 200, 24, 0, 0xA000, 0, F::kPacked},
    {N('S', '3'), 640, 480, 24, 0, 0xA000, 0, F::kPacked},
    {N('T', '3'), 800, 600, 24, 0, 0xA000, 0, F::kPacked},
    {N('X', '3'), 1024, 768, 24, 0, 0xA000, 0, F::kPacked},
    {N('Z', '3'), 1280, 1024, 24, 0, 0xA000, 0, F::kPacked},
}};

// One name and number pair, searched by name in VbeModeNumber and by number in ModeOfVbeNumber.
struct VbeEntry {
  ModeName name;
  uint16_t number;
};

// No name and no number occurs twice, which makes the two lookups exact inverses; a new row must
// keep this, since the searches stop at the first match.
constexpr std::array<VbeEntry, 28> kVbeNumbers = {{
    {N('4'), 0x108},      {N('5'), 0x109},      {N('6'), 0x10A},      {N('7'), 0x10B},
    {N('8'), 0x10C},      {N('Q'), 0x102},      {N('R'), 0x100},      {N('S'), 0x101},
    {N('T'), 0x103},      {N('V'), 0x104},      {N('X'), 0x105},      {N('Y'), 0x106},
    {N('Z'), 0x107},      {N('L', '1'), 0x10D}, {N('L', '2'), 0x10E}, {N('L', '3'), 0x10F},
    {N('S', '1'), 0x110}, {N('S', '2'), 0x111}, {N('S', '3'), 0x112}, {N('T', '1'), 0x113},
    {N('T', '2'), 0x114}, {N('T', '3'), 0x115}, {N('X', '1'), 0x116}, {N('X', '2'), 0x117},
    {N('X', '3'), 0x118}, {N('Z', '1'), 0x119}, {N('Z', '2'), 0x11A}, {N('Z', '3'), 0x11B},
}};

}  // namespace

// Characters after the second are ignored, so "s1x" gives the same name as "S1". The result is not
// checked against the table; FindMode does that. Empty text gives 0, which matches no row but
// still counts as a text mode in IsTextMode, being below 41h.
ModeName ModeNameOf(std::string_view text) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (text.empty()) return 0;
  return MakeModeName(upper(text[0]), text.size() > 1 ? upper(text[1]) : 0);
}

// Reverses MakeModeName: 3153h becomes "S1", and 0053h becomes "S" because a zero high byte adds
// nothing.
std::string ModeNameText(ModeName name) {
  std::string text(1, FirstChar(name));
  if (SecondChar(name) != 0) text += SecondChar(name);
  return text;
}

// The table has static storage, so the reference stays valid for the whole run.
const std::array<ModeRecord, kModeCount>& ModeTable() {
  return kModes;
}

// The pointer leads into the constant table and must not be freed. Names come from script words
// and may be unknown, so callers have to test for null.
const ModeRecord* FindMode(ModeName name) {
  for (const ModeRecord& mode : kModes) {
    if (mode.name == name) return &mode;
  }
  return nullptr;
}

// Being in the mode table does not imply a number: M and L, for example, have rows there but give
// nullopt here.
std::optional<uint16_t> VbeModeNumber(ModeName name) {
  for (const VbeEntry& e : kVbeNumbers) {
    if (e.name == name) return e.number;
  }
  return std::nullopt;
}

// The number must match exactly. A value with VBE flag bits still set, such as 4101h, is not found
// although 101h is mode S.
std::optional<ModeName> ModeOfVbeNumber(uint16_t number) {
  for (const VbeEntry& e : kVbeNumbers) {
    if (e.number == number) return e.name;
  }
  return std::nullopt;
}

}  // namespace kesto
