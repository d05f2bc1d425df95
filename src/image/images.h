// The picture module: the transfer engine every put and capture goes through, and the image
// that drawing is redirected into (psetbuf).
#pragma once

#include <cstdint>
#include <memory>

#include "expr/references.h"
#include "image/transfer.h"

namespace kesto {

class Images {
 public:
  Images(DrawingSurface& surface, NearHeap& heap, HandleManager& handles)
      : transfer_(surface, heap, handles) {}

  TransferEngine& transfer() { return transfer_; }
  // The slot-0 image of the buffer psetbuf named, or 0 while drawing goes to the screen.
  uint16_t drawing_target = 0;
  // What "->" reads from loaded objects (set up when the module is connected).
  std::unique_ptr<ObjectMembers> members;

 private:
  TransferEngine transfer_;
};

}  // namespace kesto
