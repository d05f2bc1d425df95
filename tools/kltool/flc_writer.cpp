// The encoders: BRUN lines are runs of at least three equal bytes (a positive count, then the
// byte) between literal stretches (a negative count, then the bytes); DELTA_FLC lines skip
// unchanged lines with a negative word and describe the changed pixel pairs with column skips
// and literal or repeated words.
#include "flc_writer.h"

#include <algorithm>

namespace kltool {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A chunk: a 32-bit size, the type and the data, padded to an even size.
void Chunk(Bytes& out, uint16_t type, const Bytes& data) {
  const size_t at = out.size();
  Put32(out, 0);
  Put16(out, type);
  out.insert(out.end(), data.begin(), data.end());
  if ((out.size() - at) % 2 != 0) out.push_back(0);
  Set32(out, at, static_cast<uint32_t>(out.size() - at));
}

Bytes Colours(const std::array<uint8_t, 768>& palette, const std::array<uint8_t, 768>* before) {
  // packets of changed entries: skip count, change count (0 = 256), the triples
  Bytes b;
  Put16(b, 0);
  uint16_t packets = 0;
  int index = 0, last = 0;
  auto changed = [&](int i) {
    return before == nullptr || !std::equal(palette.begin() + i * 3, palette.begin() + i * 3 + 3,
                                            before->begin() + i * 3);
  };
  while (index < 256) {
    if (!changed(index)) {
      ++index;
      continue;
    }
    int end = index;
    while (end < 256 && changed(end)) ++end;
    int skip = index - last;
    while (skip > 255) {
      // a packet of one unchanged entry carries the rest of a long skip
      b.push_back(255);
      b.push_back(1);
      const int entry = last + 255;
      b.insert(b.end(), palette.begin() + entry * 3, palette.begin() + entry * 3 + 3);
      ++packets;
      last = entry + 1;
      skip = index - last;
    }
    b.push_back(static_cast<uint8_t>(skip));
    b.push_back(static_cast<uint8_t>(end - index == 256 ? 0 : end - index));
    b.insert(b.end(), palette.begin() + index * 3, palette.begin() + end * 3);
    ++packets;
    last = index = end;
  }
  b[0] = static_cast<uint8_t>(packets);
  b[1] = static_cast<uint8_t>(packets >> 8);
  return packets == 0 ? Bytes() : b;
}

Bytes Brun(const uint8_t* pixels, int width, int height) {
  Bytes b;
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = pixels + static_cast<size_t>(y) * width;
    const size_t count_at = b.size();
    b.push_back(0);
    int packets = 0;
    for (int x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < 127 && line[x + run] == line[x]) ++run;
      if (run >= 3) {
        b.push_back(static_cast<uint8_t>(run));
        b.push_back(line[x]);
        x += run;
      } else {
        // literal bytes up to the next run of three
        int n = 0;
        while (x + n < width && n < 128) {
          if (x + n + 2 < width && line[x + n] == line[x + n + 1] && line[x + n] == line[x + n + 2])
            break;
          ++n;
        }
        b.push_back(static_cast<uint8_t>(-n));
        b.insert(b.end(), line + x, line + x + n);
        x += n;
      }
      ++packets;
    }
    b[count_at] = static_cast<uint8_t>(std::min(packets, 255));
  }
  return b;
}

// Words cannot reach the last pixel of an odd width, and the last-pixel word is read wrongly by
// some decoders (ffmpeg puts it at the end of its padded line): a frame that changes that
// column is written whole, as byte runs.
bool LastColumnChanged(const uint8_t* before, const uint8_t* now, int width, int height) {
  if (width % 2 == 0) return false;
  for (int y = 0; y < height; ++y) {
    const size_t last = static_cast<size_t>(y) * width + width - 1;
    if (before[last] != now[last]) return true;
  }
  return false;
}

// The deltas from `before` to `now` (an odd width's last column unchanged); empty when nothing
// changed.
Bytes DeltaFlc(const uint8_t* before, const uint8_t* now, int width, int height) {
  Bytes b;
  Put16(b, 0);
  uint16_t lines = 0;
  int skipped = 0;
  const int pairs = width / 2;
  for (int y = 0; y < height; ++y) {
    const uint8_t* old_line = before + static_cast<size_t>(y) * width;
    const uint8_t* line = now + static_cast<size_t>(y) * width;
    if (std::equal(line, line + width, old_line)) {
      ++skipped;
      continue;
    }
    while (skipped > 0) {
      const int n = std::min(skipped, 0x3FFF);
      Put16(b, static_cast<uint16_t>(0x10000 - n));
      skipped -= n;
    }
    const size_t count_at = b.size();
    Put16(b, 0);
    uint16_t packets = 0;
    int column = 0;  // the pair after the last packet
    for (int p = 0; p < pairs;) {
      auto same = [&](int q) {
        return line[2 * q] == old_line[2 * q] && line[2 * q + 1] == old_line[2 * q + 1];
      };
      if (same(p)) {
        ++p;
        continue;
      }
      // a packet's column skip is a byte: long skips take empty packets
      while ((p - column) * 2 > 255) {
        b.push_back(254);
        b.push_back(0);
        ++packets;
        column += 127;
      }
      b.push_back(static_cast<uint8_t>((p - column) * 2));
      auto word_equal = [&](int q, int r) {
        return line[2 * q] == line[2 * r] && line[2 * q + 1] == line[2 * r + 1];
      };
      int run = 1;
      while (p + run < pairs && run < 128 && word_equal(p, p + run)) ++run;
      if (run >= 2) {
        b.push_back(static_cast<uint8_t>(-run));
        b.push_back(line[2 * p]);
        b.push_back(line[2 * p + 1]);
      } else {
        int n = 0;
        while (p + n < pairs && n < 127 && !same(p + n) &&
               !(p + n + 1 < pairs && word_equal(p + n, p + n + 1)))
          ++n;
        n = std::max(n, 1);
        run = n;
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), line + 2 * p, line + 2 * (p + n));
      }
      ++packets;
      p += run;
      column = p;
    }
    b[count_at] = static_cast<uint8_t>(packets);
    b[count_at + 1] = static_cast<uint8_t>(packets >> 8);
    ++lines;
  }
  b[0] = static_cast<uint8_t>(lines);
  b[1] = static_cast<uint8_t>(lines >> 8);
  return lines == 0 ? Bytes() : b;
}

}  // namespace

std::vector<uint8_t> WriteFlc(uint16_t width, uint16_t height, const std::vector<FlcFrame>& frames,
                              uint32_t speed_ms) {
  Bytes out(128, 0);
  std::vector<uint32_t> starts;
  for (size_t k = 0; k < frames.size(); ++k) {
    const FlcFrame& f = frames[k];
    Bytes chunks;
    uint16_t count = 0;
    const Bytes colours = Colours(f.palette, k == 0 ? nullptr : &frames[k - 1].palette);
    if (!colours.empty()) {
      Chunk(chunks, 4, colours);
      ++count;
    }
    const bool whole =
        k == 0 || LastColumnChanged(frames[k - 1].pixels.data(), f.pixels.data(), width, height);
    const Bytes pixels =
        whole ? Brun(f.pixels.data(), width, height)
              : DeltaFlc(frames[k - 1].pixels.data(), f.pixels.data(), width, height);
    if (!pixels.empty()) {
      Chunk(chunks, whole ? 15 : 7, pixels);
      ++count;
    }
    starts.push_back(static_cast<uint32_t>(out.size()));
    const size_t at = out.size();
    Put32(out, 0);
    Put16(out, 0xF1FA);
    Put16(out, count);
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), chunks.begin(), chunks.end());
    Set32(out, at, static_cast<uint32_t>(out.size() - at));
  }
  Set32(out, 0, static_cast<uint32_t>(out.size()));
  out[4] = 0x12;
  out[5] = 0xAF;
  out[6] = static_cast<uint8_t>(frames.size());
  out[7] = static_cast<uint8_t>(frames.size() >> 8);
  out[8] = static_cast<uint8_t>(width);
  out[9] = static_cast<uint8_t>(width >> 8);
  out[10] = static_cast<uint8_t>(height);
  out[11] = static_cast<uint8_t>(height >> 8);
  out[12] = 8;  // bits per pixel
  out[14] = 3;  // flags: written completely
  Set32(out, 16, speed_ms);
  out[56] = out[58] = 1;  // square pixels
  if (!starts.empty()) Set32(out, 80, starts[0]);
  if (starts.size() > 1) Set32(out, 84, starts[1]);
  return out;
}

}  // namespace kltool
