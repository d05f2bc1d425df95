// The picture module: the transfer engine every put and capture goes through, and the image
// that drawing is redirected into (psetbuf).
#pragma once

#include <cstdint>

#include "image/transfer.h"

namespace kesto {

class Images {
 public:
  Images(DrawingSurface& surface, NearHeap& heap, HandleManager& handles)
      : transfer_(surface, heap, handles) {}

  TransferEngine& transfer() { return transfer_; }
  // The slot-0 image of the buffer psetbuf named, or 0 while drawing goes to the screen.
  uint16_t drawing_target = 0;

 private:
  TransferEngine transfer_;
};

}  // namespace kesto
