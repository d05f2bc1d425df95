// Reading the files of frame animations: recognising an FLI or FLC file by its 128-byte
// header (anything else is a DFF file with its frame count, bits and frame table), finding the
// frame chunks of a FLIC file behind any prefix chunks, and checking a DFF frame table entry
// against the file. No function here trusts a count or size the file gives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kesto {

inline constexpr uint32_t kFlicHeaderBytes = 128;
inline constexpr uint32_t kDffHeaderBytes = 4;
inline constexpr uint32_t kDffTableEntry = 16;
inline constexpr uint16_t kFliMagic = 0xAF11;
inline constexpr uint16_t kFlcMagic = 0xAF12;
// The largest frame kept in one memory handle (a 640 x 480 frame of raw pixels is 300 KB).
inline constexpr uint32_t kMaxFrameBytes = 0x70000;

struct AnimationHeader {
  bool flic = false;
  uint16_t frames = 0;  // at most what the file could hold
  uint8_t bits = 8;
  uint8_t reserved = 0;
  uint16_t width = 0, height = 0;  // FLIC: every frame's size
  uint32_t data_start = 0;         // from the start of the file
};

// The header from the file's first bytes (at least 8, 128 for a FLIC file) and the file's
// size; nullopt when the file holds no frame.
std::optional<AnimationHeader> ReadAnimationHeader(std::span<const uint8_t> first,
                                                   uint32_t file_size);

// A frame chunk: its offset from the data start and its size (head included).
struct FramePlace {
  uint32_t offset = 0, size = 0;
};
// Reads the 8 bytes at `offset` from the data start into `head`; false past the end.
using ReadHead = std::function<bool(uint32_t offset, uint8_t* head)>;
// The first frame chunk at or after `from`, prefix chunks skipped; nullopt when the chunk
// there is of another type, runs past `data_bytes` or is larger than a frame may be.
std::optional<FramePlace> FindFlicFrame(const ReadHead& read, uint32_t from, uint32_t data_bytes);

// A DFF frame table entry: nullopt when its data lies outside the file's `data_bytes`.
struct DffFrame {
  uint32_t offset = 0, size = 0;
  uint16_t xsize = 0, ysize = 0;
  int16_t xoff = 0, yoff = 0;
};
std::optional<DffFrame> ReadDffEntry(const uint8_t* entry, uint32_t data_bytes);

}  // namespace kesto
