// Bands on the file: the bands of an image read from a region of an open file (a library
// member or a picture file) when they are first opened, instead of at load. The file keeps
// one user per mapped entry, so it stays open until the image is freed; an evicted band is
// dropped and read again. Every picture reader that keeps its pixel data on the file uses
// these.
#pragma once

#include <cstdint>

namespace kesto {

class HandleManager;
class ImageRecordView;

// The entry of band handle `band` that holds plane `plane` (0 = the band handle itself, k =
// the k-th entry of its attached chain).
uint16_t PlaneEntry(HandleManager& handles, uint16_t band, int plane);

// Maps the bands of a one-plane image onto `file` from `offset`, where its rows lie one
// after the other without padding: the bottom row first, or with `top_down` the top row
// first (the rows of each band are turned the right way up as it is read). The image must
// have its bands (CreateImage or AllocateBands).
void MapBandsOnFile(HandleManager& handles, ImageRecordView image, uint16_t file, uint32_t offset,
                    bool top_down);

// Maps one entry (PlaneEntry) onto a packed block of `packed_bytes` bytes at `offset` that
// unpacks by `method` (1 marker runs, 2 word runs, 3 PCX runs) into the entry's size; data
// that unpacks short reads as zeros after its end.
void MapPackedEntry(HandleManager& handles, uint16_t entry, uint16_t file, uint32_t offset,
                    uint32_t packed_bytes, uint8_t method);

// Reads every band now (set preload on): each is opened and closed, so it is resident and
// unmodified, and evicting it only drops it.
void ReadBandsNow(HandleManager& handles, ImageRecordView image);

// Bytes of one band with all its planes (what opening it needs at once).
uint32_t BandBytes(ImageRecordView image);

}  // namespace kesto
