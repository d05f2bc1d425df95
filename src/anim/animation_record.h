// The animation record (near block of the animation kind) and its frame records (one 16-byte
// record per frame in a block of the frame kind), as views of their fields in the data segment.
#pragma once

#include <cstdint>

#include "memory/data_segment.h"

namespace kesto {

namespace animation_field {
inline constexpr uint16_t kFrames = 0;
inline constexpr uint16_t kBits = 2;      // 8-bit
inline constexpr uint16_t kReserved = 3;  // 8-bit
inline constexpr uint16_t kHandles = 4;   // first handle of the group, one per frame
inline constexpr uint16_t kTable = 6;     // owned block of frame records
inline constexpr uint16_t kFlags = 8;
inline constexpr uint16_t kDataStart = 10;  // 32-bit file offset of the frame data
inline constexpr uint16_t kFile = 14;
inline constexpr uint16_t kSize = 16;
}  // namespace animation_field

inline constexpr uint16_t kAnimationHold = 0x0001;  // frames are read only when shown
inline constexpr uint16_t kAnimationFlic = 0x0004;  // an FLI or FLC file

namespace frame_field {
inline constexpr uint16_t kOffset = 0;  // 32-bit, from the data start
inline constexpr uint16_t kSize = 4;    // 32-bit
inline constexpr uint16_t kXsize = 8;
inline constexpr uint16_t kYsize = 10;
inline constexpr uint16_t kXoff = 12;
inline constexpr uint16_t kYoff = 14;
inline constexpr uint16_t kRecord = 16;
}  // namespace frame_field

class AnimationView {
 public:
  AnimationView(DataSegment& data, uint16_t record) : data_(data), record_(record) {}

  uint16_t record() const { return record_; }
  uint16_t frames() const { return Word(animation_field::kFrames); }
  uint8_t bits() const { return data_.Read8(At(animation_field::kBits)); }
  uint16_t handles() const { return Word(animation_field::kHandles); }
  uint16_t table() const { return Word(animation_field::kTable); }
  uint16_t flags() const { return Word(animation_field::kFlags); }
  bool hold() const { return (flags() & kAnimationHold) != 0; }
  bool flic() const { return (flags() & kAnimationFlic) != 0; }
  uint32_t data_start() const { return data_.Read32(At(animation_field::kDataStart)); }
  uint16_t file() const { return Word(animation_field::kFile); }

  void set_frames(uint16_t v) { SetWord(animation_field::kFrames, v); }
  void set_bits(uint8_t v) { data_.Write8(At(animation_field::kBits), v); }
  void set_reserved(uint8_t v) { data_.Write8(At(animation_field::kReserved), v); }
  void set_handles(uint16_t v) { SetWord(animation_field::kHandles, v); }
  void set_table(uint16_t v) { SetWord(animation_field::kTable, v); }
  void set_flags(uint16_t v) { SetWord(animation_field::kFlags, v); }
  void set_data_start(uint32_t v) { data_.Write32(At(animation_field::kDataStart), v); }
  void set_file(uint16_t v) { SetWord(animation_field::kFile, v); }

  // Fields of frame n's record.
  uint16_t FrameAt(uint16_t n) const {
    return static_cast<uint16_t>(table() + n * frame_field::kRecord);
  }
  uint32_t frame_offset(uint16_t n) const { return data_.Read32(FrameAt(n)); }
  uint32_t frame_size(uint16_t n) const {
    return data_.Read32(static_cast<uint16_t>(FrameAt(n) + frame_field::kSize));
  }
  uint16_t frame_word(uint16_t n, uint16_t field) const {
    return data_.Read16(static_cast<uint16_t>(FrameAt(n) + field));
  }
  void set_frame_place(uint16_t n, uint32_t offset, uint32_t size) {
    data_.Write32(FrameAt(n), offset);
    data_.Write32(static_cast<uint16_t>(FrameAt(n) + frame_field::kSize), size);
  }
  void set_frame_word(uint16_t n, uint16_t field, uint16_t v) {
    data_.Write16(static_cast<uint16_t>(FrameAt(n) + field), v);
  }

 private:
  uint16_t At(uint16_t field) const { return static_cast<uint16_t>(record_ + field); }
  uint16_t Word(uint16_t field) const { return data_.Read16(At(field)); }
  void SetWord(uint16_t field, uint16_t v) { data_.Write16(At(field), v); }

  DataSegment& data_;
  uint16_t record_;
};

}  // namespace kesto
