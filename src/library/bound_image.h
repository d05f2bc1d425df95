// The program image of a bound presentation: a small MZ program of our own that carries the
// two build settings (the bound program name and the ignore-command-line flag) behind a
// signature, followed in the file by the library. The library tool writes it; the host
// recognises it and runs the interpreter as that program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

inline constexpr std::string_view kBoundSignature = "KESTOBND";
// File offset of the signature; the 13-byte name and the flag byte follow it.
inline constexpr uint32_t kBoundSettingsOffset = 0x60;
inline constexpr uint32_t kBoundNameBytes = 13;
// The whole image; the library's base in a bound program.
inline constexpr uint32_t kBoundImageBytes = 0x80;

struct BoundSettings {
  std::string program_name;  // 8.3 file name of the program, lower case; empty = not bound
  bool ignore_command_line = false;
};

// The MZ image holding `settings`. Run on DOS by itself it prints that it needs the
// interpreter and ends with exit code 1. The name must be at most 12 characters.
std::vector<uint8_t> MakeBoundImage(const BoundSettings& settings);

// The settings of a bound program from the first bytes of its file (at least
// kBoundImageBytes); nullopt when the bytes are not such an image.
std::optional<BoundSettings> ReadBoundSettings(std::span<const uint8_t> file_start);

}  // namespace kesto
