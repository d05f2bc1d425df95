// The drawing surface: where every pixel goes. One description of the current screen (or of
// the image drawing is redirected into): the row table with the address of every scan line,
// bits per pixel and planes, the bank and plane selection, the clip window, XOR drawing, and
// the three primitives all drawing rests on (plot, read, fill). The picture, text, pointer and
// animation code reach display memory only through this class.
#pragma once

#include <cstdint>
#include <vector>

#include "video/display_records.h"
#include "video/mode_table.h"

namespace kesto {

class VideoHardware;
class NearHeap;
class HandleManager;

// One scan line: its offset in the 64 KB window and its bank (a handle while drawing into an
// image). Kept in the row table, y = 0 (the bottom line) first.
struct RowEntry {
  uint16_t offset = 0;
  uint16_t bank = 0;
};

struct ClipRect {
  int16_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

inline constexpr uint16_t kUnknownBank = 0xFFFF;
inline constexpr uint8_t kUnknownPlane = 0xFF;

// The part of the surface saved and restored as a unit.
struct SurfaceState {
  uint8_t current_plane = 0;
  uint8_t extra_planes = 0;
  PlaneFamily plane_family = PlaneFamily::kPacked;
  uint16_t plane_size = 0;  // paragraphs between planes in the image-planes family
  uint16_t draw_segment = 0;
  uint16_t page_segment = 0;
  uint16_t current_bank = kUnknownBank;
  uint8_t map_mask = 0x0F, set_reset_enable = 0, read_map = 0;  // register shadows
};

// The colours drawing uses.
struct DrawingColours {
  uint32_t drawing = 1;  // the `color` system variable (24 bits in true-colour modes)
  uint32_t second = 0;
  uint32_t text = 15;
  uint32_t text_background = 0;
};

class DrawingSurface {
 public:
  DrawingSurface(VideoHardware& hw, NearHeap& heap, HandleManager& handles, SvgaRecord& svga,
                 const bool& ega_64k);

  // --- the screen description -----------------------------------------------------------
  ModeName current_mode = 0;
  uint8_t bits_per_pixel = 16;
  uint16_t pixel_mask = 0xFFFF;
  uint8_t pixel_shift = 4;
  uint8_t pixels_per_byte = 1;
  uint16_t max_colour = 15;
  uint16_t display_segment = 0xB800;
  uint16_t interleave = 0;
  uint16_t page_bytes = 0;
  uint16_t bytes_per_line = 0;
  uint16_t pitch_override = 0;
  SurfaceState state;
  ClipRect clip{0, 0, 639, 199};
  ClipRect limits{0, 0, 639, 199};  // the whole surface
  bool xor_drawing = false;
  bool no_cli = false;
  bool drawing_redirected = false;
  int16_t point_x = 0, point_y = 0;    // the current point
  int16_t x_offset = 0, y_offset = 0;  // the coordinate offset added to script coordinates
  DrawingColours colours;
  BankRoutine bank_routine = BankRoutine::kNone;

  bool text_mode() const { return IsTextMode(current_mode); }
  uint8_t extra_planes() const { return state.extra_planes; }
  // Recomputes mask, shift, pixels per byte and highest colour from bits and planes.
  void DeriveFields();
  // Bytes per pixel of the modes with more than 8 bits: 2, or 3 for true colour.
  uint32_t BytesPerPixel() const { return bits_per_pixel == 24 ? 3 : 2; }

  // --- row table ------------------------------------------------------------------------
  // Rebuilds the table for the screen: `lines` entries, `bytes` per line, with the mode's
  // interleave, bank granularity and 64 KB rule; returns the page size in bytes (0 when a
  // page needs more than 64 KB).
  uint16_t BuildScreenRows(uint16_t lines, uint16_t bytes, uint16_t interleave_code,
                           uint32_t granularity_kb);
  const RowEntry& Row(int y) const { return rows_[static_cast<size_t>(y)]; }
  int row_count() const { return static_cast<int>(rows_.size()); }
  // A restart of the interpreter emptied the near heap: the table's block and any drawing
  // into an image are gone with it.
  void ForgetNearBlocks() {
    row_block_ = 0;
    redirections_.clear();
    drawing_redirected = false;
  }
  // The near block the table is kept in, as the interpreter's data shows it.
  uint16_t row_table_block() const { return row_block_; }

  // --- banks and planes -----------------------------------------------------------------
  void SelectBank(uint16_t bank);
  void SelectBankIfNeeded(uint16_t bank) {
    if (bank != state.current_bank) SelectBank(bank);
  }
  void SelectFamily(PlaneFamily family);
  void SelectPlane(uint8_t plane);
  void FirstPlane() { SelectPlane(0); }
  bool NextPlane();  // true when done
  void LastPlane() { SelectPlane(state.extra_planes); }
  bool PreviousPlane();  // true when done
  void SaveSurface(SurfaceState& out) const { out = state; }
  void RestoreSurface(const SurfaceState& saved);
  void SwapSurface(SurfaceState& other) { std::swap(state, other); }

  // --- drawing --------------------------------------------------------------------------
  void PlotPixel(int16_t x, int16_t y) { PlotPixelColour(x, y, colours.drawing); }
  void PlotPixelColour(int16_t x, int16_t y, uint32_t colour);
  // The colour at (x, y), or -1 outside the clip window.
  int32_t ReadPixel(int16_t x, int16_t y);
  void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clipped) {
    FillRectColour(x1, y1, x2, y2, clipped, colours.drawing);
  }
  void FillRectColour(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clipped,
                      uint32_t colour);
  void SetCurrentPoint(int16_t x, int16_t y) {
    point_x = x;
    point_y = y;
  }

  // --- bulk row access for the picture, text and pointer code ---------------------------
  // The linear address of byte `byte` of row y in the current plane, selecting the bank;
  // `contiguous` receives how many bytes follow before the 64 KB window (or band) ends.
  uint32_t RowByteAddress(int y, uint32_t byte, uint32_t& contiguous);
  // Reads, writes or fills `count` bytes from byte `byte` of row y in the current plane,
  // crossing bank boundaries as needed.
  void ReadRowBytes(int y, uint32_t byte, uint8_t* out, uint32_t count);
  void WriteRowBytes(int y, uint32_t byte, const uint8_t* in, uint32_t count);

  // --- drawing into an image ------------------------------------------------------------
  // Redirects the surface into the image record `image` (a near block of the image kind).
  void BeginImageDrawing(uint16_t image);
  // Undoes the last BeginImageDrawing: the image, or 0 when none was active.
  uint16_t EndImageDrawing();
  // Exchanges the live surface with the one the last BeginImageDrawing saved.
  uint16_t SwapImageDrawing();
  bool redirection_active() const { return !redirections_.empty(); }

 private:
  struct Redirection {
    SurfaceState state;
    std::vector<RowEntry> rows;
    uint16_t row_block;
    ClipRect clip, limits;
    uint16_t image;
    uint8_t bits;
    bool redirected;
    uint16_t display_segment;
    BankRoutine bank_routine;
    uint16_t bytes_per_line;
  };
  uint32_t Linear(uint16_t offset) const { return (uint32_t{state.draw_segment} << 4) + offset; }
  void WritePlaneRegisters();
  void ImageBank(uint16_t handle);
  void FillPlanesSlow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t colour);
  void FillPacked(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t colour);
  void PlotSubByte(uint16_t offset, uint16_t bank, int16_t x, uint32_t colour);
  void StoreRowBlock();

  VideoHardware& hw_;
  NearHeap& heap_;
  HandleManager& handles_;
  SvgaRecord& svga_;
  const bool& ega_64k_;
  std::vector<RowEntry> rows_;
  uint16_t row_block_ = 0;
  std::vector<Redirection> redirections_;
};

}  // namespace kesto
