// topic: a PNG as a picture or clip file for one video mode. Palette modes take a palette
// PNG's own palette and indexes, and quantise any other image (quantise.h); two-colour modes
// take a pixel as lit when its luminance is at least half; HiColor and true-colour modes get
// the pixels' own colours.
#include <algorithm>
#include <fstream>
#include <span>
#include <vector>

#include "image/image_create.h"
#include "image/picture_file.h"
#include "picture_tools.h"
#include "png_pixels.h"
#include "quantise.h"
#include "video/mode_table.h"

namespace kltool {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Layout { kIndexed256, kPlanar16, kTwoColour, kHiColor, kTrueColour };

// `bits` counts the bits per pixel within one plane, and an image has `extra_planes + 1` planes:
// 16-colour planar is 1 bit with 3 extra planes.
struct Target {
  kesto::ModeName mode = 0;
  Layout layout = Layout::kIndexed256;
  uint8_t bits = 8, extra_planes = 0;
};

// Takes a mode name of one or two characters. An unknown name, a text mode or a pixel format
// without a Layout gives nullopt, which Topic reports.
std::optional<Target> TargetOf(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  const kesto::ModeName name = kesto::ModeNameOf(text);
  const kesto::ModeRecord* mode = kesto::FindMode(name);
  if (mode == nullptr || kesto::IsTextMode(name)) return std::nullopt;
  Target t{name, Layout::kIndexed256, mode->bits, mode->extra_planes};
  const char digit = kesto::SecondChar(name);
  if (mode->bits == 8 && mode->extra_planes == 0) return t;
  // The comma expression sets the layout and then returns `t`; the lines below use the same form.
  if (mode->bits == 1 && mode->extra_planes == 3) return t.layout = Layout::kPlanar16, t;
  if (mode->bits == 1 && mode->extra_planes == 0) return t.layout = Layout::kTwoColour, t;
  // The second character of the name tells the two 16-bit formats apart, and Convert tests it
  // again to pack the pixels.
  if (mode->bits == 16 && (digit == '1' || digit == '2')) return t.layout = Layout::kHiColor, t;
  if (mode->bits == 24) return t.layout = Layout::kTrueColour, t;
  return std::nullopt;
}

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The image's planes, rows bottom up, and its palette in 6-bit DAC levels.
struct Converted {
  // Each plane holds row bytes * height. In planar modes plane p carries bit p of every colour
  // index.
  std::vector<Bytes> planes;
  // Three bytes per colour: 768 or 48 bytes in palette modes, empty in the others.
  Bytes palette;
  uint16_t palette_type = 0;
};

Converted Convert(const PngPixels& png, const Target& t) {
  Converted c;
  const uint32_t w = png.width, h = png.height;
  // Rounded up to whole bytes: 10 pixels of 1 bit take 2 bytes.
  const uint32_t row = (uint32_t{t.bits} * w + 7) / 8;
  // The planes start zeroed, so the one-bit layouts only need to set bits.
  c.planes.assign(t.extra_planes + 1u, Bytes(size_t{row} * h));
  auto rgb_at = [&](uint32_t x, uint32_t y) {  // y counted from the bottom
    const size_t i = (size_t{h - 1 - y} * w + x) * 3;
    return Rgb{png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]};
  };
  if (t.layout == Layout::kIndexed256 || t.layout == Layout::kPlanar16) {
    const size_t colours = t.layout == Layout::kIndexed256 ? 256 : 16;
    Quantised q;
    // The PNG's own palette is kept only if it fits the mode; 200 colours for a 16-colour mode are
    // quantised from the RGB pixels instead.
    bool own = !png.palette.empty() && png.palette.size() <= colours;
    if (own) {
      q.palette = png.palette;
      q.indexes = png.indexes;
    } else {
      q = Quantise(png.rgb, colours);
    }
    // Filled up with black, so the stored palette always has the mode's full 256 or 16 colours.
    q.palette.resize(colours, Rgb{0, 0, 0});
    for (const Rgb& colour : q.palette)
      for (uint8_t v : colour) c.palette.push_back(static_cast<uint8_t>(v >> 2));
    c.palette_type = colours == 256 ? 4 : 5;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // The flip to bottom-up order: y = 0 reads the last row of the PNG.
        const uint8_t index = q.indexes[size_t{h - 1 - y} * w + x];
        if (colours == 256) {
          c.planes[0][size_t{y} * row + x] = index;
          continue;
        }
        // Index 5 sets the pixel's bit in planes 0 and 2.
        for (int p = 0; p < 4; ++p)
          if (index & (1 << p)) c.planes[p][size_t{y} * row + x / 8] |= 0x80 >> (x % 8);
      }
    }
    return c;
  }
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = rgb_at(x, y);
      uint8_t* out = c.planes[0].data() + size_t{y} * row;
      if (t.layout == Layout::kTwoColour) {
        // The weights add up to 1000, so the sum is luminance in thousandths: a grey of 128 is
        // lit, one of 127 is not.
        if (299 * p[0] + 587 * p[1] + 114 * p[2] >= 128 * 1000) out[x / 8] |= 0x80 >> (x % 8);
      } else if (t.layout == Layout::kHiColor) {
        // Mode digit 1 packs 5-5-5 bits, digit 2 packs 5-6-5. Pure red becomes 0x7C00 or 0xF800.
        const uint16_t v =
            kesto::SecondChar(t.mode) == '1'
                ? static_cast<uint16_t>(((p[0] & 0xF8) << 7) | ((p[1] & 0xF8) << 2) | (p[2] >> 3))
                : static_cast<uint16_t>(((p[0] & 0xF8) << 8) | ((p[1] & 0xFC) << 3) | (p[2] >> 3));
        out[2 * x] = static_cast<uint8_t>(v);
        out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        // the number red << 16 | green << 8 | blue, low byte first
        out[3 * x] = p[2];
        out[3 * x + 1] = p[1];
        out[3 * x + 2] = p[0];
      }
    }
  }
  return c;
}

bool PictureBytes(const PngPixels& png, const Target& t, const TopicArgs& args, Bytes& out,
                  std::string& error) {
  const Converted c = Convert(png, t);
  const auto w = static_cast<uint16_t>(png.width), h = static_cast<uint16_t>(png.height);
  const kesto::BandLayout bands = kesto::BandsFor(w, h, t.bits, t.extra_planes);
  const uint32_t row = (uint32_t{t.bits} * w + 7) / 8;
  // A full band must stay within 16 bits of length before packing. The product is taken in 64 bits
  // so that it can't wrap around and pass.
  if (uint64_t{bands.band_rows} * row > 0xFFFF) {
    error = "rows too long for a picture's blocks";
    return false;
  }
  Bytes& b = out;
  Put16(b, 0x1234);
  Put16(b, w);
  Put16(b, h);
  Put16(b, static_cast<uint16_t>(args.xoff));
  Put16(b, static_cast<uint16_t>(args.yoff));
  // Extra planes in the high four bits, bits per pixel in the low: 0x31 for 16-colour planar, 0x08
  // for 256 colours.
  b.push_back(static_cast<uint8_t>(t.extra_planes * 16 + t.bits));
  const char digit = kesto::SecondChar(t.mode);
  // The digit comes before the letter, and 0xFF stands for a name without a digit. Topng reads the
  // mode back from these two bytes, at offsets 11 and 12.
  b.push_back(digit != 0 ? static_cast<uint8_t>(digit) : 0xFF);
  b.push_back(static_cast<uint8_t>(kesto::FirstChar(t.mode)));
  Put16(b, c.palette_type);
  Put16(b, static_cast<uint16_t>(c.palette.size()));
  b.insert(b.end(), c.palette.begin(), c.palette.end());
  // Counts the blocks of all planes together, so it must match what the loops below append.
  Put16(b, static_cast<uint16_t>(bands.band_count * c.planes.size()));
  // plane by plane, band by band from the bottom
  for (const Bytes& plane : c.planes) {
    for (uint32_t first = 0; first < h; first += bands.band_rows) {
      // The last band takes what is left: 480 rows in bands of 200 give 200, 200 and 80.
      const uint32_t rows = std::min<uint32_t>(bands.band_rows, h - first);
      const std::span<const uint8_t> part(plane.data() + size_t{first} * row, size_t{rows} * row);
      // 16-bit pixels are packed as word runs, every other depth as marker runs.
      const Bytes block = t.bits == 16 ? kesto::PackWordRuns(part) : kesto::PackMarkerRuns(part);
      b.insert(b.end(), block.begin(), block.end());
    }
  }
  return true;
}

// Stores the pixels plain when the whole file fits a 16-bit length, and packs them only when it
// doesn't.
bool ClipBytes(const PngPixels& png, const Target& t, const TopicArgs& args, Bytes& out,
               std::string& error) {
  const uint8_t code = static_cast<uint8_t>(t.extra_planes * 16 + t.bits);
  if (code != 0x01 && code != 0x08 && code != 0x31) {
    error = "a clip file holds 1-bit, 16-colour planar and 256-colour pixels only";
    return false;
  }
  if (png.width > 2048 || png.height > 2048) {
    error = "a clip file is at most 2048 pixels a side";
    return false;
  }
  const Converted c = Convert(png, t);
  Bytes data;
  for (const Bytes& plane : c.planes) data.insert(data.end(), plane.begin(), plane.end());
  // Ten bytes that both forms share; `length` is the size of the whole file, these bytes included.
  auto header = [&](uint16_t length) {
    Put16(out, length);
    Put16(out, static_cast<uint16_t>(png.width));
    Put16(out, static_cast<uint16_t>(png.height));
    Put16(out, static_cast<uint16_t>(args.xoff));
    Put16(out, static_cast<uint16_t>(args.yoff));
  };
  // 11 is the header plus the pixel code. 320 by 200 in 256 colours makes 64,011 bytes and stays
  // plain; 320 by 240 would need 76,811 and is packed.
  if (11 + data.size() <= 0xFFFF) {
    header(static_cast<uint16_t>(11 + data.size()));
    out.push_back(code);
    out.insert(out.end(), data.begin(), data.end());
    return true;
  }
  // packed: one run of marker runs over the planes, each but the last padded to a paragraph
  Bytes padded;
  for (size_t p = 0; p < c.planes.size(); ++p) {
    padded.insert(padded.end(), c.planes[p].begin(), c.planes[p].end());
    // Makes the next plane start at a multiple of 16: 100 bytes grow to 112. The plain form above
    // has no such padding.
    if (p + 1 < c.planes.size()) padded.resize((padded.size() + 15) / 16 * 16, 0);
  }
  const Bytes block = kesto::PackMarkerRuns(padded);
  const size_t runs = block.size() - 4;  // the marker and its runs, without the two lengths
  if (12 + runs > 0xFFFF) {
    error = "too large for a clip file, even packed";
    return false;
  }
  // 12 is the header, the 0xFF that stands before the code in the packed form, and the code
  // itself.
  header(static_cast<uint16_t>(12 + runs));
  out.push_back(0xFF);
  out.push_back(code);
  out.insert(out.end(), block.begin() + 4, block.end());
  return true;
}

}  // namespace

// The mode is checked before the PNG is read, and the output is opened only once all its bytes are
// ready, so a refused image leaves an existing file untouched.
int Topic(const TopicArgs& args, std::ostream& err) {
  const std::optional<Target> target = TargetOf(args.mode);
  if (!target) {
    err << "kltool: topic writes for the 256-colour, 16-colour planar, two-colour, HiColor and "
           "true-colour modes; not for mode \""
        << args.mode << "\"\n";
    return 1;
  }
  PngPixels png;
  std::string error;
  if (!ReadPng(args.in, png, error)) {
    err << "kltool: " << args.in.string() << ": " << error << "\n";
    return 1;
  }
  std::string ext = args.out.extension().string();
  // Lower-cased so that .CLP counts as a clip too; any extension other than .clp gives a picture.
  // The lambda takes unsigned char because tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  Bytes bytes;
  const bool made = ext == ".clp" ? ClipBytes(png, *target, args, bytes, error)
                                  : PictureBytes(png, *target, args, bytes, error);
  if (!made) {
    err << "kltool: " << args.in.string() << ": " << error << "\n";
    return 1;
  }
  std::ofstream out(args.out, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    err << "kltool: cannot write " << args.out.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kltool
