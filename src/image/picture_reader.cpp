// Reading the picture format: the header and palette, then the bands. Blocks that hold whole
// rows stay on the file (read and unpacked when a band is first opened, or at once with
// `set preload on`); unpacked data is mapped onto the file the same way; blocks that end
// inside rows are unpacked now.
#include "image/picture_reader.h"

#include <algorithm>
#include <optional>

#include "expr/expressions.h"
#include "expr/settings.h"
#include "image/band_file.h"
#include "image/image_create.h"
#include "image/image_planes.h"
#include "image/image_record.h"
#include "image/picture_input.h"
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

// No band may need more than one 64 KB block when it is opened.
constexpr uint32_t kMaxBandBytes = 0x10000;

uint16_t PaletteKindOf(uint16_t type) {
  switch (type) {
    case 1:
      return kKindCgaPalette;
    case 2:
      return kKindPaletteIrgb;
    case 3:
      return kKindPalette64;
    case 4:
      return kKindPalette256;
    case 5:
      return kKindPalette16;
    default:
      return 0;
  }
}

struct Header {
  uint16_t xsize = 0, ysize = 0;
  int16_t xoff = 0, yoff = 0;
  uint8_t bits = 0, extra = 0;
  ModeName mode = 0;
  uint16_t palette_type = 0, palette_length = 0;
};

// 1: the header up to the palette.
std::optional<Header> ReadHeader(PictureInput& input, const std::array<uint8_t, 12>& first) {
  std::array<uint8_t, 17> h{};
  std::copy(first.begin(), first.end(), h.begin());
  if (!input.Read(h.data() + 12, 5)) return std::nullopt;
  Header head;
  head.xsize = Le16(&h[2]);
  head.ysize = Le16(&h[4]);
  head.xoff = static_cast<int16_t>(Le16(&h[6]));
  head.yoff = static_cast<int16_t>(Le16(&h[8]));
  head.bits = h[10];
  if (h[10] & 7) {
    head.bits = h[10] & 0x0F;
    head.extra = h[10] >> 4;
  }
  const uint8_t second = h[11] == 0xFF ? 0 : h[11];
  head.mode = MakeModeName(static_cast<char>(h[12]), static_cast<char>(second));
  if (h[12] != 0 && h[12] < 'A' && head.bits == 8) {
    // a text mode picture: 16-bit character cells
    head.bits = 16;
    head.xsize = static_cast<uint16_t>(head.xsize / 2);
  }
  const uint8_t b = head.bits;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24) return std::nullopt;
  head.palette_type = Le16(&h[13]);
  head.palette_length = Le16(&h[15]);
  if (head.palette_type == 4 && head.palette_length == 48) head.palette_type = 5;
  return head;
}

// 2: the palette block, 0 when there is none; failure gives the reason.
LoadFailure ReadPalette(Program& program, PictureInput& input, const Header& head,
                        uint16_t& palette) {
  palette = 0;
  if (head.palette_length == 0) return LoadFailure::kNone;
  const uint16_t kind = PaletteKindOf(head.palette_type);
  if (kind == 0) return LoadFailure::kFormat;
  const uint16_t size = ElementSize(kind);
  std::vector<uint8_t> bytes(head.palette_length);
  if (!input.Read(bytes.data(), head.palette_length)) return LoadFailure::kFormat;
  palette = program.heap().NearAlloc(kind, 1);
  if (palette == 0) return LoadFailure::kMemory;
  for (uint16_t i = 0; i < size; ++i)
    program.data().Write8(static_cast<uint16_t>(palette + i), i < bytes.size() ? bytes[i] : 0);
  return LoadFailure::kNone;
}

class BandReader {
 public:
  BandReader(Program& program, PictureInput& input, uint16_t image)
      : program_(program),
        input_(input),
        rec_(program.data(), image),
        handles_(program.handles()),
        preload_(program.expr().settings().preload != 0) {}

  LoadFailure Unpacked();
  LoadFailure Packed(uint16_t blocks);

 private:
  uint32_t RowsOfBand(uint32_t band) const {
    const uint32_t first = band * rec_.band_rows();
    return std::min<uint32_t>(rec_.band_rows(), rec_.ysize() - first);
  }
  uint32_t RuleRows() const {
    return BandsFor(rec_.xsize(), rec_.ysize(), rec_.bits(), rec_.extra_planes()).band_rows;
  }
  // Gives the image its bands of `band_rows` rows; a band too large to open fails as memory.
  LoadFailure Bands(uint32_t band_rows) {
    const uint64_t plane = uint64_t{band_rows} * rec_.row_bytes();
    const uint64_t band =
        rec_.extra_planes() == 0 ? plane : (rec_.extra_planes() + 1u) * ((plane + 15) / 16 * 16);
    if (band == 0 || band > kMaxBandBytes) return LoadFailure::kMemory;
    return AllocateBands(handles_, rec_, static_cast<uint16_t>(band_rows)) ? LoadFailure::kNone
                                                                           : LoadFailure::kMemory;
  }
  LoadFailure MappedBlocks(uint16_t blocks, uint16_t unpacked);
  LoadFailure UnpackNow(uint16_t blocks);

  Program& program_;
  PictureInput& input_;
  ImageRecordView rec_;
  HandleManager& handles_;
  bool preload_;
};

// 4: the bands, band 0 first, each with its planes one after the other.
LoadFailure BandReader::Unpacked() {
  const uint32_t planes = rec_.extra_planes() + 1u;
  const uint64_t bytes = uint64_t{rec_.row_bytes()} * rec_.ysize() * planes;
  if (bytes > input_.remaining()) return LoadFailure::kFormat;
  if (const LoadFailure why = Bands(RuleRows()); why != LoadFailure::kNone) return why;
  const uint32_t start = input_.start() + input_.position();
  if (planes == 1) {
    MapBandsOnFile(handles_, rec_, input_.file(), start, false);
  } else {
    uint32_t at = start;
    const uint32_t bands = (uint32_t{rec_.ysize()} + rec_.band_rows() - 1) / rec_.band_rows();
    for (uint32_t band = 0; band < bands; ++band) {
      const uint32_t plane_bytes = RowsOfBand(band) * rec_.row_bytes();
      for (uint32_t p = 0; p < planes; ++p, at += plane_bytes) {
        handles_.HandleMapEntry(
            PlaneEntry(handles_, static_cast<uint16_t>(rec_.handle() + band), static_cast<int>(p)),
            input_.file(), at);
      }
    }
  }
  if (preload_) ReadBandsNow(handles_, rec_);
  return LoadFailure::kNone;
}

LoadFailure BandReader::Packed(uint16_t blocks) {
  // 5: the first block's header tells whether its blocks hold whole rows
  const uint32_t start = input_.position();
  uint8_t head[4];
  if (!input_.Read(head, 4) || !input_.Seek(start)) return LoadFailure::kFormat;
  const uint16_t unpacked = Le16(head + 2);
  if (unpacked != 0 && unpacked % rec_.row_bytes() == 0) return MappedBlocks(blocks, unpacked);
  return UnpackNow(blocks);
}

// 5a-c: one block a band and plane, each handle mapped onto its block.
LoadFailure BandReader::MappedBlocks(uint16_t blocks, uint16_t unpacked) {
  const uint32_t row_bytes = rec_.row_bytes();
  const uint32_t planes = rec_.extra_planes() + 1u;
  const uint32_t band_rows = unpacked / row_bytes;
  const uint32_t bands = blocks / planes;
  // the blocks must make whole bands that cover the rows exactly
  if (blocks % planes != 0 || band_rows > rec_.ysize() || bands * band_rows < rec_.ysize() ||
      (bands - 1) * band_rows >= rec_.ysize())
    return LoadFailure::kFormat;
  // a
  if (const LoadFailure why = Bands(band_rows); why != LoadFailure::kNone) return why;
  // b: plane by plane, band by band
  const uint8_t method = rec_.bits() == 16 ? 2 : 1;
  const uint32_t header = method == 1 ? 5 : 4;
  pc::Memory& memory = program_.machine().memory();
  for (uint32_t p = 0; p < planes; ++p) {
    for (uint32_t band = 0; band < bands; ++band) {
      const uint32_t at = input_.position();  // from the picture's first byte
      uint8_t block_head[4];
      if (!input_.Read(block_head, 4)) return LoadFailure::kFormat;
      const uint16_t length = Le16(block_head), size = Le16(block_head + 2);
      const uint32_t wanted = RowsOfBand(band) * row_bytes;
      // every block unpacks to its band's rows (the last band's may be written whole)
      if (length < header || length - 4u > input_.remaining() || size < wanted ||
          size > band_rows * row_bytes)
        return LoadFailure::kFormat;
      const uint16_t band_handle = static_cast<uint16_t>(rec_.handle() + band);
      const uint16_t entry = PlaneEntry(handles_, band_handle, static_cast<int>(p));
      if (preload_) {
        // read and unpack now; the band stays resident as the file's copy
        std::vector<uint8_t> block(length);
        std::copy(block_head, block_head + 4, block.begin());
        if (!input_.Read(block.data() + 4, length - 4u)) return LoadFailure::kFormat;
        std::vector<uint8_t> out(size);
        if (Unpack(method, block, out) != size) return LoadFailure::kFormat;
        const uint32_t address =
            handles_.HandleOpen(band_handle).Linear() + p * uint32_t{rec_.plane_paragraphs()} * 16;
        memory.WriteBlock(address, {out.data(), std::min<size_t>(out.size(), wanted)});
        handles_.HandleClose(band_handle);
        // opening the band may have read its earlier planes from this file
        if (program_.files().FileSeek(
                input_.file(), static_cast<int32_t>(input_.start() + input_.position()), 0) < 0)
          return LoadFailure::kFormat;
      } else if (!input_.Skip(length - 4u)) {
        return LoadFailure::kFormat;
      }
      MapPackedEntry(handles_, entry, input_.file(), input_.start() + at, length, method);
    }
  }
  return LoadFailure::kNone;
}

// 6: blocks that end inside rows: unpacked now, each plane's rows running on from block to
// block.
LoadFailure BandReader::UnpackNow(uint16_t blocks) {
  const uint8_t method = rec_.bits() == 16 ? 2 : 1;
  const uint32_t header = method == 1 ? 5 : 4;
  const uint32_t plane_bytes = rec_.row_bytes() * rec_.ysize();
  const int planes = rec_.extra_planes() + 1;
  if (const LoadFailure why = Bands(RuleRows()); why != LoadFailure::kNone) return why;
  uint32_t used = 0;
  for (int p = 0; p < planes; ++p) {
    std::vector<uint8_t> pixels(plane_bytes);
    uint32_t filled = 0;
    while (filled < plane_bytes) {
      if (used == blocks) return LoadFailure::kFormat;
      uint8_t head[4];
      if (!input_.Read(head, 4)) return LoadFailure::kFormat;
      const uint16_t total = Le16(head), unpacked = Le16(head + 2);
      if (total < header || unpacked == 0) return LoadFailure::kFormat;
      std::vector<uint8_t> block(total);
      std::copy(head, head + 4, block.begin());
      if (!input_.Read(block.data() + 4, total - 4u)) return LoadFailure::kFormat;
      std::vector<uint8_t> out(unpacked);
      if (Unpack(method, block, out) != unpacked) return LoadFailure::kFormat;
      const uint32_t room = std::min<uint32_t>(unpacked, plane_bytes - filled);
      std::copy_n(out.begin(), room, pixels.begin() + filled);
      filled += room;
      ++used;
    }
    StorePlane(program_, rec_.record(), p, pixels.data());
  }
  return used == blocks ? LoadFailure::kNone : LoadFailure::kFormat;
}

}  // namespace

LoadResult ReadPictureFile(Program& program, PictureInput& input,
                           const std::array<uint8_t, 12>& first) {
  NearHeap& heap = program.heap();
  const std::optional<Header> head = ReadHeader(input, first);
  if (!head) return {0, LoadFailure::kFormat};
  // 2
  uint16_t palette = 0;
  if (const LoadFailure why = ReadPalette(program, input, *head, palette);
      why != LoadFailure::kNone)
    return {0, why};
  // 3
  uint8_t count_bytes[2];
  if (!input.Read(count_bytes, 2)) {
    if (palette) heap.NearFree(palette);
    return {0, LoadFailure::kFormat};
  }
  const uint16_t blocks = Le16(count_bytes);
  const uint16_t image = CreateImageRecord(heap, head->xsize, head->ysize, head->bits, head->extra);
  if (image == 0) {
    if (palette) heap.NearFree(palette);
    return {0, LoadFailure::kMemory};
  }
  ImageRecordView rec(program.data(), image);
  rec.set_mode_name(head->mode);
  rec.set_xoff(head->xoff);
  rec.set_yoff(head->yoff);
  rec.set_palette(palette);  // the record owns it now
  if (rec.row_bytes() == 0 || rec.ysize() == 0) return {image, LoadFailure::kNone};
  BandReader bands(program, input, image);
  const LoadFailure why = blocks == 0 ? bands.Unpacked() : bands.Packed(blocks);
  // 7
  if (why != LoadFailure::kNone) {
    heap.NearFree(image);
    return {0, why};
  }
  return {image, LoadFailure::kNone};
}

}  // namespace kesto
