// Writing and recognising the bound program image.
#include "library/bound_image.h"

#include <algorithm>
#include <array>

namespace kesto {
namespace {

constexpr uint32_t kHeaderBytes = 0x20;    // two paragraphs
constexpr uint32_t kMessageOffset = 0x10;  // in the load module
constexpr std::string_view kMessage = "This program needs the Kesto interpreter.\r\n$";

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> MakeBoundImage(const BoundSettings& settings) {
  std::vector<uint8_t> b(kBoundImageBytes, 0);
  // MZ header: one page of kBoundImageBytes, no relocations, stack above the module
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, 0x02, kBoundImageBytes % 512);
  Put16(b, 0x04, (kBoundImageBytes + 511) / 512);
  Put16(b, 0x08, kHeaderBytes / 16);
  Put16(b, 0x0A, 0x0010);  // minimum extra paragraphs: the stack
  Put16(b, 0x0C, 0x0010);
  Put16(b, 0x0E, (kBoundImageBytes - kHeaderBytes) / 16);  // SS
  Put16(b, 0x10, 0x0100);                                  // SP
  Put16(b, 0x18, 0x001C);
  // push cs; pop ds; mov dx, message; mov ah, 9; int 21h; mov ax, 4C01h; int 21h
  const std::array<uint8_t, 14> code = {0x0E, 0x1F, 0xBA, kMessageOffset, 0x00, 0xB4, 0x09,
                                        0xCD, 0x21, 0xB8, 0x01,           0x4C, 0xCD, 0x21};
  std::copy(code.begin(), code.end(), b.begin() + kHeaderBytes);
  std::copy(kMessage.begin(), kMessage.end(), b.begin() + kHeaderBytes + kMessageOffset);
  // the settings
  std::copy(kBoundSignature.begin(), kBoundSignature.end(), b.begin() + kBoundSettingsOffset);
  const size_t name_at = kBoundSettingsOffset + kBoundSignature.size();
  const size_t n = std::min<size_t>(settings.program_name.size(), kBoundNameBytes - 1);
  std::copy_n(settings.program_name.begin(), n, b.begin() + name_at);
  b[name_at + kBoundNameBytes] = settings.ignore_command_line ? 1 : 0;
  return b;
}

std::optional<BoundSettings> ReadBoundSettings(std::span<const uint8_t> file_start) {
  if (file_start.size() < kBoundImageBytes || file_start[0] != 'M' || file_start[1] != 'Z') {
    return std::nullopt;
  }
  const auto signature = file_start.subspan(kBoundSettingsOffset, kBoundSignature.size());
  if (!std::equal(signature.begin(), signature.end(), kBoundSignature.begin())) {
    return std::nullopt;
  }
  const size_t name_at = kBoundSettingsOffset + kBoundSignature.size();
  BoundSettings s;
  for (size_t i = 0; i < kBoundNameBytes && file_start[name_at + i] != 0; ++i) {
    s.program_name.push_back(static_cast<char>(file_start[name_at + i]));
  }
  s.ignore_command_line = file_start[name_at + kBoundNameBytes] != 0;
  return s;
}

}  // namespace kesto
