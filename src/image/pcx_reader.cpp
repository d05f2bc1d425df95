// The PCX reader: the 128-byte header, the palette, then the lines from the top row down, each
// unpacked from the runs into planes × bytes-per-line bytes (a run may carry over into the next
// line) and split into the planes' rows. A picture with more than 8 bits in all (8 bits in
// three planes) has no layout a mode shows and is refused, as are lines shorter than a row.
#include "image/pcx_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/band_writer.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/picture_input.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "startup/program.h"
#include "video/default_colours.h"

namespace kesto {
namespace {

constexpr uint8_t kPaletteMarker = 12;

// The input buffer of 2 × planes × bytes per line in far memory, refilled keeping what the
// last line left unused.
class RunInput {
 public:
  RunInput(PictureInput& input, uint8_t* host, pc::FarPtr far, uint32_t size)
      : input_(input), host_(host), far_(far), size_(size) {}
  // The next byte, or -1 at the end of the picture.
  int Byte() {
    if (at_ == end_ && !Refill()) return -1;
    return host_[at_++];
  }
  // The bytes read but not yet taken, and taking them.
  const uint8_t* begin() const { return host_ + at_; }
  const uint8_t* end() const { return host_ + end_; }
  void TakeTo(const uint8_t* p) { at_ = static_cast<uint32_t>(p - host_); }

 private:
  bool Refill() {
    // everything was taken: read a whole buffer's worth again
    at_ = end_ = 0;
    uint32_t room = size_;
    uint32_t filled = 0;
    while (room > 0) {
      const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(room, 0xFFF0));
      const uint32_t linear = far_.Linear() + filled;
      const pc::FarPtr to{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 15)};
      const uint16_t got = input_.ReadFar(to, piece);
      if (got == 0) break;
      filled += got;
      room -= got;
      if (got < piece) break;
    }
    end_ = filled;
    return filled != 0;
  }

  PictureInput& input_;
  uint8_t* host_;
  pc::FarPtr far_;
  uint32_t size_;
  uint32_t at_ = 0, end_ = 0;
};

class PcxLoad {
 public:
  PcxLoad(Program& program, PictureInput& input) : program_(program), input_(input) {}
  LoadResult Run();

 private:
  LoadResult Fail(LoadFailure why) {
    if (image_ != 0) program_.heap().NearFree(image_);
    if (palette_ != 0) program_.heap().NearFree(palette_);
    if (buffer_ != 0) program_.handles().arena().FarFree(buffer_);
    image_ = palette_ = buffer_ = 0;
    return {0, why};
  }
  bool Lines(uint32_t height, uint32_t planes, uint32_t line_bytes, RunInput& in);

  Program& program_;
  PictureInput& input_;
  uint16_t image_ = 0;
  uint16_t palette_ = 0;
  uint16_t buffer_ = 0;
};

LoadResult PcxLoad::Run() {
  // 1
  uint8_t h[128];
  if (!input_.Read(h, 128)) return Fail(LoadFailure::kFormat);
  if (h[0] != 10 || h[2] != 1) return Fail(LoadFailure::kFormat);
  const uint8_t bits = h[3];
  const int32_t width = int32_t{Le16(h + 8)} - Le16(h + 4) + 1;
  const int32_t height = int32_t{Le16(h + 10)} - Le16(h + 6) + 1;
  const uint32_t planes = h[65] == 0 ? 1 : h[65];
  const uint32_t line_bytes = Le16(h + 66);
  if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes > 4 || bits * planes > 8 ||
      width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
    return Fail(LoadFailure::kFormat);
  const uint32_t row_bytes = (uint32_t{bits} * uint32_t(width) + 7) / 8;
  if (line_bytes < row_bytes) return Fail(LoadFailure::kFormat);
  // 2
  NearHeap& heap = program_.heap();
  DataSegment& data = program_.data();
  if (bits * planes == 4 || bits * planes == 8) {
    const bool sixteen = bits * planes == 4;
    palette_ = heap.NearAlloc(sixteen ? kKindPalette16 : kKindPalette256, 1);
    if (palette_ == 0) return Fail(LoadFailure::kMemory);
    std::array<uint8_t, 768> entries = DefaultColourTable();
    for (int i = 0; i < 48; ++i) entries[i] = h[16 + i] >> 2;
    data.WriteBlock(palette_, std::span<const uint8_t>(entries.data(), sixteen ? 48 : 768));
  }
  // 3
  image_ = CreateImage(heap, program_.handles(), static_cast<uint16_t>(width),
                       static_cast<uint16_t>(height), bits, static_cast<uint8_t>(planes - 1));
  if (image_ == 0) return Fail(LoadFailure::kMemory);
  ImageRecordView rec(data, image_);
  rec.set_palette(palette_);
  const uint16_t palette = palette_;
  palette_ = 0;
  // 4
  const uint32_t buffer_bytes = 2 * planes * line_bytes;
  buffer_ = program_.handles().FarAllocRetry(static_cast<uint16_t>((buffer_bytes + 15) / 16));
  if (buffer_ == 0) return Fail(LoadFailure::kMemory);
  RunInput in(input_, program_.machine().memory().Raw() + uint32_t{buffer_} * 16,
              pc::FarPtr{buffer_, 0}, buffer_bytes);
  if (!Lines(static_cast<uint32_t>(height), planes, line_bytes, in))
    return Fail(LoadFailure::kFormat);
  // 5: the 256-colour palette after the marker
  if (bits * planes == 8) {
    const int marker = in.Byte();
    if (marker == kPaletteMarker) {
      std::array<uint8_t, 768> rgb{};
      for (uint8_t& c : rgb) {
        const int b = in.Byte();
        if (b < 0) return Fail(LoadFailure::kFormat);
        c = static_cast<uint8_t>(b >> 2);
      }
      data.WriteBlock(palette, rgb);
    }
  }
  program_.handles().arena().FarFree(buffer_);
  buffer_ = 0;
  const uint16_t image = image_;
  image_ = 0;
  return {image, LoadFailure::kNone};
}

bool PcxLoad::Lines(uint32_t height, uint32_t planes, uint32_t line_bytes, RunInput& in) {
  ImageRecordView rec(program_.data(), image_);
  const uint32_t row_bytes = rec.row_bytes();
  const uint32_t total = planes * line_bytes;
  std::vector<uint8_t> line(total);
  BandWriter writer(program_.handles(), program_.data(), image_);
  // a run that overshoots a line's end goes on in the next line
  uint32_t carry = 0;
  uint8_t carry_value = 0;
  uint8_t* out = line.data();
  for (uint32_t top_row = 0; top_row < height; ++top_row) {
    uint32_t n = 0;
    while (n < total) {
      if (carry > 0) {
        const uint32_t k = std::min(carry, total - n);
        std::memset(out + n, carry_value, k);
        n += k;
        carry -= k;
        continue;
      }
      // whole runs while both of their bytes are in the buffer
      const uint8_t* p = in.begin();
      const uint8_t* const last = in.end() - (in.end() > p ? 1 : 0);
      while (p < last && n < total) {
        const uint8_t b = *p++;
        if (b < 0xC0) {
          out[n++] = b;
          continue;
        }
        const uint8_t value = *p++;
        uint32_t count = b & 0x3Fu;
        const uint32_t k = std::min(count, total - n);
        for (uint32_t i = 0; i < k; ++i) out[n + i] = value;
        n += k;
        count -= k;
        if (count > 0) {
          carry = count;
          carry_value = value;
        }
      }
      in.TakeTo(p);
      if (n == total || carry > 0) continue;
      // a run whose count byte ends the buffer, or an empty buffer
      const int b = in.Byte();
      if (b < 0) {
        writer.Finish();
        return false;
      }
      if ((b & 0xC0) == 0xC0) {
        const int value = in.Byte();
        if (value < 0) {
          writer.Finish();
          return false;
        }
        carry = uint32_t(b & 0x3F);
        carry_value = static_cast<uint8_t>(value);
      } else {
        out[n++] = static_cast<uint8_t>(b);
      }
    }
    const uint32_t row = height - 1 - top_row;
    for (uint32_t p = 0; p < planes; ++p)
      std::memcpy(writer.Row(row, static_cast<int>(p)), line.data() + p * line_bytes, row_bytes);
  }
  writer.Finish();
  return true;
}

}  // namespace

LoadResult ReadPcx(Program& program) {
  PictureInput input(program);
  return PcxLoad(program, input).Run();
}

}  // namespace kesto
