// The far arena's walk over the memory control block chain. Interrupts need not be disabled
// around the walk: native code is never interrupted between two poll points.
#include "memory/far_arena.h"

#include <algorithm>

#include "pc/memory.h"

namespace kesto {
namespace {

constexpr uint8_t kMarkMore = 'M';
constexpr uint8_t kMarkLast = 'Z';

uint32_t Linear(uint16_t segment) {
  return uint32_t{segment} << 4;
}

}  // namespace

void FarArena::Place(uint16_t first_mcb, uint16_t owner) {
  first_mcb_ = first_mcb;
  owner_ = owner;
  highest_ = 0;
}

FarArena::Header FarArena::Read(uint16_t mcb) const {
  const uint32_t at = Linear(mcb);
  if (at + 5 > pc::kConventionalEnd) {
    return Header{memory_.Read8(at), memory_.Read16(at + 1), memory_.Read16(at + 3)};
  }
  // headers are read on every walk: straight from conventional memory
  const uint8_t* p = memory_.Raw() + at;
  return Header{p[0], static_cast<uint16_t>(p[1] | (p[2] << 8)),
                static_cast<uint16_t>(p[3] | (p[4] << 8))};
}

void FarArena::Write(uint16_t mcb, const Header& h) {
  const uint32_t at = Linear(mcb);
  memory_.Write8(at, h.mark);
  memory_.Write16(at + 1, h.owner);
  memory_.Write16(at + 3, h.size);
}

uint16_t FarArena::Next(uint16_t mcb, const Header& h) const {
  if (h.mark != kMarkMore) return 0;
  const uint32_t next = uint32_t{mcb} + h.size + 1;
  if (next > 0xFFFF) return 0;
  const Header n = Read(static_cast<uint16_t>(next));
  if (n.mark != kMarkMore && n.mark != kMarkLast) return 0;
  return static_cast<uint16_t>(next);
}

void FarArena::MergeFollowing(uint16_t mcb, Header& h) {
  for (uint16_t next = Next(mcb, h); next != 0 && Read(next).owner == 0; next = Next(mcb, h)) {
    const Header n = Read(next);
    h.mark = n.mark;
    h.size = static_cast<uint16_t>(h.size + n.size + 1);
    Write(mcb, h);
  }
}

uint16_t FarArena::FirstFit(uint16_t paragraphs) {
  for (uint16_t mcb = first_mcb_; mcb != 0;) {
    Header h = Read(mcb);
    if (h.mark != kMarkMore && h.mark != kMarkLast) return 0;
    if (h.owner == 0) {
      MergeFollowing(mcb, h);
      if (h.size >= paragraphs) return mcb;
    }
    mcb = Next(mcb, h);
  }
  return 0;
}

uint16_t FarArena::Claim(uint16_t mcb, uint16_t paragraphs) {
  Header h = Read(mcb);
  if (h.size > paragraphs) {
    const uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
    Write(rest, Header{h.mark, 0, static_cast<uint16_t>(h.size - paragraphs - 1)});
    h.mark = kMarkMore;
    h.size = paragraphs;
  }
  h.owner = owner_;
  Write(mcb, h);
  const uint16_t segment = static_cast<uint16_t>(mcb + 1);
  highest_ = std::max(highest_, segment);
  return segment;
}

uint16_t FarArena::FarAlloc(uint16_t paragraphs) {
  if (first_mcb_ == 0) return 0;
  const uint16_t mcb = FirstFit(paragraphs);
  return mcb == 0 ? 0 : Claim(mcb, paragraphs);
}

uint16_t FarArena::FarLargest() {
  uint16_t largest = 0;
  for (uint16_t mcb = first_mcb_; mcb != 0;) {
    Header h = Read(mcb);
    if (h.mark != kMarkMore && h.mark != kMarkLast) break;
    if (h.owner == 0) {
      MergeFollowing(mcb, h);
      largest = std::max(largest, h.size);
    }
    mcb = Next(mcb, h);
  }
  return largest;
}

void FarArena::FarFree(uint16_t segment) {
  if (segment < 0x40) return;
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  Header h = Read(mcb);
  if (h.mark != kMarkMore && h.mark != kMarkLast) return;
  h.owner = 0;
  Write(mcb, h);
  FarLargest();
}

bool FarArena::FarResize(uint16_t& segment, uint16_t paragraphs) {
  if (segment < 0x40) return false;
  const uint16_t old_mcb = static_cast<uint16_t>(segment - 1);
  Header h = Read(old_mcb);
  if (h.mark != kMarkMore && h.mark != kMarkLast) return false;
  const uint16_t old_size = h.size;
  if (paragraphs == 0) paragraphs = old_size;
  h.owner = 0;
  Write(old_mcb, h);
  FarLargest();
  bool ok = true;
  uint16_t mcb = FirstFit(paragraphs);
  if (mcb == 0) {
    // the block's own (merged) place always holds its old size
    ok = false;
    paragraphs = old_size;
    mcb = FirstFit(paragraphs);
    if (mcb == 0) return false;  // damaged chain
  }
  // Any block found starts at or below the old data or lies clear of it, so an upward copy
  // is safe; the split that follows writes its header past the copied data.
  const uint16_t new_segment = static_cast<uint16_t>(mcb + 1);
  if (new_segment != segment) {
    memory_.Move(Linear(new_segment), Linear(segment),
                 uint32_t{std::min(old_size, paragraphs)} << 4);
  }
  segment = Claim(mcb, paragraphs);
  return ok;
}

uint16_t FarArena::SizeOf(uint16_t segment) const {
  return Read(static_cast<uint16_t>(segment - 1)).size;
}

}  // namespace kesto
