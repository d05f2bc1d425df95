// Key names of the script language ("f1", "shift-tab", "ctrl-pgup", "alt-x", "a") and the
// 16-bit key codes they stand for: 1 to 255 for characters, 256 + the scan code for keys that
// give no character. ParseKeyName reads a name; KeyName writes the name of a code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

inline constexpr int32_t kNoKeyName = -1;
// The buffer KeyName writes into holds 64 bytes with the NUL.
inline constexpr size_t kKeyNameBufferSize = 64;

// The key code of a name, or kNoKeyName. Prefixes "alt-", "ctrl-" and "shift-" (any order,
// any case, repeated) mark the modifiers; shift wins over ctrl, ctrl over alt. The empty text
// is code 0.
int32_t ParseKeyName(std::string_view text);

// The name of a key code (the inverse of ParseKeyName for every code that has a name); the
// empty text for 0 and for codes without a name.
std::string KeyName(uint16_t code);

}  // namespace kesto
