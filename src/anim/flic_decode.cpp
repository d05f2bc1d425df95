// The FLIC sub-chunks as the published format has them: every line of BRUN and LC runs for the
// frame's width (the per-line packet count byte of BRUN is not trusted, Animator Pro's files
// overflow it), LC lines carry their packet count, DELTA_FLC lines start with words whose top
// bits tell a line skip (11), a last-pixel byte (10) or the packet count (00).
#include "anim/flic_decode.h"

#include <algorithm>
#include <array>

namespace kesto {
namespace {

// Bytes of one chunk, read forwards; a read past the end sets `broken` and gives 0.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool broken = false;

  bool Has(uint32_t n) const { return static_cast<uint32_t>(end - at) >= n; }
  uint8_t U8() {
    if (!Has(1)) return Fail();
    return *at++;
  }
  uint16_t U16() {
    if (!Has(2)) return Fail();
    const uint16_t v = static_cast<uint16_t>(at[0] | (at[1] << 8));
    at += 2;
    return v;
  }
  // `n` bytes in place, or null when fewer are left.
  const uint8_t* Take(uint32_t n) {
    if (!Has(n)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = at;
    at += n;
    return p;
  }
  uint8_t Fail() {
    broken = true;
    at = end;
    return 0;
  }
};

uint32_t Le32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Writes `count` pixels at (line, x) clipped to the line; gives false when the line is outside.
class Clipped {
 public:
  Clipped(FlicCanvas& canvas, int width, int height)
      : canvas_(canvas), width_(width), height_(height) {}
  void Write(int line, int x, const uint8_t* pixels, int count) {
    if (!Cut(line, x, count, pixels)) return;
    canvas_.WritePixels(line, x, pixels, count);
  }
  void Fill(int line, int x, uint8_t value, int count) {
    const uint8_t* none = nullptr;
    if (!Cut(line, x, count, none)) return;
    canvas_.FillPixels(line, x, value, count);
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool Cut(int line, int& x, int& count, const uint8_t*& pixels) const {
    if (line < 0 || line >= height_ || count <= 0) return false;
    if (x < 0) {
      if (pixels != nullptr) pixels -= x;
      count += x;
      x = 0;
    }
    if (x >= width_) return false;
    count = std::min(count, width_ - x);
    return count > 0;
  }
  FlicCanvas& canvas_;
  int width_, height_;
};

void Colours(Reader& r, FlicCanvas& canvas, bool full_levels) {
  const uint16_t packets = r.U16();
  int index = 0;
  for (uint16_t p = 0; p < packets && !r.broken; ++p) {
    index += r.U8();
    int count = r.U8();
    if (count == 0) count = 256;
    const uint8_t* rgb = r.Take(uint32_t(count) * 3);
    if (rgb == nullptr) return;
    count = std::min(count, 256 - index);
    if (count <= 0) return;
    std::array<uint8_t, 768> levels{};
    for (int i = 0; i < count * 3; ++i)
      levels[static_cast<size_t>(i)] =
          static_cast<uint8_t>((full_levels ? rgb[i] >> 2 : rgb[i]) & 63);
    canvas.SetColours(index, levels.data(), count);
    index += count;
  }
}

void Brun(Reader& r, Clipped& out) {
  for (int line = 0; line < out.height() && !r.broken; ++line) {
    r.U8();  // the packet count of the original Animator
    for (int x = 0; x < out.width() && !r.broken;) {
      const int8_t n = static_cast<int8_t>(r.U8());
      if (n > 0) {
        const uint8_t value = r.U8();
        if (r.broken) return;
        out.Fill(line, x, value, n);
        x += n;
      } else if (n < 0) {
        const uint8_t* bytes = r.Take(static_cast<uint32_t>(-n));
        if (bytes == nullptr) return;
        out.Write(line, x, bytes, -n);
        x += -n;
      }
    }
  }
}

void Copy(Reader& r, Clipped& out) {
  for (int line = 0; line < out.height(); ++line) {
    const uint8_t* bytes = r.Take(static_cast<uint32_t>(out.width()));
    if (bytes == nullptr) return;
    out.Write(line, 0, bytes, out.width());
  }
}

void Lc(Reader& r, Clipped& out) {
  int line = r.U16();
  const int lines = r.U16();
  for (int k = 0; k < lines && !r.broken; ++k, ++line) {
    const int packets = r.U8();
    int x = 0;
    for (int p = 0; p < packets && !r.broken; ++p) {
      x += r.U8();
      const int8_t n = static_cast<int8_t>(r.U8());
      if (n > 0) {
        const uint8_t* bytes = r.Take(static_cast<uint32_t>(n));
        if (bytes == nullptr) return;
        out.Write(line, x, bytes, n);
        x += n;
      } else if (n < 0) {
        const uint8_t value = r.U8();
        if (r.broken) return;
        out.Fill(line, x, value, -n);
        x += -n;
      }
    }
  }
}

void DeltaFlc(Reader& r, Clipped& out) {
  const int lines = r.U16();
  int line = 0;
  for (int k = 0; k < lines && !r.broken; ++k, ++line) {
    // opcodes before the packet count: line skips and the line's last pixel
    uint16_t word = r.U16();
    while (!r.broken && (word & 0x8000) != 0) {
      if ((word & 0x4000) != 0) {
        line += 0x10000 - word;  // a negative count of lines to skip
      } else {
        const uint8_t last = static_cast<uint8_t>(word);
        out.Fill(line, out.width() - 1, last, 1);
      }
      if (line > out.height()) return;
      word = r.U16();
    }
    if (r.broken || (word & 0x4000) != 0) return;  // 01 is no opcode
    int x = 0;
    for (uint16_t p = 0; p < word && !r.broken; ++p) {
      x += r.U8();
      const int8_t n = static_cast<int8_t>(r.U8());
      if (n > 0) {
        const uint8_t* bytes = r.Take(uint32_t(n) * 2);
        if (bytes == nullptr) return;
        out.Write(line, x, bytes, n * 2);
        x += n * 2;
      } else if (n < 0) {
        const uint8_t* pair = r.Take(2);
        if (pair == nullptr) return;
        for (int i = 0; i < -n; ++i, x += 2) out.Write(line, x, pair, 2);
      }
    }
  }
}

}  // namespace

FlicResult DecodeFlicFrame(std::span<const uint8_t> frame, int width, int height,
                           FlicCanvas& canvas) {
  if (frame.size() < kFlicFrameHead) return FlicResult::kBroken;
  const uint32_t size = std::min<uint32_t>(Le32(frame.data()), static_cast<uint32_t>(frame.size()));
  const uint16_t chunks = static_cast<uint16_t>(frame[6] | (frame[7] << 8));
  Clipped out(canvas, width, height);
  uint32_t at = kFlicFrameHead;
  for (uint16_t c = 0; c < chunks; ++c) {
    if (size < at || size - at < kFlicChunkHead) return FlicResult::kBroken;
    const uint32_t chunk_size = Le32(frame.data() + at);
    const uint16_t type = static_cast<uint16_t>(frame[at + 4] | (frame[at + 5] << 8));
    if (chunk_size < kFlicChunkHead || chunk_size > size - at) return FlicResult::kBroken;
    Reader r{frame.data() + at + kFlicChunkHead, frame.data() + at + chunk_size};
    switch (type) {
      case kFlicColour256:
      case kFlicColour64:
        Colours(r, canvas, type == kFlicColour256);
        break;
      case kFlicBlack:
        for (int line = 0; line < height; ++line) out.Fill(line, 0, 0, width);
        break;
      case kFlicBrun:
        Brun(r, out);
        break;
      case kFlicCopy:
        Copy(r, out);
        break;
      case kFlicLc:
        Lc(r, out);
        break;
      case kFlicDeltaFlc:
        DeltaFlc(r, out);
        break;
      default:
        break;  // stamps and the other chunk types draw nothing
    }
    if (r.broken) return FlicResult::kBroken;
    at += chunk_size;
  }
  return FlicResult::kDone;
}

}  // namespace kesto
