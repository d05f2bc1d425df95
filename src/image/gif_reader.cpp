// The GIF reader: signature and screen descriptor, blocks up to the first image (extensions
// skipped, a local colour table replacing the global one), the palette, then the image's LZW
// data decoded row by row (in the four passes of an interlaced image) into the bands.
//
// In modes of more than 8 bits per pixel the image takes the mode's pixel size and each pixel
// the colour number of its palette entry (RgbToColour of the file's 8-bit components), so the
// picture shows in its own colours there. Text modes cannot show a picture: the load fails.
#include "image/gif_reader.h"

#include <array>
#include <vector>

#include "image/band_writer.h"
#include "image/gif_lzw.h"
#include "image/gif_stream.h"
#include "image/image_create.h"
#include "image/image_record.h"
#include "image/index_rows.h"
#include "image/picture_input.h"
#include "memory/data_segment.h"
#include "memory/far_arena.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "memory/near_kinds.h"
#include "pc/machine.h"
#include "startup/program.h"
#include "video/default_colours.h"
#include "video/video.h"

namespace kesto {
namespace {

// The decoder's work area: the LZW tables, then the input buffer.
constexpr uint16_t kWorkParagraphs = 1540;
constexpr uint16_t kBufferOffset = kLzwTableBytes;
static_assert(kLzwTableBytes + kGifBufferBytes <= kWorkParagraphs * 16u);

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;

struct ColourTable {
  int entries = 0;  // 0: none
  std::array<uint8_t, 768> rgb{};
};

bool ReadTable(GifStream& in, uint8_t flags, ColourTable& table) {
  if ((flags & 0x80) == 0) return true;
  table.entries = 2 << (flags & 7);
  return in.Bytes(table.rgb.data(), uint32_t(table.entries) * 3);
}

// The rows of the image from the top, in the order the file gives them.
std::vector<uint32_t> RowOrder(uint32_t height, bool interlaced) {
  std::vector<uint32_t> order;
  order.reserve(height);
  if (!interlaced) {
    for (uint32_t r = 0; r < height; ++r) order.push_back(r);
    return order;
  }
  static constexpr uint32_t kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : kPasses)
    for (uint32_t r = pass[0]; r < height; r += pass[1]) order.push_back(r);
  return order;
}

class GifLoad {
 public:
  GifLoad(Program& program, PictureInput& input, uint16_t work)
      : program_(program),
        heap_(program.heap()),
        host_(program.machine().memory().Raw() + uint32_t{work} * 16),
        stream_(input, pc::FarPtr{work, kBufferOffset}, host_ + kBufferOffset) {}

  LoadResult Run();

 private:
  LoadResult Fail(LoadFailure why) {
    if (image_ != 0) heap_.NearFree(image_);
    if (palette_ != 0) heap_.NearFree(palette_);
    return {0, why};
  }
  bool MakePalette(const ColourTable& table);
  LoadFailure Decode(uint32_t width, uint32_t height, bool interlaced, int min_code_size);

  Program& program_;
  NearHeap& heap_;
  uint8_t* host_;
  GifStream stream_;
  uint16_t image_ = 0;
  uint16_t palette_ = 0;
  IndexLayout layout_;
  std::array<uint32_t, 256> colours_{};
};

bool GifLoad::MakePalette(const ColourTable& table) {
  const DrawingSurface& s = program_.video().surface();
  palette_ = heap_.NearAlloc(kKindPalette256, 1);
  if (palette_ == 0) return false;
  std::array<uint8_t, 768> entries = DefaultColourTable();
  // the top entries in 256-colour modes (the pixels follow), entry 0 on in others
  const int first = s.max_colour == 255 && table.entries != 0 ? 256 - table.entries : 0;
  layout_.add = static_cast<uint8_t>(first);
  std::array<uint8_t, 768> rgb8{};
  for (int i = 0; i < 768; ++i) rgb8[i] = uint8_t((entries[i] << 2) | (entries[i] >> 4));
  for (int i = 0; i < table.entries * 3; ++i) {
    entries[first * 3 + i] = table.rgb[i] >> 2;
    rgb8[first * 3 + i] = table.rgb[i];
  }
  program_.data().WriteBlock(palette_, entries);
  if (s.bits_per_pixel > 8) {
    for (int i = 0; i < 256; ++i)
      colours_[i] =
          program_.video().palette().RgbToColour(rgb8[3 * i], rgb8[3 * i + 1], rgb8[3 * i + 2]);
    layout_.colours = &colours_;
  }
  return true;
}

LoadResult GifLoad::Run() {
  const DrawingSurface& s = program_.video().surface();
  if (s.text_mode()) return Fail(LoadFailure::kFormat);
  // 1
  uint8_t head[13];
  if (!stream_.Bytes(head, 13)) return Fail(LoadFailure::kFormat);
  ColourTable table;
  if (!ReadTable(stream_, head[10], table)) return Fail(LoadFailure::kFormat);
  // 2
  uint8_t descriptor[9];
  for (;;) {
    const int block = stream_.Byte();
    if (block == kExtension) {
      stream_.BeginSubBlocks();
      if (stream_.Byte() < 0 || !stream_.SkipSubBlocks()) return Fail(LoadFailure::kFormat);
    } else if (block == kImage) {
      if (!stream_.Bytes(descriptor, 9)) return Fail(LoadFailure::kFormat);
      if (descriptor[8] & 0x80) {
        table = ColourTable{};
        if (!ReadTable(stream_, descriptor[8], table)) return Fail(LoadFailure::kFormat);
      }
      break;
    } else {
      // the end of the file, the trailer or anything else before an image
      return Fail(LoadFailure::kFormat);
    }
  }
  const uint16_t width = Le16(descriptor + 4), height = Le16(descriptor + 6);
  if (width == 0 || height == 0) return Fail(LoadFailure::kFormat);
  // 3
  if (!MakePalette(table)) return Fail(LoadFailure::kMemory);
  image_ =
      CreateImage(heap_, program_.handles(), width, height, s.bits_per_pixel, s.extra_planes());
  if (image_ == 0) return Fail(LoadFailure::kMemory);
  ImageRecordView rec(program_.data(), image_);
  rec.set_palette(palette_);
  palette_ = 0;  // the record owns it now
  rec.set_mode_name(s.current_mode);
  layout_.bits = s.bits_per_pixel;
  layout_.planes = static_cast<uint8_t>(s.extra_planes() + 1);
  // 4
  const int min_code_size = stream_.Byte();
  if (min_code_size < 2 || min_code_size > 9) return Fail(LoadFailure::kFormat);
  const LoadFailure decoded = Decode(width, height, (descriptor[8] & 0x40) != 0, min_code_size);
  if (decoded != LoadFailure::kNone) return Fail(decoded);
  // 5: one more block must follow the image
  if (stream_.Byte() < 0) return Fail(LoadFailure::kFormat);
  const uint16_t image = image_;
  image_ = 0;
  return {image, LoadFailure::kNone};
}

LoadFailure GifLoad::Decode(uint32_t width, uint32_t height, bool interlaced, int min_code_size) {
  GifLzw lzw(host_, min_code_size);
  stream_.BeginSubBlocks();
  BandWriter writer(program_.handles(), program_.data(), image_);
  std::vector<uint8_t> indices(width);
  std::vector<uint8_t*> planes(layout_.planes);
  for (const uint32_t top_row : RowOrder(height, interlaced)) {
    uint32_t written = 0;
    // a bad code, or data (or the file) that ends before the last pixel, is a broken image
    if (lzw.Fill(stream_, indices.data(), width, written) != GifLzw::Status::kMore) {
      writer.Finish();
      return LoadFailure::kFormat;
    }
    const uint32_t row = height - 1 - top_row;
    for (uint8_t p = 0; p < layout_.planes; ++p) planes[p] = writer.Row(row, p);
    ConvertIndexRow(layout_, indices.data(), width, planes.data());
  }
  writer.Finish();
  // the rest of the data sub-blocks, through their terminator
  if (!stream_.SkipSubBlocks()) return LoadFailure::kFormat;
  return LoadFailure::kNone;
}

}  // namespace

LoadResult ReadGif(Program& program) {
  PictureInput input(program);
  HandleManager& handles = program.handles();
  const uint16_t work = handles.FarAllocRetry(kWorkParagraphs);
  if (work == 0) return {0, LoadFailure::kMemory};
  LoadResult result = GifLoad(program, input, work).Run();
  handles.arena().FarFree(work);
  return result;
}

}  // namespace kesto
