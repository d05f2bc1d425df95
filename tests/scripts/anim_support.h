// Support for the animation cases: a small FLI writer (64-level colours, BRUN, LC, COPY and
// BLACK chunks), a DFF writer, PNG frames for kltool toflc, ffmpeg's decode of a FLIC file as
// the peer, and a run of kestort on a library holding the script and its files.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "video_run_support.h"

namespace anim_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Low byte first; bits above the sixteenth are dropped.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites four bytes that must already be there, for sizes known only after the data has been
// written.
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Chunk(Bytes& out, uint16_t type, const Bytes& data) {
  // The size counts its own four bytes and the two of the type, so a chunk without data, such as
  // BLACK, has size 6.
  Put32(out, static_cast<uint32_t>(data.size() + 6));
  Put16(out, type);
  out.insert(out.end(), data.begin(), data.end());
}

// One frame of an FLI file: 8-bit colour numbers, top line first.
struct Image {
  // Pixels must hold width x height bytes before At is used, since it does no range check.
  int width = 0, height = 0;
  Bytes pixels;
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The FLI chunks, each written the simplest valid way.
inline Bytes Colour64(int first, const std::vector<std::array<uint8_t, 3>>& levels) {
  Bytes b;
  // One packet covers the whole change: the number of colours to pass over, the number to set,
  // then three levels for each.
  Put16(b, 1);
  b.push_back(static_cast<uint8_t>(first));
  // 256 does not fit in a byte, so the format writes it as 0.
  b.push_back(static_cast<uint8_t>(levels.size() == 256 ? 0 : levels.size()));
  for (const auto& l : levels) b.insert(b.end(), l.begin(), l.end());
  return b;
}
inline Bytes BrunFills(const Image& im) {
  Bytes b;
  for (int y = 0; y < im.height; ++y) {
    // The packet count at the head of a line stays 0, as a line ends when its width is filled.
    b.push_back(0);
    for (int x = 0; x < im.width;) {
      int run = 1;
      const uint8_t v = im.pixels[static_cast<size_t>(y) * im.width + x];
      // The count is a signed byte in which a positive value means a fill, so a longer run is
      // split at 127.
      while (x + run < im.width && run < 127 &&
             im.pixels[static_cast<size_t>(y) * im.width + x + run] == v)
        ++run;
      b.push_back(static_cast<uint8_t>(run));
      b.push_back(v);
      x += run;
    }
  }
  return b;
}
inline Bytes LcLiterals(const Image& before, const Image& now) {
  // The first and last changed lines bound the chunk; unchanged lines between them are still
  // written, with no packets.
  int first = -1, last = -1;
  for (int y = 0; y < now.height; ++y) {
    for (int x = 0; x < now.width; ++x) {
      if (before.pixels[static_cast<size_t>(y) * now.width + x] !=
          now.pixels[static_cast<size_t>(y) * now.width + x]) {
        if (first < 0) first = y;
        last = y;
      }
    }
  }
  Bytes b;
  // Equal pictures give one line without packets, which keeps the chunk valid.
  if (first < 0) first = last = 0;
  Put16(b, static_cast<uint32_t>(first));
  Put16(b, static_cast<uint32_t>(last - first + 1));
  for (int y = first; y <= last; ++y) {
    Bytes packets;
    // Column is where the last packet ended, because each skip counts from there and not from the
    // left edge.
    int count = 0, column = 0;
    const uint8_t* a = &before.pixels[static_cast<size_t>(y) * now.width];
    const uint8_t* c = &now.pixels[static_cast<size_t>(y) * now.width];
    for (int x = 0; x < now.width;) {
      if (a[x] == c[x]) {
        ++x;
        continue;
      }
      // A packet ends at the first equal pixel or after 100, which keeps the count a positive
      // signed byte, meaning literal bytes here.
      int n = 0;
      while (x + n < now.width && n < 100 && a[x + n] != c[x + n]) ++n;
      // A change from x 9 to 20 becomes skip 9, count 12 and twelve colours. Skips are single
      // bytes, which suits frames up to 256 wide.
      packets.push_back(static_cast<uint8_t>(x - column));
      packets.push_back(static_cast<uint8_t>(n));
      packets.insert(packets.end(), c + x, c + x + n);
      ++count;
      x += n;
      column = x;
    }
    // The count goes before the packets but is known only after them, so they are gathered
    // separately first.
    b.push_back(static_cast<uint8_t>(count));
    b.insert(b.end(), packets.begin(), packets.end());
  }
  return b;
}

// A FLIC file of the given frames, each a list of (type, data) chunks.
using Chunks = std::vector<std::pair<uint16_t, Bytes>>;
inline Bytes Flic(uint16_t magic, int width, int height, const std::vector<Chunks>& frames) {
  // The 128-byte header is reserved as zeros and filled in last, when the total size is known.
  Bytes out(128, 0);
  for (const Chunks& chunks : frames) {
    const size_t at = out.size();
    // A placeholder for the frame size, set below once the chunks are in.
    Put32(out, 0);
    Put16(out, 0xF1FA);
    Put16(out, static_cast<uint32_t>(chunks.size()));
    // Eight reserved bytes complete the 16-byte frame header.
    out.insert(out.end(), 8, 0);
    for (const auto& [type, data] : chunks) Chunk(out, type, data);
    // The frame size includes its own header.
    Set32(out, at, static_cast<uint32_t>(out.size() - at));
  }
  Set32(out, 0, static_cast<uint32_t>(out.size()));
  out[4] = static_cast<uint8_t>(magic);
  out[5] = static_cast<uint8_t>(magic >> 8);
  // Only the low byte of the frame count is set, so a file can have up to 255 frames.
  out[6] = static_cast<uint8_t>(frames.size());
  out[8] = static_cast<uint8_t>(width);
  out[9] = static_cast<uint8_t>(width >> 8);
  out[10] = static_cast<uint8_t>(height);
  out[11] = static_cast<uint8_t>(height >> 8);
  out[12] = 8;
  return out;
}

// A DFF file: frames of (xsize, ysize, xoff, yoff, data).
struct DffFrame {
  // Sizes are unsigned but offsets are signed, so a frame may lie left of or below the point it is
  // shown at.
  uint16_t xsize, ysize;
  int16_t xoff, yoff;
  Bytes data;
};
inline Bytes Dff(uint8_t bits, const std::vector<DffFrame>& frames) {
  Bytes b;
  Put16(b, static_cast<uint32_t>(frames.size()));
  b.push_back(bits);
  b.push_back(0);
  // Offsets count from the start of the data area behind the table: with 9 and 8 bytes of data,
  // the frames start at 0 and 9.
  uint32_t offset = 0;
  for (const DffFrame& f : frames) {
    Put32(b, offset);
    Put32(b, static_cast<uint32_t>(f.data.size()));
    Put16(b, f.xsize);
    Put16(b, f.ysize);
    Put16(b, static_cast<uint16_t>(f.xoff));
    Put16(b, static_cast<uint16_t>(f.yoff));
    offset += static_cast<uint32_t>(f.data.size());
  }
  // The data must follow in the order of the table, or the offsets would point at the wrong frame.
  for (const DffFrame& f : frames) b.insert(b.end(), f.data.begin(), f.data.end());
  return b;
}

// A palette PNG of 8-bit colour numbers (top line first) and 8-bit palette entries.
inline bool WritePalettePng(const fs::path& path, const Image& im,
                            const std::array<uint8_t, 768>& palette) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(im.width);
  image.height = static_cast<png_uint_32>(im.height);
  // With this format the pixels are palette numbers and the palette has three bytes for each of
  // its 256 entries.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  return png_image_write_to_file(&image, path.c_str(), 0, im.pixels.data(), 0, palette.data()) != 0;
}

// The frames ffmpeg decodes from a FLIC file, as RGB bytes top line first.
inline std::vector<Bytes> FfmpegFrames(const fs::path& dir, const std::string& file, int width,
                                       int height) {
  // Passthrough writes each decoded frame once, so the position in the output is the frame number;
  // by default ffmpeg could repeat or drop frames to hold a rate.
  const host::test::ProcessResult r =
      host::test::RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", file, "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-fps_mode", "passthrough", "frames.rgb"},
                             dir);
  // A fatal assertion is not possible in a function that returns a value, so callers check the
  // number of frames instead.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string bytes = host::test::ReadFile(dir / "frames.rgb");
  const size_t frame = static_cast<size_t>(width) * height * 3;
  std::vector<Bytes> frames;
  // A piece shorter than a frame at the end is ignored, and the test for zero keeps an empty frame
  // size from looping forever.
  for (size_t at = 0; frame != 0 && at + frame <= bytes.size(); at += frame)
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + frame));
  return frames;
}

// An 8-bit level as the 6-bit colour table shows it.
inline uint8_t Dac(uint8_t v) {
  const uint8_t six = v >> 2;
  // The top two bits are repeated at the bottom so that full white stays full: 255 gives 63 and
  // then 255 again, while 200 gives 50 and then 203.
  return static_cast<uint8_t>((six << 2) | (six >> 4));
}

class AnimRunTest : public video_test::VideoRunTest {
 protected:
  void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Runs `script` on a library of intro.txt and `members` (files in the test's folder).
  video_test::VideoRun RunWith(const std::string& script, const std::vector<std::string>& members) {
    // The stream is a temporary, closed at the end of the statement, so the script is on disk
    // before kltool reads it.
    std::ofstream(dir_ / "intro.txt", std::ios::binary) << script;
    std::vector<std::string> create = {host::test::ToolPath("kltool").string(), "create", "show.kl",
                                       "intro.txt"};
    create.insert(create.end(), members.begin(), members.end());
    const host::test::ProcessResult made = host::test::RunProcess(create, dir_);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    // A test may run several scripts in one folder; without this, a run that wrote nothing would
    // be judged by the output of the one before.
    fs::remove(dir_ / "out.txt");
    fs::remove(dir_ / "screen.png");
    std::vector<std::string> argv = {host::test::ToolPath("kestort").string(), "--headless",
                                     "--max-time=30", "--screenshot=screen.png"};
    for (const char* w : {"show", "intro", "/s", "/d", "/e"}) argv.push_back(w);
    const host::test::ProcessResult run = host::test::RunProcess(argv, dir_);
    video_test::VideoRun result;
    result.exit_code = run.exit_code;
    result.err = run.err;
    // A script that sends nothing leaves no file, and the result's text then stays empty.
    if (fs::exists(dir_ / "out.txt")) result.out = host::test::ReadFile(dir_ / "out.txt");
    video_test::ReadPng(dir_ / "screen.png", result.screen);
    return result;
  }
};

}  // namespace anim_test
