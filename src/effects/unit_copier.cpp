// Column units from the image's rows to the screen, directly or through the transfer engine.
#include "effects/unit_copier.h"

#include <algorithm>

#include "image/image_record.h"
#include "image/transfer.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/surface.h"

namespace kesto {

// Carries column units from an image's memory bands to the screen. The constructor settles once
// whether the image's bytes can be copied as they lie, and builds the row table. CopyRow then
// clips each request and sends it one of three ways: through the transfer engine, into the list of
// held single units, or straight to the screen as a run. Flush and the direct runs both read
// through SourceRow, which keeps one band open at a time. Held units reach the screen only at a
// Flush, so anything drawn over them must come after one.
UnitCopier::UnitCopier(DrawingSurface& surface, HandleManager& handles, NearHeap& heap,
                       TransferEngine& engine, uint16_t image, int32_t origin_x, int32_t origin_y)
    : surface_(surface),
      handles_(handles),
      memory_(handles.machine().memory()),
      engine_(engine),
      image_(image),
      origin_x_(origin_x),
      origin_y_(origin_y) {
  const ImageRecordView rec(heap.data(), image);
  const DrawingSurface& s = surface;
  unit_bytes_ = s.bits_per_pixel > 8 ? s.BytesPerPixel() : 1;
  pixels_per_unit_ = s.bits_per_pixel > 8 ? 1 : s.pixels_per_byte;
  packed_ = s.state.plane_family == PlaneFamily::kPacked;
  unchained_ = s.interleave == kUnchained && s.state.plane_family == PlaneFamily::kVgaPlanes;
  screen_planes_ = packed_ ? 1 : s.extra_planes() + 1;
  // The source holds one byte per pixel in a single run here, and the plane follows from x mod 4.
  // Counting one screen plane lets an image without extra planes pass the direct_ test below.
  if (unchained_) {
    pixels_per_unit_ = 1;
    screen_planes_ = 1;
  }
  plane_bytes_ = uint32_t{rec.plane_paragraphs()} * 16;
  const char image_kind = SecondChar(rec.mode_name()), screen_kind = SecondChar(s.current_mode);
  // Two 16-bit images can still differ in pixel layout, so an equal bit count alone does not allow
  // a direct copy.
  const bool other_hicolor = rec.bits() == 16 && image_kind != screen_kind &&
                             (image_kind == '1' || image_kind == '2') &&
                             (screen_kind == '1' || screen_kind == '2');
  direct_ = rec.handle() != 0 && rec.bits() == s.bits_per_pixel &&
            rec.extra_planes() + 1 >= screen_planes_ && !other_hicolor;
  // column units in a row: a byte each at 8 or fewer bits (whole bytes), else a pixel
  columns_ = s.bits_per_pixel > 8
                 ? rec.xsize()
                 : static_cast<int32_t>((uint32_t{rec.xsize()} * s.bits_per_pixel + 7) / 8);
  if (unchained_) columns_ = rec.xsize();
  // A held unit has room for four bytes: either one whole packed unit, or one byte for each of up
  // to four planes.
  holds_units_ =
      unchained_ || (packed_ && unit_bytes_ <= 4) || (screen_planes_ <= 4 && unit_bytes_ == 1);
  // Without a handle the row table stays empty, so CopyRow returns at its range check and
  // SourceRow is never reached.
  if (rec.handle() == 0) return;
  // the row table: band handle and offset of every image row
  const uint16_t band_rows = std::max<uint16_t>(rec.band_rows(), 1);
  rows_.resize(rec.ysize());
  // Bands have consecutive handles. With 100 rows to a band, row 250 lies in handle + 2 at 50 ×
  // row_bytes.
  for (uint32_t r = 0; r < rows_.size(); ++r)
    rows_[r] = {static_cast<uint16_t>(rec.handle() + r / band_rows),
                (r % band_rows) * rec.row_bytes()};
}

void UnitCopier::Flush() {
  if (held_.empty()) return;
  DrawingSurface& s = surface_;
  // in the order of the image rows, so that each band is opened once and each bank of the
  // screen selected once (the rows of a unit and of its source are the same but in effect 19)
  std::sort(held_.begin(), held_.end(), [](const HeldUnit& a, const HeldUnit& b) {
    return a.image_row != b.image_row ? a.image_row < b.image_row : a.x < b.x;
  });
  // All source bytes are fetched before the first write, so the plane passes below can revisit the
  // units without reopening bands.
  for (HeldUnit& u : held_) {
    const uint8_t* first =
        SourceRow(u.image_row) + static_cast<uint32_t>(u.x - origin_x_) * unit_bytes_;
    if (packed_ && !unchained_) {
      std::copy(first, first + unit_bytes_, u.bytes);
    } else {
      for (int p = 0; p < (unchained_ ? 1 : screen_planes_); ++p)
        u.bytes[p] = first[static_cast<uint32_t>(p) * plane_bytes_];
    }
  }
  if (packed_ && !unchained_) {
    for (const HeldUnit& u : held_)
      s.WriteRowBytes(u.y, static_cast<uint32_t>(u.x) * unit_bytes_, u.bytes, unit_bytes_);
    held_.clear();
    return;
  }
  const int planes = unchained_ ? 4 : screen_planes_;
  for (int p = 0; p < planes; ++p) {
    bool selected = false;
    for (const HeldUnit& u : held_) {
      // Unit x = 6 belongs to plane 2 (6 & 3) at byte 1 (6 / 4). A plane that no held unit uses is
      // not selected at all.
      if (unchained_ && (u.x & 3) != p) continue;
      if (!selected) s.SelectPlane(static_cast<uint8_t>(p));
      selected = true;
      if (unchained_) {
        s.WriteRowBytes(u.y, static_cast<uint32_t>(u.x) / 4, &u.bytes[0], 1);
      } else {
        s.WriteRowBytes(u.y, static_cast<uint32_t>(u.x), &u.bytes[p], 1);
      }
    }
  }
  s.state.current_plane = kUnknownPlane;
  held_.clear();
}

void UnitCopier::Close() {
  // Flush may itself open a band, so it has to come before CloseBand. A second Close finds nothing
  // held and no band open, and does nothing.
  Flush();
  CloseBand();
}

void UnitCopier::CloseBand() {
  if (open_band_ == 0) return;
  handles_.HandleClose(open_band_);
  open_band_ = 0;
}

// The row must already be range-checked. The pointer serves only until another band is opened or
// this one is closed.
const uint8_t* UnitCopier::SourceRow(int32_t image_row) {
  const ImageRow& row = rows_[static_cast<size_t>(image_row)];
  if (row.band != open_band_) {
    // switching bands closes the one before
    CloseBand();
    band_linear_ = handles_.HandleOpen(row.band).Linear();
    open_band_ = row.band;
  }
  return memory_.Raw() + band_linear_ + row.offset;
}

// Clipping on the left moves xa by whole strides: with origin 10, xa 5 and stride 4 it becomes 13,
// the first of 5, 9, 13 inside the image. Rows outside the image or the screen are dropped.
void UnitCopier::CopyRow(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t source_y) {
  const int32_t image_row = source_y - origin_y_;
  if (image_row < 0 || image_row >= static_cast<int32_t>(rows_.size())) return;
  if (y < 0 || y >= surface_.row_count() || stride < 1) return;
  // the part inside the image, keeping the stride's columns
  if (xa < origin_x_) xa += (origin_x_ - xa + stride - 1) / stride * stride;
  xb = std::min(xb, origin_x_ + columns_ - 1);
  if (xa > xb || xa < 0) return;
  // direct_ is fixed at construction, so nothing is ever held back on the engine path and no flush
  // is needed.
  if (!direct_) {
    CopyThroughEngine(xa, y, xb, stride, image_row);
  } else if (xa == xb && holds_units_) {
    held_.push_back({y, xa, image_row, {0, 0, 0, 0}});
    if (held_.size() >= kMaxHeld) Flush();
  } else {
    // whole runs are written at once, after the units held back before them
    Flush();
    // SourceRow is called after the Flush because Flush can switch bands, which would leave an
    // earlier pointer stale.
    CopyDirect(xa, y, xb, stride, SourceRow(image_row));
  }
}

void UnitCopier::CopyDirect(int32_t xa, int32_t y, int32_t xb, int32_t stride, const uint8_t* row) {
  DrawingSurface& s = surface_;
  const uint8_t* first = row + static_cast<uint32_t>(xa - origin_x_) * unit_bytes_;
  if (unchained_) {
    // pixel x lies in plane x mod 4 at byte x / 4: one plane at a time
    for (uint8_t plane = 0; plane < 4; ++plane) {
      bool selected = false;
      for (int32_t x = xa; x <= xb; x += stride) {
        if ((x & 3) != plane) continue;
        if (!selected) s.SelectPlane(plane);
        selected = true;
        s.WriteRowBytes(y, static_cast<uint32_t>(x) / 4, first + (x - xa), 1);
      }
    }
    s.state.current_plane = kUnknownPlane;
    return;
  }
  // A packed screen makes one pass with no plane selection. Otherwise each pass reads its bytes
  // plane_bytes_ further on in the image.
  for (int p = 0; p < screen_planes_; ++p) {
    if (!packed_) s.SelectPlane(static_cast<uint8_t>(p));
    const uint8_t* source = first + static_cast<uint32_t>(p) * plane_bytes_;
    if (stride == 1) {
      s.WriteRowBytes(y, static_cast<uint32_t>(xa) * unit_bytes_, source,
                      static_cast<uint32_t>(xb - xa + 1) * unit_bytes_);
      continue;
    }
    for (int32_t x = xa; x <= xb; x += stride)
      s.WriteRowBytes(y, static_cast<uint32_t>(x) * unit_bytes_,
                      source + static_cast<uint32_t>(x - xa) * unit_bytes_, unit_bytes_);
  }
  if (!packed_) s.state.current_plane = kUnknownPlane;
}

void UnitCopier::CopyThroughEngine(int32_t xa, int32_t y, int32_t xb, int32_t stride,
                                   int32_t image_row) {
  // With stride 1 the whole span is one transfer and the loop runs once; otherwise each unit is
  // its own. At 8 pixels a unit, columns 3 to 5 become 24 pixels, screen pixels 24 to 47.
  const int32_t run = stride == 1 ? xb - xa + 1 : 1;
  for (int32_t x = xa; x <= xb; x += stride == 1 ? run : stride) {
    const int32_t px = FirstPixel(x), pixels = run * pixels_per_unit_;
    engine_.TransferImage({image_, static_cast<int16_t>(FirstPixel(x - origin_x_)),
                           static_cast<int16_t>(image_row), static_cast<int16_t>(pixels), 1,
                           static_cast<int16_t>(px), static_cast<int16_t>(y),
                           static_cast<int16_t>(px + pixels - 1), static_cast<int16_t>(y), kOpPut});
  }
}

}  // namespace kesto
