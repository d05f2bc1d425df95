// FLIC headers: the size at offset 0 (at least 129 bytes), the magic at 4, the frame count at
// 6, the width at 8, the height at 10 and the depth at 12 (0 means 8 bits); the frames start at
// offset 128. DFF headers: the frame count, bits and a reserved byte, then 16 bytes per frame.
#include "anim/animation_file.h"

#include <algorithm>

#include "anim/flic_decode.h"

namespace kesto {
namespace {

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

std::optional<AnimationHeader> ReadAnimationHeader(std::span<const uint8_t> first,
                                                   uint32_t file_size) {
  AnimationHeader h;
  if (first.size() >= 8) {
    const uint16_t magic = Le16(first.data() + 4);
    if (Le32(first.data()) >= kFlicHeaderBytes + 1 && (magic == kFliMagic || magic == kFlcMagic)) {
      if (first.size() < 13 || file_size < kFlicHeaderBytes) return std::nullopt;
      h.flic = true;
      h.width = Le16(first.data() + 8);
      h.height = Le16(first.data() + 10);
      h.bits = first[12] != 0 ? first[12] : 8;
      h.data_start = kFlicHeaderBytes;
      // every frame takes a frame head at least
      const uint32_t room = (file_size - kFlicHeaderBytes) / kFlicFrameHead;
      h.frames = static_cast<uint16_t>(std::min<uint32_t>(Le16(first.data() + 6), room));
      if (h.frames == 0 || h.width == 0 || h.height == 0) return std::nullopt;
      return h;
    }
  }
  if (first.size() < kDffHeaderBytes || file_size < kDffHeaderBytes) return std::nullopt;
  const uint32_t room = (file_size - kDffHeaderBytes) / kDffTableEntry;
  h.frames = static_cast<uint16_t>(std::min<uint32_t>(Le16(first.data()), room));
  h.bits = first[2];
  h.reserved = first[3];
  h.data_start = kDffHeaderBytes + uint32_t{h.frames} * kDffTableEntry;
  if (h.frames == 0) return std::nullopt;
  return h;
}

std::optional<FramePlace> FindFlicFrame(const ReadHead& read, uint32_t from, uint32_t data_bytes) {
  uint8_t head[8];
  for (uint32_t at = from; at < data_bytes && data_bytes - at >= kFlicChunkHead;) {
    if (!read(at, head)) return std::nullopt;
    const uint32_t size = Le32(head);
    const uint16_t type = Le16(head + 4);
    if (size < kFlicChunkHead || size > data_bytes - at) return std::nullopt;
    if (type == kFlicPrefixType) {
      at += size;
      continue;
    }
    if (type != kFlicFrameType || size < kFlicFrameHead || size > kMaxFrameBytes)
      return std::nullopt;
    return FramePlace{at, size};
  }
  return std::nullopt;
}

std::optional<DffFrame> ReadDffEntry(const uint8_t* entry, uint32_t data_bytes) {
  DffFrame f;
  f.offset = Le32(entry);
  f.size = Le32(entry + 4);
  f.xsize = Le16(entry + 8);
  f.ysize = Le16(entry + 10);
  f.xoff = static_cast<int16_t>(Le16(entry + 12));
  f.yoff = static_cast<int16_t>(Le16(entry + 14));
  if (f.offset > data_bytes || f.size > data_bytes - f.offset || f.size > kMaxFrameBytes)
    return std::nullopt;
  return f;
}

}  // namespace kesto
