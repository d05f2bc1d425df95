// Copies column units of an image onto the drawing surface for the transition patterns: a
// table of the image's rows (band and offset), the band of the current row kept open, and the
// bytes of each plane written through the surface's row access (banks, planes, interleaves and
// the unchained layout). An image whose pixels are not laid out as the screen's (other bits,
// fewer planes, the other HiColor layout) goes through the transfer engine instead, which
// converts. Single units are held back and copied on Flush in the order of their rows (and
// plane by plane), so that many scattered units open each band and select each bank and plane
// once, not once a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {
class Memory;
}

namespace kesto {

class DrawingSurface;
class HandleManager;
class NearHeap;
class TransferEngine;

class UnitCopier {
 public:
  // The image pixel for screen column x, row y is (x − origin x, y − origin y), in columns.
  UnitCopier(DrawingSurface& surface, HandleManager& handles, NearHeap& heap,
             TransferEngine& engine, uint16_t image, int32_t origin_x, int32_t origin_y);
  ~UnitCopier() { Close(); }
  UnitCopier(const UnitCopier&) = delete;
  UnitCopier& operator=(const UnitCopier&) = delete;

  // Columns xa, xa + stride, ... up to xb of the image row belonging at screen row source_y,
  // onto screen row y; the parts outside the image are left alone.
  void CopyRow(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t source_y);
  // Writes the single units held back so far (see below).
  void Flush();
  // Flushes and closes the open band.
  void Close();

  // The first and last screen pixel of column x, and the column of pixel px.
  int32_t FirstPixel(int32_t x) const { return x * pixels_per_unit_; }
  int32_t LastPixel(int32_t x) const { return x * pixels_per_unit_ + pixels_per_unit_ - 1; }

 private:
  struct ImageRow {
    uint16_t band;
    uint32_t offset;
  };
  struct HeldUnit {
    int32_t y;
    int32_t x;
    int32_t image_row;
    uint8_t bytes[4];  // the unit's bytes, or its byte in each plane
  };
  static constexpr std::size_t kMaxHeld = 65536;
  const uint8_t* SourceRow(int32_t image_row);
  void CloseBand();
  void CopyDirect(int32_t xa, int32_t y, int32_t xb, int32_t stride, const uint8_t* row);
  void CopyThroughEngine(int32_t xa, int32_t y, int32_t xb, int32_t stride, int32_t image_row);

  DrawingSurface& surface_;
  HandleManager& handles_;
  pc::Memory& memory_;
  TransferEngine& engine_;
  uint16_t image_;
  int32_t origin_x_, origin_y_;
  std::vector<ImageRow> rows_;
  int32_t columns_ = 0;  // column units in an image row
  int32_t pixels_per_unit_ = 1;
  uint32_t unit_bytes_ = 1;
  uint32_t plane_bytes_ = 0;
  int screen_planes_ = 1;
  bool direct_ = false;
  bool unchained_ = false;
  bool packed_ = true;
  bool holds_units_ = false;
  std::vector<HeldUnit> held_;
  uint16_t open_band_ = 0;
  uint32_t band_linear_ = 0;
};

}  // namespace kesto
