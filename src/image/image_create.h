// Making image records: the band rule that cuts an image into bands of at most 16 KB, and the
// handles that hold them (one per band, one attached entry per extra plane).
#pragma once

#include <cstdint>

namespace kesto {

class NearHeap;
class HandleManager;
class ImageRecordView;

struct BandLayout {
  uint16_t band_rows = 0;
  uint16_t plane_paragraphs = 0;
  uint16_t band_count = 0;
};

// The band rule for an image of that size and pixel layout.
BandLayout BandsFor(uint16_t xsize, uint16_t ysize, uint8_t bits, uint8_t extra_planes);

// A new record (kind 32) with its size and pixel layout but no bands yet; 0 without memory.
uint16_t CreateImageRecord(NearHeap& heap, uint16_t xsize, uint16_t ysize, uint8_t bits,
                           uint8_t extra_planes);

// Gives the image bands of `band_rows` rows (one handle each, one attached entry per extra
// plane) and sets its band rows and plane paragraphs; false without memory (nothing is left
// allocated then). An image of zero size gets no handles.
bool AllocateBands(HandleManager& handles, ImageRecordView image, uint16_t band_rows);

// A new record (kind 32) with its bands allocated; 0 when memory ran out (nothing is left
// allocated then). An image of zero size has no pixel handles.
uint16_t CreateImage(NearHeap& heap, HandleManager& handles, uint16_t xsize, uint16_t ysize,
                     uint8_t bits, uint8_t extra_planes);

}  // namespace kesto
