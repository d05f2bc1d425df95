// Reading and writing the picture format, reading the clip format, and the recognition that
// sends every other format on.
#include "image/picture_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image/gif_reader.h"
#include "image/image_create.h"
#include "image/image_planes.h"
#include "image/image_record.h"
#include "image/pcx_reader.h"
#include "image/picture_input.h"
#include "image/picture_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "library/file_layer.h"
#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "memory/packing.h"
#include "pc/machine.h"
#include "startup/program.h"
#include "video/video.h"

namespace kesto {
namespace {

// Recognises, loads and saves pictures. LoadPicture reads the first 12 bytes and chooses a reader
// from them; what matches no test is tried as a clip. ReadClipFile unpacks into one host vector
// per plane, then creates the image and hands the planes to StorePlane. SavePicture goes the other
// way: a header, then each plane from LoadPlane, cut into bands and packed by one of the two run
// packers. Its writes pass through the call buffer in the data segment, in pieces of at most this
// size.
constexpr uint16_t kBufferSize = data_layout::kCallBufferSize;

// Gives the palette type number stored in the file. For 0 SavePicture writes a zero length and no
// entries.
uint16_t PaletteTypeOf(uint16_t kind) {
  switch (kind) {
    case kKindCgaPalette:
      return 1;
    case kKindPaletteIrgb:
      return 2;
    case kKindPalette64:
      return 3;
    case kKindPalette256:
      return 4;
    case kKindPalette16:
      return 5;
    default:
      return 0;
  }
}

// Takes over after the 12 bytes in h have been consumed. All pixels are decoded before the image
// is created, so a format failure leaves no image to free.
LoadResult ReadClipFile(Program& program, PictureInput& input, const std::array<uint8_t, 12>& h) {
  const uint16_t length = Le16(&h[0]);
  const uint16_t xsize = Le16(&h[2]), ysize = Le16(&h[4]);
  const auto xoff = static_cast<int16_t>(Le16(&h[6])), yoff = static_cast<int16_t>(Le16(&h[8]));
  // 0xFF in place of the layout code marks packed data and moves the code to byte 11, which
  // otherwise already holds pixels.
  const bool packed = h[10] == 0xFF;
  const uint8_t code = packed ? h[11] : h[10];
  static constexpr uint8_t kCodes[] = {0x01, 0x02, 0x04, 0x08, 0x11, 0x12, 0x31};
  if (std::find(std::begin(kCodes), std::end(kCodes), code) == std::end(kCodes) || length == 0 ||
      xsize == 0 || xsize > 2048 || ysize == 0 || ysize > 2048)
    return {0, LoadFailure::kFormat};
  // The low four bits are bits per pixel and the high four the extra planes: 0x31 is 1 bit in four
  // planes.
  const uint8_t bits = code & 0x0F, extra = code >> 4;
  const int planes = extra + 1;
  const uint32_t row_bytes = (uint32_t{bits} * xsize + 7) / 8;
  const uint32_t plane_bytes = row_bytes * ysize;
  std::vector<std::vector<uint8_t>> plane_pixels(planes, std::vector<uint8_t>(plane_bytes));
  if (!packed) {
    // The length word counts the 11 header bytes too: 8 x 2 pixels at 1 bit in one plane need 11 +
    // 2 = 13.
    if (uint32_t{length} != 11 + planes * plane_bytes) return {0, LoadFailure::kFormat};
    // byte 11, already read, is the first data byte
    std::vector<uint8_t> data(planes * plane_bytes);
    data[0] = h[11];
    if (data.size() > 1 && !input.Read(data.data() + 1, static_cast<uint32_t>(data.size() - 1)))
      return {0, LoadFailure::kFormat};
    for (int p = 0; p < planes; ++p)
      std::copy_n(data.begin() + p * plane_bytes, plane_bytes, plane_pixels[p].begin());
  } else {
    // Packed data needs the 12 header bytes and at least the marker byte.
    if (length < 13) return {0, LoadFailure::kFormat};
    std::vector<uint8_t> runs(length - 12u);
    if (!input.Read(runs.data(), length - 12u)) return {0, LoadFailure::kFormat};
    const std::vector<uint8_t>* in = &runs;
    // marker runs filling plane 0, then each further plane from the next paragraph boundary
    const uint32_t stride = (plane_bytes + 15) / 16 * 16;
    // Only the planes before the last are padded: four planes of 20 bytes have a stride of 32 and
    // take 3 * 32 + 20 = 116 bytes.
    std::vector<uint8_t> out(stride * (planes - 1) + plane_bytes);
    size_t r = 1, w = 0;
    const uint8_t marker = (*in)[0];
    // Stops at the end of the output, so a run that is too long is cut off.
    auto put = [&](uint8_t b, size_t count) {
      for (size_t i = 0; i < count && w < out.size(); ++i) out[w++] = b;
    };
    // Ending early is no failure: a truncated run leaves the loop and the bytes not reached stay
    // zero.
    while (r < in->size() && w < out.size()) {
      const uint8_t b = (*in)[r++];
      if (b != marker) {
        put(b, 1);
        continue;
      }
      if (r >= in->size()) break;
      size_t count = (*in)[r++];
      // A zero count says that a 16-bit count follows: marker, 0, 0x2C, 0x01, v stands for 300
      // times v.
      if (count == 0) {
        if (r + 2 > in->size()) break;
        count = Le16(&(*in)[r]);
        r += 2;
      }
      if (r >= in->size()) break;
      put((*in)[r++], count);
    }
    for (int p = 0; p < planes; ++p)
      std::copy_n(out.begin() + p * stride, plane_bytes, plane_pixels[p].begin());
  }
  const uint16_t image = CreateImage(program.heap(), program.handles(), xsize, ysize, bits, extra);
  if (image == 0) return {0, LoadFailure::kMemory};
  ImageRecordView rec(program.data(), image);
  rec.set_xoff(xoff);
  rec.set_yoff(yoff);
  for (int p = 0; p < planes; ++p) StorePlane(program, image, p, plane_pixels[p].data());
  return {image, LoadFailure::kNone};
}

}  // namespace

LoadResult LoadPicture(Program& program) {
  PictureInput input(program);
  std::array<uint8_t, 12> h{};
  if (!input.Read(h.data(), 12)) return {0, LoadFailure::kFormat};
  // Byte 11 is where SavePicture puts the second mode character or 0xFF. Testing it as well as the
  // magic matters because a clip could have 0x1234 as its length word.
  const bool digit = h[11] == 0xFF || (h[11] >= '0' && h[11] <= '9');
  // the other formats go to their own readers, which read from the file's first byte
  LoadResult (*reader)(Program&) = nullptr;
  if (h[0] == 'G' && h[1] == 'I' && h[2] == 'F') {
    reader = ReadGif;
  } else if (h[0] == 0x34 && h[1] == 0x12 && digit) {
    // This reader gets the header bytes already read, so the input must not be moved back.
    return ReadPictureFile(program, input, h);
  } else if (h[0] == 10 && h[1] <= 16 && h[2] == 1 && h[3] >= 1 && h[3] <= 8) {
    reader = ReadPcx;
  } else if (h[0] == 0 && h[1] == 0 && h[2] == 2 && h[3] == 0 && h[4] == 0 && h[5] == 0 &&
             h[6] == 0 && h[7] == 0) {
    // only TGA files without an identification field: with one, the first bytes could as
    // well begin a clip file (its length word)
    reader = ReadTga;
  } else if ((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M')) {
    reader = ReadTiff;
  }
  if (reader != nullptr) {
    // Undoes the 12-byte read, relative to the current position.
    if (program.files().FileSeek(program.input_file(), -12, 1) < 0)
      return {0, LoadFailure::kFormat};
    return reader(program);
  }
  return ReadClipFile(program, input, h);
}

// --- writing ------------------------------------------------------------------------------------

std::vector<uint8_t> PackMarkerRuns(std::span<const uint8_t> in) {
  // 1: the marker is the least frequent byte value (the lowest of equals)
  std::array<uint32_t, 256> counts{};
  for (const uint8_t b : in) ++counts[b];
  const uint8_t marker =
      static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  // 2
  std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(in.size()),
                              static_cast<uint8_t>(in.size() >> 8), marker};
  // 3
  for (size_t i = 0; i < in.size();) {
    // The cap keeps the count within the 16-bit form; a longer run continues as another one.
    size_t run = 1;
    while (i + run < in.size() && in[i + run] == in[i] && run < 0xFFFF) ++run;
    // A coded run takes at least three bytes, so up to three equal bytes gain nothing from it. The
    // marker value itself must be coded even when single, or the reader would take it for the
    // start of a run.
    if (run <= 3 && in[i] != marker) {
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                 in.begin() + static_cast<std::ptrdiff_t>(i + run));
    } else {
      out.push_back(marker);
      if (run < 256) {
        out.push_back(static_cast<uint8_t>(run));
      } else {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(static_cast<uint8_t>(run >> 8));
      }
      out.push_back(in[i]);
    }
    i += run;
  }
  // 4
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

// Codes little-endian words as groups, each led by a count word. 1 to 0x7FFF means that many
// literal words follow; 0x8001 to 0xFFFD is a negated run length followed by the one repeated
// word. A A A A B becomes 0xFFFC, A, 1, B. An odd last byte would not be coded, but rows of 16-bit
// pixels have an even length.
std::vector<uint8_t> PackWordRuns(std::span<const uint8_t> in) {
  const size_t words = in.size() / 2;
  auto word = [&](size_t i) { return static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)); };
  // The first two bytes are filled in at the end with the packed size, these four header bytes
  // included.
  std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(in.size()),
                              static_cast<uint8_t>(in.size() >> 8)};
  auto put = [&](uint16_t w) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  };
  size_t literal_start = 0;
  auto flush = [&](size_t end) {
    for (size_t i = literal_start; i < end;) {
      const size_t n = std::min<size_t>(end - i, 0x7FFF);
      put(static_cast<uint16_t>(n));
      for (size_t k = 0; k < n; ++k) put(word(i + k));
      i += n;
    }
  };
  for (size_t i = 0; i < words;) {
    size_t run = 1;
    while (i + run < words && word(i + run) == word(i) && run < 0x7FFF) ++run;
    if (run >= 3) {
      // Pending literals must go out before the run to keep the order of the words.
      flush(i);
      put(static_cast<uint16_t>(0x10000 - run));
      put(word(i));
      i += run;
      literal_start = i;
    } else {
      // Short runs stay pending, as literal_start does not move; coding a pair would save nothing.
      i += run;
    }
  }
  flush(words);
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

bool SavePicture(Program& program, uint16_t file, uint16_t image) {
  ImageRecordView rec(program.data(), image);
  FileLayer& files = program.files();
  DataSegment& data = program.data();
  auto write = [&](std::span<const uint8_t> bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const uint16_t n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, kBufferSize));
      program.machine().memory().WriteBlock(data.Linear(data_layout::kCallBuffer),
                                            bytes.subspan(done, n));
      // A short write sets the DOS error and gives up, leaving what was already written in the
      // file.
      if (files.FileWrite(file, data.Far(data_layout::kCallBuffer), n) != n) {
        files.set_dos_error(28);
        return false;
      }
      done += n;
    }
    return true;
  };
  // 1-2
  const ModeName mode = program.video().surface().current_mode;
  const uint16_t palette = rec.palette();
  const uint16_t kind = palette != 0 ? program.heap().Kind(palette) : 0;
  const uint16_t type = PaletteTypeOf(kind);
  const uint16_t length = type != 0 ? ElementSize(kind) : 0;
  std::vector<uint8_t> head = {0x34, 0x12};
  auto put16 = [&](uint16_t v) {
    head.push_back(static_cast<uint8_t>(v));
    head.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(rec.xsize());
  put16(rec.ysize());
  put16(static_cast<uint16_t>(rec.xoff()));
  put16(static_cast<uint16_t>(rec.yoff()));
  // Same packing as a clip's layout code: three extra planes of 1 bit give 0x31.
  head.push_back(static_cast<uint8_t>(rec.extra_planes() * 16 + rec.bits()));
  head.push_back(SecondChar(mode) != 0 ? static_cast<uint8_t>(SecondChar(mode)) : 0xFF);
  head.push_back(static_cast<uint8_t>(FirstChar(mode)));
  put16(type);
  put16(length);
  for (uint16_t i = 0; i < length; ++i)
    head.push_back(data.Read8(static_cast<uint16_t>(palette + i)));
  // 3
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  // Rounds up, so 200 rows in bands of 64 make 4 bands, the last with 8 rows. An image without
  // data has none and is saved as a header alone.
  const uint32_t bands =
      rec.handle() == 0 ? 0 : (uint32_t{rec.ysize()} + band_rows - 1) / band_rows;
  const int planes = rec.extra_planes() + 1;
  // The number of packed blocks that follow, with all bands of one plane before the next plane.
  put16(static_cast<uint16_t>(bands * planes));
  if (!write(head)) return false;
  // 4
  const uint32_t row_bytes = rec.row_bytes();
  for (int p = 0; p < planes && bands != 0; ++p) {
    const std::vector<uint8_t> pixels = LoadPlane(program, image, p);
    for (uint32_t band = 0; band < bands; ++band) {
      const uint32_t first = band * band_rows;
      const uint32_t rows = std::min<uint32_t>(band_rows, rec.ysize() - first);
      const std::span<const uint8_t> part(pixels.data() + first * row_bytes, rows * row_bytes);
      // Each band is packed on its own, so every block carries its own sizes and, in the marker
      // form, its own marker.
      if (!write(rec.bits() == 16 ? PackWordRuns(part) : PackMarkerRuns(part))) return false;
    }
  }
  return true;
}

}  // namespace kesto
