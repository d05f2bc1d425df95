// The interpreter's command-line options: the sorted name table and the parsing of one option
// word (the text after its "-" or "/").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kesto {

enum class Option : uint16_t {
  kNone = 0,  // not an option name
  kA,
  kBiospal,
  kD,
  kDiskmax,
  kDm,
  kE,
  kEm,
  kEmsmax,
  kF,
  kM,
  kNosvga,
  kP,
  kR,
  kS,
  kT,
  kV,
  kVesa,
  kXm,
  kXmsmax,
};

// Names in byte order; entry 0 is the search's unused dummy, entry i names Option(i).
inline constexpr std::array<std::string_view, 20> kOptionNames = {
    "",  "a",      "biospal", "d", "diskmax", "dm", "e", "em",   "emsmax", "f",
    "m", "nosvga", "p",       "r", "s",       "t",  "v", "vesa", "xm",     "xmsmax"};

struct ParsedOption {
  Option option = Option::kNone;
  bool takes_value = false;
  bool bad_separator = false;  // a value option not followed by ":" (error 22)
  std::string_view value;      // the text after the separator
};

// Parses the text after the prefix: the name is the longest run of letters a-z.
ParsedOption ParseOption(std::string_view text);

}  // namespace kesto
