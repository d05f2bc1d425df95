// The row table, bank and plane selection, and drawing into an image.
#include "video/surface.h"

#include <algorithm>

#include "image/image_record.h"
#include "memory/handle_manager.h"
#include "memory/near_heap.h"
#include "pc/machine.h"
#include "video/bank_switch.h"
#include "video/video_hardware.h"

namespace kesto {

// `ega_64k` is kept as a reference, so SelectFamily sees its value at the time of each call; the
// referenced object must outlive the surface.
DrawingSurface::DrawingSurface(VideoHardware& hw, NearHeap& heap, HandleManager& handles,
                               SvgaRecord& svga, const bool& ega_64k)
    : hw_(hw), heap_(heap), handles_(handles), svga_(svga), ega_64k_(ega_64k) {}

void DrawingSurface::DeriveFields() {
  const uint32_t bits = bits_per_pixel;
  // The 16-bit case is separate because the mask field holds only 16 bits. With 4 bits per pixel
  // the mask is 0x0F, the shift 2, and a byte holds 2 pixels. `bits` must not be 0, since it
  // divides 8 below.
  pixel_mask = static_cast<uint16_t>(bits >= 16 ? 0xFFFF : (1u << bits) - 1);
  pixel_shift = bits >= 16 ? 4 : bits >= 8 ? 3 : bits >= 4 ? 2 : bits >= 2 ? 1 : 0;
  pixels_per_byte = static_cast<uint8_t>(bits >= 8 ? 1 : 8 / bits);
  // A colour number spans all planes: 1 bit with 3 extra planes gives 4 bits and a highest colour
  // of 15.
  const uint32_t product = bits * (uint32_t{state.extra_planes} + 1);
  max_colour = text_mode()     ? 15
               : product >= 16 ? 0xFFFF
                               : static_cast<uint16_t>((1u << product) - 1);
}

// --- row table ----------------------------------------------------------------------------------

uint16_t DrawingSurface::BuildScreenRows(uint16_t lines, uint16_t bytes, uint16_t interleave_code,
                                         uint32_t granularity_kb) {
  rows_.assign(lines, RowEntry{});
  bytes_per_line = bytes;
  uint32_t page = 0;
  const uint32_t total = uint32_t{lines} * bytes;
  if (total > 0xFFFF && granularity_kb != 64) {
    // banks in units of the granularity, each line's offset inside its first unit
    const uint32_t g = granularity_kb * 1024;
    uint32_t offset = 0, bank = 0;
    for (uint32_t line = 0; line < lines; ++line) {
      rows_[lines - 1 - line] = {static_cast<uint16_t>(offset), static_cast<uint16_t>(bank)};
      const uint32_t next = offset + bytes;
      bank += next / g;
      offset = next % g;
    }
    page = 0;
  } else {
    const uint32_t group = interleave_code == 1 ? 2 : interleave_code == 3 ? 4 : 1;
    uint32_t largest = 0;
    for (uint32_t line = 0; line < lines; ++line) {
      const uint32_t address = (line / group) * bytes + (line % group) * 0x2000;
      rows_[lines - 1 - line] = {static_cast<uint16_t>(address),
                                 static_cast<uint16_t>(address >> 16)};
      largest = std::max(largest, address);
    }
    page = lines == 0 ? 0 : largest + bytes;
    // A page of exactly 64 KB also reports 0, as its size does not fit in 16 bits.
    if (page > 0xFFFF) page = 0;
  }
  StoreRowBlock();
  return static_cast<uint16_t>(page);
}

void DrawingSurface::StoreRowBlock() {
  // The old block is given up first, so `row_block_` must be 0 or belong to the current table. The
  // near copy has four bytes per row, offset then bank, and does not follow later changes to
  // `rows_` by itself.
  heap_.NearReleaseHeld(row_block_);
  row_block_ = heap_.NearAllocZero(2, static_cast<uint16_t>(rows_.size()));
  DataSegment& data = heap_.data();
  for (size_t i = 0; i < rows_.size(); ++i) {
    data.Write16(static_cast<uint16_t>(row_block_ + i * 4), rows_[i].offset);
    data.Write16(static_cast<uint16_t>(row_block_ + i * 4 + 2), rows_[i].bank);
  }
}

// --- banks and planes ---------------------------------------------------------------------------

void DrawingSurface::SelectBank(uint16_t bank) {
  // Both conditions matter: after SwapImageDrawing the stack still has an entry while the screen
  // is live, and then `bank` is a hardware bank instead of a handle.
  if (drawing_redirected && redirection_active()) {
    ImageBank(bank);
    return;
  }
  SwitchBank(hw_, svga_, bank_routine, bank);
  state.current_bank = bank;
}

void DrawingSurface::ImageBank(uint16_t handle) {
  const uint16_t old = state.current_bank;
  state.current_bank = handle;
  // The previous band is closed before the next is opened. Neither 0 nor the unknown marker stands
  // for an open handle.
  if (old != kUnknownBank && old != 0) handles_.HandleTouchClose(old);
  const pc::FarPtr at = handles_.HandleOpen(handle);
  state.page_segment = static_cast<uint16_t>(at.seg + (at.off >> 4));
  const uint8_t plane = state.current_plane == kUnknownPlane ? 0 : state.current_plane;
  // The plane offset is applied again because the new band has its own base segment. With page
  // segment 0x2001, plane 2 and a plane size of 0x10 paragraphs, drawing goes to 0x2021.
  state.draw_segment = static_cast<uint16_t>(state.page_segment + plane * state.plane_size);
}

void DrawingSurface::SelectFamily(PlaneFamily family) {
  if (family == PlaneFamily::kEgaPairs && !ega_64k_) family = PlaneFamily::kVgaPlanes;
  state.plane_family = family;
  // This is only the default size; BeginImageDrawing replaces it with the image's own after
  // calling here.
  state.plane_size = family == PlaneFamily::kImagePlanes ? 0x400 : 0;
}

void DrawingSurface::WritePlaneRegisters() {
  // The values come from the shadows in `state`, so RestoreSurface can reprogram the hardware from
  // a saved copy alone.
  hw_.WriteIndexed(kSequencerIndex, 0x02, state.map_mask);
  hw_.WriteIndexed(kGraphicsIndex, 0x01, state.set_reset_enable);
  hw_.WriteIndexed(kGraphicsIndex, 0x04, state.read_map);
}

void DrawingSurface::SelectPlane(uint8_t plane) {
  state.current_plane = plane;
  switch (state.plane_family) {
    case PlaneFamily::kPacked:
      break;
    case PlaneFamily::kImagePlanes:
      state.draw_segment = static_cast<uint16_t>(state.page_segment + plane * state.plane_size);
      break;
    case PlaneFamily::kVgaPlanes:
    case PlaneFamily::kEgaPairs: {
      const bool pairs = state.plane_family == PlaneFamily::kEgaPairs;
      // Plane 2 gives map mask 4 and read map 2. In the paired family, plane 1 covers two hardware
      // planes: mask 0x0C, read map 2.
      state.map_mask = static_cast<uint8_t>(pairs ? 3u << (2 * plane) : 1u << plane);
      state.set_reset_enable = 0;
      state.read_map = static_cast<uint8_t>(pairs ? 2 * plane : plane);
      // Interrupts are held off so that no handler runs between the register writes; `no_cli`
      // leaves the interrupt flag alone.
      if (!no_cli) hw_.DisableInterrupts();
      WritePlaneRegisters();
      if (!no_cli) hw_.EnableInterrupts();
      break;
    }
    case PlaneFamily::kInColor:
      if (!no_cli) hw_.DisableInterrupts();
      // Plane 1 writes 0xDF and then 0x4D. No shadows are kept for these two registers, so
      // RestoreSurface has to go through SelectPlane for this family.
      hw_.WriteIndexed(kMonoCrtc, 0x18, static_cast<uint8_t>(~((1u << plane) << 4)));
      hw_.WriteIndexed(kMonoCrtc, 0x19, static_cast<uint8_t>((1u << plane) ^ 0x4F));
      if (!no_cli) hw_.EnableInterrupts();
      break;
  }
}

bool DrawingSurface::NextPlane() {
  const int p = state.current_plane + 1;
  // Past the last plane the selection stays as it was. An unknown plane counts as done, so a loop
  // over planes ends after one pass.
  if (state.current_plane == kUnknownPlane || p > state.extra_planes) return true;
  SelectPlane(static_cast<uint8_t>(p));
  return false;
}

bool DrawingSurface::PreviousPlane() {
  const int p = int{state.current_plane} - 1;
  if (state.current_plane == kUnknownPlane || p < 0) return true;
  SelectPlane(static_cast<uint8_t>(p));
  return false;
}

void DrawingSurface::RestoreSurface(const SurfaceState& saved) {
  const uint16_t old_bank = state.current_bank;
  state = saved;
  if (saved.current_bank != old_bank && saved.current_bank != kUnknownBank) {
    // The old bank is put back for a moment so that SelectBank starts from what is really
    // selected; ImageBank needs it to close the right handle.
    state.current_bank = old_bank;
    SelectBank(saved.current_bank);
  }
  if (state.plane_family == PlaneFamily::kVgaPlanes ||
      state.plane_family == PlaneFamily::kEgaPairs) {
    // The shadows are written out even when the current plane is unknown.
    WritePlaneRegisters();
  } else if (state.current_plane != kUnknownPlane) {
    SelectPlane(state.current_plane);
  }
}

// --- bulk row access ----------------------------------------------------------------------------

uint32_t DrawingSurface::RowByteAddress(int y, uint32_t byte, uint32_t& contiguous) {
  // `y` is not checked here; callers must keep it within 0 and row_count() - 1.
  const RowEntry& row = rows_[static_cast<size_t>(y)];
  const uint32_t address = uint32_t{row.offset} + byte;
  if (drawing_redirected && redirection_active()) {
    // The bank must be selected before Linear is called, since ImageBank changes the draw segment.
    // Here the bank is a handle, so no carry from the address is added to it.
    SelectBankIfNeeded(row.bank);
    contiguous = 0x10000 - (address & 0xFFFF);
    return Linear(static_cast<uint16_t>(address));
  }
  // A carry out of 16 bits moves on to a later bank: offset 0xFF00 plus byte 0x180 gives bank + 1,
  // offset 0x80 and 0xFF80 contiguous bytes.
  SelectBankIfNeeded(static_cast<uint16_t>(row.bank + (address >> 16)));
  contiguous = 0x10000 - (address & 0xFFFF);
  return Linear(static_cast<uint16_t>(address));
}

void DrawingSurface::ReadRowBytes(int y, uint32_t byte, uint8_t* out, uint32_t count) {
  pc::Memory& memory = hw_.machine().memory();
  while (count > 0) {
    uint32_t contiguous = 0;
    const uint32_t linear = RowByteAddress(y, byte, contiguous);
    // `contiguous` is at least 1, so each pass makes progress. The address is worked out again for
    // every piece because the next one may need another bank.
    const uint32_t n = std::min(count, contiguous);
    memory.ReadBlock(linear, {out, n});
    out += n, byte += n, count -= n;
  }
}

void DrawingSurface::WriteRowBytes(int y, uint32_t byte, const uint8_t* in, uint32_t count) {
  pc::Memory& memory = hw_.machine().memory();
  while (count > 0) {
    uint32_t contiguous = 0;
    const uint32_t linear = RowByteAddress(y, byte, contiguous);
    const uint32_t n = std::min(count, contiguous);
    memory.WriteBlock(linear, {in, n});
    in += n, byte += n, count -= n;
  }
}

// --- drawing into an image ----------------------------------------------------------------------

void DrawingSurface::BeginImageDrawing(uint16_t image) {
  ImageRecordView record(heap_.data(), image);
  // 1
  Redirection saved{state,           rows_,        row_block_,     clip,
                    limits,          image,        bits_per_pixel, drawing_redirected,
                    display_segment, bank_routine, bytes_per_line};
  // The saved entry now owns the old row block; without this reset StoreRowBlock would release it.
  row_block_ = 0;
  redirections_.push_back(std::move(saved));
  drawing_redirected = true;
  // 2
  limits = {0, 0, static_cast<int16_t>(record.xsize() - 1),
            static_cast<int16_t>(record.ysize() - 1)};
  clip = limits;
  const uint8_t old_bits = bits_per_pixel, old_planes = state.extra_planes;
  bits_per_pixel = record.bits();
  state.extra_planes = record.extra_planes();
  // 3
  const uint16_t first = record.handle();
  // The handle opened here stays open until ImageBank or EndImageDrawing closes it. The previous
  // bank is left alone, so an outer image keeps its band open.
  const pc::FarPtr at = handles_.HandleOpen(first);
  const uint16_t segment = static_cast<uint16_t>(at.seg + (at.off >> 4));
  state.draw_segment = state.page_segment = display_segment = segment;
  state.current_plane = 0;
  // 4
  SelectFamily(record.extra_planes() ? PlaneFamily::kImagePlanes : PlaneFamily::kPacked);
  // This must follow SelectFamily, which sets the plane size itself.
  state.plane_size = record.plane_paragraphs();
  // 5
  const uint16_t row_bytes = static_cast<uint16_t>(record.row_bytes());
  // At least 1, because the loop below divides by it.
  const uint16_t band_rows = std::max<uint16_t>(record.band_rows(), 1);
  rows_.assign(record.ysize(), RowEntry{});
  uint16_t offset = 0, bank = first;
  for (uint32_t y = 0; y < record.ysize(); ++y) {
    // Each band has its own handle, numbered consecutively from the first. With 40 rows per band,
    // row 40 starts at offset 0 of handle first + 1. Unlike the screen table, row y is stored at
    // index y without reversal.
    if (y > 0 && y % band_rows == 0) {
      offset = 0;
      ++bank;
    } else if (y > 0) {
      offset = static_cast<uint16_t>(offset + row_bytes);
    }
    rows_[y] = {offset, bank};
  }
  bytes_per_line = row_bytes;
  StoreRowBlock();
  state.current_bank = first;
  // 7
  if (bits_per_pixel != old_bits || state.extra_planes != old_planes) DeriveFields();
}

uint16_t DrawingSurface::EndImageDrawing() {
  if (redirections_.empty()) return 0;
  Redirection saved = std::move(redirections_.back());
  redirections_.pop_back();
  // Taken before `state` is overwritten, because this handle still has to be closed at the end.
  const uint16_t image_bank = state.current_bank;
  heap_.NearReleaseHeld(row_block_);
  clip = saved.clip;
  limits = saved.limits;
  rows_ = std::move(saved.rows);
  row_block_ = saved.row_block;
  // Must be restored before RestoreSurface, which may switch the screen's bank through it.
  bank_routine = saved.bank_routine;
  display_segment = saved.display_segment;
  bytes_per_line = saved.bytes_per_line;
  // the screen's bank is selected through the screen's routine again
  drawing_redirected = saved.redirected;
  // Compared while the image's values are still live; after the restore the difference would be
  // lost.
  const bool changed =
      bits_per_pixel != saved.bits || state.extra_planes != saved.state.extra_planes;
  if (!drawing_redirected) {
    RestoreSurface(saved.state);
  } else {
    // Returning to an outer image needs no hardware access, and its band was never closed, so
    // copying the state is enough.
    state = saved.state;
  }
  bits_per_pixel = saved.bits;
  if (changed) DeriveFields();
  if (image_bank != kUnknownBank && image_bank != 0) handles_.HandleTouchClose(image_bank);
  return saved.image;
}

uint16_t DrawingSurface::SwapImageDrawing() {
  if (redirections_.empty()) return 0;
  Redirection& saved = redirections_.back();
  // Only fields are exchanged; no register is written and no handle opened or closed. The entry
  // stays on the stack, so a second call swaps everything back.
  std::swap(state, saved.state);
  std::swap(rows_, saved.rows);
  std::swap(row_block_, saved.row_block);
  std::swap(clip, saved.clip);
  std::swap(limits, saved.limits);
  std::swap(bits_per_pixel, saved.bits);
  std::swap(drawing_redirected, saved.redirected);
  std::swap(display_segment, saved.display_segment);
  std::swap(bank_routine, saved.bank_routine);
  std::swap(bytes_per_line, saved.bytes_per_line);
  // The mask, shift and highest colour are not part of the saved entry, so they are derived again
  // from the swapped bits and planes.
  DeriveFields();
  return saved.image;
}

}  // namespace kesto
