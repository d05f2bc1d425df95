// Code page 437 to UTF-8 and back for host file names.
#include "pc/dos/host_names.h"

#include "pc/code_page_437.h"

namespace pc::dos {

// Converts names byte by byte in one direction and sequence by sequence in the other, folding the
// case of ASCII letters only.
std::string HostNameOf(std::string_view dos_name) {
  std::string out;
  for (char ch : dos_name) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      AppendUtf8(out, Cp437ToUnicode(b));
    } else {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
  }
  return out;
}

std::string DosBytesOf(std::string_view host_name) {
  std::string out;
  for (size_t i = 0; i < host_name.size();) {
    auto b = static_cast<unsigned char>(host_name[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
      ++i;
      continue;
    }
    // One UTF-8 sequence of two or three bytes.
    size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    // The lead byte gives the top bits: C3 A9 starts as 3 and becomes 3 << 6 | 29h = E9h.
    char32_t c = length == 2 ? (b & 0x1F) : (b & 0x0F);
    bool valid = length != 0 && i + length <= host_name.size();
    for (size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(host_name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    const int found = valid ? UnicodeToCp437(c) : -1;
    // Results below 80h are refused too, since HostNameOf would not turn them back into the same
    // character.
    const char byte = found >= 0x80 ? static_cast<char>(found) : '?';
    out += byte;
    // A bad sequence skips one byte, so the loop still advances.
    i += valid ? length : 1;
  }
  return out;
}

}  // namespace pc::dos
