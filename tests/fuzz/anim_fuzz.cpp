// Fuzz target: animation file bytes through the DFF, FLI and FLC readers: the header, the
// frame search or frame table, and every frame decoded onto canvases that abort on any write
// outside the frame or any colour entry past 255.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "anim/animation_file.h"
#include "anim/dff_decode.h"
#include "anim/flic_decode.h"

namespace {

// Feeds one input to the animation readers and aborts when a result breaks its bounds, so the
// fuzzer records it. Input the readers refuse ends the run quietly with 0. After the header, a
// FLIC file is walked by searching for each frame from the end of the last, while a DFF file is
// walked by its table. Each frame is decoded onto a fresh checking canvas that keeps no picture.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

class FlicCheck : public kesto::FlicCanvas {
 public:
  FlicCheck(int width, int height) : width_(width), height_(height) {}
  void WritePixels(int line, int x, const uint8_t* pixels, int count) override {
    Check(line, x, count);
    // Reading each source byte lets a memory checker notice a run that leaves the input; volatile
    // keeps the loop from being optimised away.
    volatile uint8_t sum = 0;
    for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + pixels[i]);
  }
  void FillPixels(int line, int x, uint8_t, int count) override { Check(line, x, count); }
  void SetColours(int first, const uint8_t* levels, int count) override {
    if (first < 0 || count <= 0 || first + count > 256) Fail("colour entries outside 0-255");
    // Three levels per entry, each limited to the 6 bits of a VGA DAC.
    for (int i = 0; i < count * 3; ++i)
      if (levels[i] > 63) Fail("a colour level above 63");
  }

 private:
  // An empty run fails too. At width 320, x 318 with count 2 passes and count 3 aborts.
  void Check(int line, int x, int count) const {
    if (line < 0 || line >= height_ || x < 0 || count <= 0 || x + count > width_)
      Fail("a FLIC write outside the frame");
  }
  int width_, height_;
};

class DffCheck : public kesto::DffCanvas {
 public:
  DffCheck(int planes, int rows, uint32_t row_bytes)
      : planes_(planes), rows_(rows), row_bytes_(row_bytes) {}
  void WriteBytes(int plane, int row, uint32_t byte, const uint8_t* bytes,
                  uint32_t count) override {
    Check(plane, row, byte, count);
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  void FillBytes(int plane, int row, uint32_t byte, uint8_t, uint32_t count) override {
    Check(plane, row, byte, count);
  }

 private:
  void Check(int plane, int row, uint32_t byte, uint32_t count) const {
    // The last test catches 32-bit wrap: byte 0xFFFFFFFF with count 2 sums to 1, which would pass
    // the row limit.
    if (plane < 0 || plane >= planes_ || row < 0 || row >= rows_ || count == 0 ||
        byte + count > row_bytes_ || byte + count < byte)
      Fail("a DFF write outside the frame");
  }
  int planes_, rows_;
  uint32_t row_bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB cap bounds the run and lets the size fit 32 bits.
  if (size > 1 << 20) return 0;
  const uint32_t file_size = static_cast<uint32_t>(size);
  const auto header = kesto::ReadAnimationHeader(
      std::span<const uint8_t>(data, std::min<size_t>(size, kesto::kFlicHeaderBytes)), file_size);
  if (!header) return 0;
  // Checked before the subtraction below, which would otherwise wrap to a huge length.
  if (header->data_start > file_size) Fail("data start past the file");
  const uint32_t data_bytes = file_size - header->data_start;
  const uint8_t* frames = data + header->data_start;
  if (header->flic) {
    const kesto::ReadHead read = [&](uint32_t offset, uint8_t* head) {
      // Testing the offset first keeps the subtraction from wrapping; the last offset accepted is
      // data_bytes - 8.
      if (offset > data_bytes || data_bytes - offset < 8) return false;
      std::memcpy(head, frames + offset, 8);
      return true;
    };
    // a frame canvas no larger than a screen keeps the run short
    const int width = std::min<int>(header->width, 1024),
              height = std::min<int>(header->height, 768);
    uint32_t from = 0;
    for (uint16_t n = 0; n < header->frames; ++n) {
      const auto place = kesto::FindFlicFrame(read, from, data_bytes);
      if (!place) break;
      if (place->offset > data_bytes || place->size > data_bytes - place->offset)
        Fail("a frame chunk past the file");
      FlicCheck canvas(width, height);
      kesto::DecodeFlicFrame(std::span<const uint8_t>(frames + place->offset, place->size), width,
                             height, canvas);
      // Offsets count from the start of the frame data, so a frame at 100 of size 50 sends the
      // next search to 150.
      from = place->offset + place->size;
    }
    return 0;
  }
  for (uint16_t n = 0; n < header->frames; ++n) {
    const uint8_t* entry = data + kesto::kDffHeaderBytes + uint32_t{n} * kesto::kDffTableEntry;
    const auto frame = kesto::ReadDffEntry(entry, data_bytes);
    if (!frame) break;
    if (frame->offset > data_bytes || frame->size > data_bytes - frame->offset)
      Fail("a DFF frame past the file");
    // Rounds up to whole bytes: 10 pixels of 1 bit give 17 / 8, so 2.
    const uint32_t row_bytes = (uint32_t{frame->xsize} * header->bits + 7) / 8;
    // The same bytes are decoded as one plane and as four, since the bounds must hold for both
    // layouts.
    for (int planes : {1, 4}) {
      DffCheck canvas(planes, frame->ysize, row_bytes);
      kesto::DecodeDffFrame(std::span<const uint8_t>(frames + frame->offset, frame->size), planes,
                            frame->ysize, row_bytes, canvas);
    }
  }
  return 0;
}
