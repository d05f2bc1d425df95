// The TIFF reader: the byte order, the chain of image file directories (later ones override
// earlier ones; a chain that comes back to a directory already read, or points past the end,
// is a broken file), then an image of the width, length and bits per pixel whose bands are
// mapped onto the strip.
//
// A picture shows the right way up: the strip's first row is the top row (orientation 1, the
// default) or, for orientation 4, the bottom row; other orientations (mirrored or turned) are
// refused rather than shown wrongly. Compressed data, several strips and separate planes are
// refused too. RGB pixels are turned into the blue-green-red order of the true-colour modes as
// the picture is read, so a 24-bit picture is read at once whatever preload says.
#include "image/tiff_reader.h"

#include <set>
#include <vector>

#include "expr/expressions.h"
#include "expr/settings.h"
#include "image/band_mapping.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/picture_input.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "startup/program.h"

namespace kesto {
namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// What the directories say, with the defaults of the format.
struct TiffFields {
  uint32_t width = 0, length = 0;
  uint32_t bits_per_sample = 8;
  bool mixed_bits = false;  // samples of different sizes
  uint32_t samples = 1;
  uint32_t compression = 1;
  uint32_t photometric = 1;
  uint32_t orientation = 1;
  uint32_t planar = 1;
  bool has_strip = false;
  uint32_t strip_offset = 0;
  uint32_t strip_count = 0;
};

class TiffParse {
 public:
  TiffParse(PictureInput& input, bool big_endian) : input_(input), big_(big_endian) {}

  uint16_t U16(const uint8_t* p) const { return big_ ? Be16(p) : Le16(p); }
  uint32_t U32(const uint8_t* p) const { return big_ ? Be32(p) : Le32(p); }
  // A SHORT from the first two bytes of the value field, a LONG from all four.
  bool Value(uint16_t type, const uint8_t* field, uint32_t& out) const {
    if (type != kShort && type != kLong) return false;
    out = type == kShort ? U16(field) : U32(field);
    return true;
  }

  bool Directories(uint32_t first, TiffFields& f);

 private:
  bool Entry(const uint8_t* e, TiffFields& f);
  bool BitsPerSample(uint16_t type, uint32_t count, const uint8_t* field, TiffFields& f);

  PictureInput& input_;
  bool big_;
};

bool TiffParse::Directories(uint32_t offset, TiffFields& f) {
  std::set<uint32_t> seen;
  while (offset != 0) {
    if (!seen.insert(offset).second) return false;  // a loop
    uint8_t count_bytes[2];
    if (!input_.Seek(offset) || !input_.Read(count_bytes, 2)) return false;
    const uint32_t count = U16(count_bytes);
    std::vector<uint8_t> entries(count * 12 + 4);
    if (!input_.Read(entries.data(), static_cast<uint32_t>(entries.size()))) return false;
    for (uint32_t k = 0; k < count; ++k)
      if (!Entry(&entries[k * 12], f)) return false;
    offset = U32(&entries[count * 12]);
  }
  return true;
}

bool TiffParse::BitsPerSample(uint16_t type, uint32_t count, const uint8_t* field, TiffFields& f) {
  if (type != kShort || count == 0 || count > 4) return false;
  uint8_t values[8];
  if (count <= 2) {
    std::copy(field, field + 4, values);
  } else {
    // more than fits in the field: the field holds their offset
    const uint32_t back = input_.position();
    if (!input_.Seek(U32(field)) || !input_.Read(values, count * 2) || !input_.Seek(back))
      return false;
  }
  f.bits_per_sample = U16(values);
  f.mixed_bits = false;
  for (uint32_t i = 1; i < count; ++i)
    if (U16(values + 2 * i) != f.bits_per_sample) f.mixed_bits = true;
  return true;
}

bool TiffParse::Entry(const uint8_t* e, TiffFields& f) {
  const uint16_t tag = U16(e), type = U16(e + 2);
  const uint32_t count = U32(e + 4);
  const uint8_t* field = e + 8;
  uint32_t v = 0;
  switch (tag) {
    case 256:
      Value(type, field, f.width);
      return true;
    case 257:
      Value(type, field, f.length);
      return true;
    case 258:
      return BitsPerSample(type, count, field, f);
    case 259:
      Value(type, field, f.compression);
      return true;
    case 262:
      Value(type, field, f.photometric);
      return true;
    case 273:
      if (!Value(type, field, v)) return true;
      f.has_strip = true;
      f.strip_offset = v;
      f.strip_count = count;
      return true;
    case 274:
      Value(type, field, f.orientation);
      return true;
    case 277:
      Value(type, field, f.samples);
      return true;
    case 284:
      Value(type, field, f.planar);
      return true;
    default:
      return true;  // every other tag is ignored
  }
}

// Turns red-green-blue pixels into blue-green-red, band by band.
void SwapRedBlue(HandleManager& handles, DataSegment& data, uint16_t image) {
  ImageRecordView rec(data, image);
  pc::Memory& memory = handles.machine().memory();
  const uint32_t band_rows = rec.band_rows();
  for (uint32_t row = 0; row < rec.ysize(); row += band_rows) {
    const auto band = static_cast<uint16_t>(rec.handle() + row / band_rows);
    const uint32_t bytes = std::min(band_rows, rec.ysize() - row) * rec.row_bytes();
    const uint32_t at = handles.HandleOpen(band).Linear();
    uint8_t* p = memory.Raw() + at;
    for (uint32_t i = 0; i + 2 < bytes; i += 3) std::swap(p[i], p[i + 2]);
    memory.NoteWritten(at, bytes);
    handles.HandleTouchClose(band);
  }
}

}  // namespace

LoadResult ReadTiff(Program& program) {
  PictureInput input(program);
  // 1
  uint8_t h[8];
  if (!input.Read(h, 8)) return {0, LoadFailure::kFormat};
  const bool big = h[0] == 'M' && h[1] == 'M';
  if (!big && !(h[0] == 'I' && h[1] == 'I')) return {0, LoadFailure::kFormat};
  TiffParse parse(input, big);
  // 2
  TiffFields f;
  if (!parse.Directories(parse.U32(h + 4), f)) return {0, LoadFailure::kFormat};
  // 3
  const uint32_t bits = f.bits_per_sample * f.samples;
  const bool rgb = bits == 24 && f.samples == 3;
  if (f.width == 0 || f.width > 0xFFFF || f.length == 0 || f.length > 0xFFFF || !f.has_strip ||
      f.strip_count != 1 || f.compression != 1 || f.mixed_bits ||
      (f.samples > 1 && (f.planar != 1 || !rgb || f.photometric != 2)) ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24) ||
      (f.orientation != 1 && f.orientation != 4))
    return {0, LoadFailure::kFormat};
  const uint32_t row_bytes = (bits * f.width + 7) / 8;
  if (row_bytes > kMaxMappedRowBytes) return {0, LoadFailure::kMemory};
  if (f.strip_offset > input.size() ||
      uint64_t{row_bytes} * f.length > input.size() - f.strip_offset)
    return {0, LoadFailure::kFormat};
  const uint16_t image =
      CreateImage(program.heap(), program.handles(), static_cast<uint16_t>(f.width),
                  static_cast<uint16_t>(f.length), static_cast<uint8_t>(bits), 0);
  if (image == 0) return {0, LoadFailure::kMemory};
  MapBandsOntoFile(program.handles(), program.data(), image, input.file(),
                   input.start() + f.strip_offset, f.orientation == 1,
                   program.expr().settings().preload != 0 && !rgb);
  if (rgb) SwapRedBlue(program.handles(), program.data(), image);
  return {image, LoadFailure::kNone};
}

}  // namespace kesto
