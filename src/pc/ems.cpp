// The expanded memory driver: its device header and int 67h entry, handles of logical pages,
// the page frame's four windows, saved maps, and moves and exchanges between conventional and
// expanded memory.
#include "pc/ems.h"

#include <algorithm>
#include <cstring>

#include "pc/debug_log.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace pc {
namespace {

constexpr uint16_t kDeviceAttributes = 0xC000;  // character device with IOCTL
constexpr uint16_t kDriverReturn = 0x0017;      // RETF: the device's strategy and interrupt
constexpr uint32_t kMaxRegion = 0x100000;       // moves are at most 1 MB long
// In place of a logical page number, this value asks for the window to be unmapped, so the callers
// test for it before checking the page's range.
constexpr uint16_t kNoPage = 0xFFFF;

// The move record at DS:SI (function 57h): the length, then two regions of seven bytes.
constexpr uint16_t kRegionLength = 0;
// The four-byte length comes first, so the source starts at 4, the destination at 4 + 7 = 11, and
// the record ends at 18.
constexpr uint16_t kSourceRegion = 4;
constexpr uint16_t kDestinationRegion = 11;

// Treats both ranges as half-open: with a length of 10h, regions at 100h and 110h only touch and
// do not overlap. An empty region overlaps nothing.
bool Overlap(uint32_t a, uint32_t b, uint32_t length) {
  return length != 0 && a < b + length && b < a + length;
}

}  // namespace

// The size is capped and then rounded down to whole 16 KB pages: 1000 KB gives 62 pages.
Ems::Ems(Machine& machine, uint32_t size_kb)
    : machine_(machine), total_pages_(static_cast<uint16_t>(std::min(size_kb, kMaxKb) / 16)) {
  // A zero entry would mean page 0 of handle 0, so the windows have to be marked empty explicitly.
  windows_.fill(kUnmapped);
  handles_[0].used = true;
  // The trap captures this object's address, so the object has to stay where it was built.
  const FarPtr service =
      machine.AddTrap("int 67h EMS", TrapReturn::kInterrupt, [this](Regs& r) { Service(r); });
  // The device header, the far jump int 67h enters at, and the device's own return.
  Memory& m = machine.memory();
  const uint32_t base = FarPtr{kDriverSegment, 0}.Linear();
  // Header layout: the link to the next driver (FFFFFFFFh ends the chain), the attributes, then
  // the strategy and interrupt offsets, which share one return.
  m.Write32(base + 0, 0xFFFFFFFF);
  m.Write16(base + 4, kDeviceAttributes);
  m.Write16(base + 6, kDriverReturn);
  m.Write16(base + 8, kDriverReturn);
  // The name's eight bytes fill 0Ah to 11h, the five-byte jump 12h to 16h, and the RETF sits at
  // 17h. Changing one offset moves the others.
  m.WriteString(base + kNameOffset, "EMMXXXX0", false);
  m.Write8(base + kEntryOffset, 0xEA);  // JMP FAR service
  m.Write16(base + kEntryOffset + 1, service.off);
  m.Write16(base + kEntryOffset + 3, service.seg);
  m.Write8(base + kDriverReturn, 0xCB);
  // The vector points into the driver segment, not straight at the trap, because programs detect
  // EMS by looking for the name at offset 0Ah of the int 67h segment.
  machine.SetVector(0x67, FarPtr{kDriverSegment, kEntryOffset});
}

Ems::~Ems() = default;

// The count is summed from the handles on each call, so no separate total has to be kept in step.
// The subtraction relies on Allocate and Reallocate refusing to hand out more than total_pages_.
uint16_t Ems::FreePages() const {
  uint32_t used = 0;
  for (const Handle& h : handles_) used += h.used ? h.pages.size() : 0;
  return static_cast<uint16_t>(total_pages_ - used);
}

// Rejects both numbers past the table and unused slots. The pointer refers to a fixed array, so it
// stays valid while pages are resized.
Ems::Handle* Ems::Find(uint16_t handle) {
  if (handle >= kHandles || !handles_[handle].used) return nullptr;
  return &handles_[handle];
}

// Gives the lowest window that shows the page, or -1. Two windows can show the same page with
// different bytes, and the lower one then wins.
int Ems::WindowOf(uint32_t mapping) const {
  for (int w = 0; w < kPhysicalPages; ++w) {
    if (windows_[w] == mapping) return w;
  }
  return -1;
}

// The page's handle and index are used unchecked, so callers must validate a mapping first. They
// must also clear windows before dropping the pages those windows show, since the write-back here
// indexes the old page.
void Ems::MapWindow(int window, uint32_t mapping) {
  Memory& memory = machine_.memory();
  const uint32_t old = windows_[window];
  // Remapping the same page must leave the window alone: if another window showed it too, going on
  // would replace this window's bytes with that one's.
  if (old == mapping) return;
  if (old != kUnmapped) {
    // While mapped, the frame holds the current bytes and the host copy may be stale, so they are
    // saved before the window is reused. If a page was shown twice, the window unmapped last
    // decides what is kept.
    Page& page = handles_[old >> 16].pages[old & 0xFFFF];
    if (!page) page = std::make_unique<uint8_t[]>(kPageBytes);
    memory.ReadBlock(FrameLinear(window), std::span(page.get(), kPageBytes));
  }
  // An unmapped window keeps its old bytes in the frame; only the record of what it shows changes.
  windows_[window] = mapping;
  if (mapping == kUnmapped) return;
  // A page another window shows lives there; this window starts as a copy of it (the two
  // are not kept in step afterwards).
  for (int w = 0; w < kPhysicalPages; ++w) {
    if (w == window || windows_[w] != mapping) continue;
    memory.Move(FrameLinear(window), FrameLinear(w), kPageBytes);
    return;
  }
  const Page& page = handles_[mapping >> 16].pages[mapping & 0xFFFF];
  if (page) {
    memory.WriteBlock(FrameLinear(window), std::span(page.get(), kPageBytes));
  } else {
    // A page with no storage yet must read as zero, so the previous page's bytes are cleared out
    // of the window.
    memory.Fill(FrameLinear(window), kPageBytes, 0);
  }
}

// Splits the range at page boundaries. For start 7FF0h and 20h bytes, it takes 10h bytes from page
// 1 at 3FF0h, then 10h from page 2 at 0. The caller must have checked the handle and range.
void Ems::ReadExpanded(uint16_t handle, uint32_t start, std::span<uint8_t> out) {
  Memory& memory = machine_.memory();
  for (size_t done = 0; done < out.size();) {
    const uint32_t at = start + static_cast<uint32_t>(done);
    const uint16_t page = static_cast<uint16_t>(at / kPageBytes);
    const uint32_t in_page = at % kPageBytes;
    const size_t n = std::min<size_t>(out.size() - done, kPageBytes - in_page);
    const std::span<uint8_t> piece = out.subspan(done, n);
    // The window is tried first because the host copy of a mapped page can be out of date.
    if (const int w = WindowOf(Mapping(handle, page)); w >= 0) {
      memory.ReadBlock(FrameLinear(w) + in_page, piece);
    } else if (const Page& p = handles_[handle].pages[page]) {
      std::memcpy(piece.data(), p.get() + in_page, n);
    } else {
      std::fill(piece.begin(), piece.end(), uint8_t{0});
    }
    done += n;
  }
}

void Ems::WriteExpanded(uint16_t handle, uint32_t start, std::span<const uint8_t> in) {
  Memory& memory = machine_.memory();
  for (size_t done = 0; done < in.size();) {
    const uint32_t at = start + static_cast<uint32_t>(done);
    const uint16_t page = static_cast<uint16_t>(at / kPageBytes);
    const uint32_t in_page = at % kPageBytes;
    const size_t n = std::min<size_t>(in.size() - done, kPageBytes - in_page);
    const std::span<const uint8_t> piece = in.subspan(done, n);
    bool shown = false;
    // Every window showing the page is updated, unlike a program's own write into the frame, which
    // reaches one window.
    for (int w = 0; w < kPhysicalPages; ++w) {
      if (windows_[w] != Mapping(handle, page)) continue;
      memory.WriteBlock(FrameLinear(w) + in_page, piece);
      shown = true;
    }
    // The host copy is skipped while the page is shown, as MapWindow overwrites it when the page
    // leaves its window.
    if (!shown) {
      Page& p = handles_[handle].pages[page];
      // The new storage starts zeroed, so the part of the page outside this piece still reads as
      // zero.
      if (!p) p = std::make_unique<uint8_t[]>(kPageBytes);
      std::memcpy(p.get() + in_page, piece.data(), n);
    }
    done += n;
  }
}

// --- int 67h ----------------------------------------------------------------------------------

void Ems::Service(Regs& regs) {
  // AH selects the function on entry and carries the status on return, so each path has to set it.
  switch (regs.ah()) {
    case 0x40:  // status
      regs.set_ah(ems_status::kOk);
      return;
    case 0x41:  // page frame segment
      regs.set_bx(kFrameSegment);
      regs.set_ah(ems_status::kOk);
      return;
    case 0x42:  // unallocated and total pages
      regs.set_bx(FreePages());
      regs.set_dx(total_pages_);
      regs.set_ah(ems_status::kOk);
      return;
    case 0x43:
      return Allocate(regs);
    case 0x44:
      return MapPage(regs);
    case 0x45:
      return Deallocate(regs);
    case 0x46:  // version
      regs.set_al(kVersion);
      regs.set_ah(ems_status::kOk);
      return;
    case 0x47:
      return SaveContext(regs, true);
    case 0x48:
      return SaveContext(regs, false);
    case 0x4B:  // handles in use
      // Handle 0 is in use from construction, so the count is at least 1.
      regs.set_bx(static_cast<uint16_t>(
          std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.used; })));
      regs.set_ah(ems_status::kOk);
      return;
    case 0x4C: {  // pages of one handle
      const Handle* h = Find(regs.dx());
      if (!h) return regs.set_ah(ems_status::kInvalidHandle);
      regs.set_bx(static_cast<uint16_t>(h->pages.size()));
      regs.set_ah(ems_status::kOk);
      return;
    }
    case 0x4D:
      return AllHandlePages(regs);
    case 0x4E:
      return PageMap(regs);
    case 0x50:
      return MapMultiple(regs);
    case 0x51:
      return Reallocate(regs);
    case 0x57:
      return MoveOrExchange(regs);
    case 0x58:
      return MappableArray(regs);
    default:
      // The function number is logged before the status overwrites AH.
      DebugLog("ems", "function %02Xh is not provided", regs.ah());
      regs.set_ah(ems_status::kUndefinedFunction);
      return;
  }
}

// BX asks for the page count and DX returns the handle. A request larger than the whole driver is
// told apart from one that merely exceeds what is free now.
void Ems::Allocate(Regs& regs) {
  const uint16_t count = regs.bx();
  if (count == 0) return regs.set_ah(ems_status::kZeroPages);
  if (count > total_pages_) return regs.set_ah(ems_status::kMoreThanTotal);
  if (count > FreePages()) return regs.set_ah(ems_status::kMoreThanFree);
  // The search starts at 1 because handle 0 is the system's.
  auto slot =
      std::find_if(handles_.begin() + 1, handles_.end(), [](const Handle& h) { return !h.used; });
  if (slot == handles_.end()) return regs.set_ah(ems_status::kOutOfHandles);
  *slot = Handle{};
  slot->used = true;
  // The new pages are null, so they count against the total but take no host storage until written
  // or unmapped from a window.
  slot->pages.resize(count);
  regs.set_dx(static_cast<uint16_t>(slot - handles_.begin()));
  regs.set_ah(ems_status::kOk);
}

// AL is the window, BX the logical page and DX the handle. Unmapping also needs a valid handle,
// though the window may be showing another handle's page.
void Ems::MapPage(Regs& regs) {
  const Handle* h = Find(regs.dx());
  if (!h) return regs.set_ah(ems_status::kInvalidHandle);
  if (regs.al() >= kPhysicalPages) return regs.set_ah(ems_status::kPhysicalPageRange);
  const uint16_t page = regs.bx();
  if (page != kNoPage && page >= h->pages.size()) {
    return regs.set_ah(ems_status::kLogicalPageRange);
  }
  MapWindow(regs.al(), page == kNoPage ? kUnmapped : Mapping(regs.dx(), page));
  regs.set_ah(ems_status::kOk);
}

void Ems::MapMultiple(Regs& regs) {
  // DS:SI holds CX pairs of a logical page and a window, given by number (AL=0) or segment.
  if (regs.al() > 1) return regs.set_ah(ems_status::kUndefinedSubfunction);
  const Handle* h = Find(regs.dx());
  if (!h) return regs.set_ah(ems_status::kInvalidHandle);
  Memory& memory = machine_.memory();
  const uint32_t list = FarPtr{regs.ds, regs.si()}.Linear();
  // The whole list is read and checked before any window changes. A bad entry therefore leaves the
  // map as it was, and a list lying inside the page frame is not altered while being read.
  std::vector<std::pair<int, uint32_t>> maps;
  for (uint16_t i = 0; i < regs.cx(); ++i) {
    const uint16_t page = memory.Read16(list + i * 4u);
    const uint16_t where = memory.Read16(list + i * 4u + 2);
    int window = where;
    if (regs.al() == 1) {
      const int offset = where - kFrameSegment;
      // Segment D400h gives window 1. D480h is not on a window boundary and becomes
      // kPhysicalPages, which the range check below rejects.
      window = offset >= 0 && offset % 0x400 == 0 ? offset / 0x400 : kPhysicalPages;
    }
    if (window < 0 || window >= kPhysicalPages) return regs.set_ah(ems_status::kPhysicalPageRange);
    if (page != kNoPage && page >= h->pages.size()) {
      return regs.set_ah(ems_status::kLogicalPageRange);
    }
    maps.emplace_back(window, page == kNoPage ? kUnmapped : Mapping(regs.dx(), page));
  }
  // Entries apply in list order, so the last one for a window wins.
  for (const auto& [window, mapping] : maps) MapWindow(window, mapping);
  regs.set_ah(ems_status::kOk);
}

void Ems::Deallocate(Regs& regs) {
  Handle* h = Find(regs.dx());
  if (!h) return regs.set_ah(ems_status::kInvalidHandle);
  // A handle with a saved map must have it restored before it can be released.
  if (h->context_saved) return regs.set_ah(ems_status::kMapContextSaved);
  // its windows show nothing now; what they held is gone with the pages
  for (uint32_t& w : windows_) {
    // Cleared directly, not through MapWindow, which would save bytes into pages about to be
    // destroyed. Left set, the entry would later index a page that no longer exists.
    if (w != kUnmapped && (w >> 16) == regs.dx()) w = kUnmapped;
  }
  if (regs.dx() == 0) {
    h->pages.clear();  // the system handle stays, with no pages
  } else {
    *h = Handle{};
  }
  regs.set_ah(ems_status::kOk);
}

// Each handle has one slot, which holds the mappings of all four windows, including other handles'
// pages, but not the bytes in them.
void Ems::SaveContext(Regs& regs, bool save) {
  Handle* h = Find(regs.dx());
  if (!h) return regs.set_ah(ems_status::kInvalidHandle);
  if (save) {
    if (h->context_saved) return regs.set_ah(ems_status::kContextAlreadySaved);
    h->saved_map = windows_;
    h->context_saved = true;
    return regs.set_ah(ems_status::kOk);
  }
  if (!h->context_saved) return regs.set_ah(ems_status::kNoSavedContext);
  for (int w = 0; w < kPhysicalPages; ++w) {
    uint32_t mapping = h->saved_map[w];
    // a page freed since the map was saved is not shown again
    if (mapping != kUnmapped) {
      const Handle* owner = Find(static_cast<uint16_t>(mapping >> 16));
      if (!owner || (mapping & 0xFFFF) >= owner->pages.size()) mapping = kUnmapped;
    }
    MapWindow(w, mapping);
  }
  // Restoring empties the slot: a second restore reports kNoSavedContext, and the handle can be
  // deallocated again.
  h->context_saved = false;
  regs.set_ah(ems_status::kOk);
}

// Writes four bytes per handle in use, its number and then its page count, handle 0 included. With
// 64 handles the caller's buffer may need 256 bytes.
void Ems::AllHandlePages(Regs& regs) {
  Memory& memory = machine_.memory();
  const uint32_t out = FarPtr{regs.es, regs.di()}.Linear();
  uint16_t count = 0;
  for (uint16_t n = 0; n < kHandles; ++n) {
    if (!handles_[n].used) continue;
    memory.Write16(out + count * 4u, n);
    memory.Write16(out + count * 4u + 2, static_cast<uint16_t>(handles_[n].pages.size()));
    ++count;
  }
  regs.set_bx(count);
  regs.set_ah(ems_status::kOk);
}

// AL selects get (0), set (1), get and then set (2), or the map's size (3).
void Ems::PageMap(Regs& regs) {
  Memory& memory = machine_.memory();
  const uint8_t subfunction = regs.al();
  if (subfunction == 3) {
    regs.set_al(kMapBytes);
    return regs.set_ah(ems_status::kOk);
  }
  if (subfunction > 3) return regs.set_ah(ems_status::kUndefinedSubfunction);
  // The current map is stored before the new one is applied, so subfunction 2 hands back the old
  // state.
  if (subfunction == 0 || subfunction == 2) {
    const uint32_t out = FarPtr{regs.es, regs.di()}.Linear();
    for (int w = 0; w < kPhysicalPages; ++w) memory.Write32(out + w * 4u, windows_[w]);
  }
  if (subfunction == 1 || subfunction == 2) {
    const uint32_t in = FarPtr{regs.ds, regs.si()}.Linear();
    // The map is copied and checked in full first, so a bad entry changes no window, and remapping
    // cannot disturb entries that lie in the frame.
    std::array<uint32_t, kPhysicalPages> map{};
    for (int w = 0; w < kPhysicalPages; ++w) {
      map[w] = memory.Read32(in + w * 4u);
      if (map[w] == kUnmapped) continue;
      const Handle* owner = Find(static_cast<uint16_t>(map[w] >> 16));
      if (!owner || (map[w] & 0xFFFF) >= owner->pages.size()) {
        return regs.set_ah(ems_status::kBadMapContents);
      }
    }
    for (int w = 0; w < kPhysicalPages; ++w) MapWindow(w, map[w]);
  }
  regs.set_ah(ems_status::kOk);
}

// Only growth is checked against the limits. A count of zero is accepted and leaves the handle in
// use with no pages.
void Ems::Reallocate(Regs& regs) {
  Handle* h = Find(regs.dx());
  if (!h) return regs.set_ah(ems_status::kInvalidHandle);
  const uint16_t count = regs.bx();
  const size_t now = h->pages.size();
  if (count > now) {
    if (count > total_pages_) return regs.set_ah(ems_status::kMoreThanTotal);
    // Only the extra pages must be free: growing from 10 to 14 needs 4.
    if (count - now > FreePages()) return regs.set_ah(ems_status::kMoreThanFree);
  }
  // Windows on dropped pages are cleared before the resize, as MapWindow would otherwise write
  // back to a page past the end. Windows on remaining pages keep showing them.
  for (uint32_t& w : windows_) {
    if (w != kUnmapped && (w >> 16) == regs.dx() && (w & 0xFFFF) >= count) w = kUnmapped;
  }
  h->pages.resize(count);
  regs.set_bx(count);
  regs.set_ah(ems_status::kOk);
}

void Ems::MappableArray(Regs& regs) {
  if (regs.al() > 1) return regs.set_ah(ems_status::kUndefinedSubfunction);
  if (regs.al() == 0) {
    const uint32_t out = FarPtr{regs.es, regs.di()}.Linear();
    for (int w = 0; w < kPhysicalPages; ++w) {
      // A 16 KB window is 400h paragraphs, so the entries pair D000h, D400h, D800h and DC00h with
      // 0 to 3, in rising order.
      machine_.memory().Write16(out + w * 4u, static_cast<uint16_t>(kFrameSegment + w * 0x400));
      machine_.memory().Write16(out + w * 4u + 2, static_cast<uint16_t>(w));
    }
  }
  regs.set_cx(kPhysicalPages);
  regs.set_ah(ems_status::kOk);
}

// Decodes seven bytes: type, handle, offset, then segment or logical page. Returns 0 when the
// region is usable and otherwise the status for AH; `linear` or `start` is filled in according to
// the type.
uint8_t Ems::ReadRegion(uint32_t at, uint32_t length, Region& region) {
  Memory& memory = machine_.memory();
  region.type = memory.Read8(at);
  region.handle = memory.Read16(at + 1);
  region.offset = memory.Read16(at + 3);
  region.segment_or_page = memory.Read16(at + 5);
  if (region.type == 0) {
    region.linear = FarPtr{region.segment_or_page, region.offset}.Linear();
    // A region may end exactly at 1 MB: from FFFF0h, 10h bytes pass and 11h do not.
    return region.linear + length > kMaxRegion ? ems_status::kWrapsAroundMegabyte : 0;
  }
  if (region.type != 1) return ems_status::kUndefinedMemoryType;
  const Handle* h = Find(region.handle);
  if (!h) return ems_status::kInvalidHandle;
  if (region.offset >= kPageBytes) return ems_status::kOffsetBeyondPage;
  if (region.segment_or_page >= h->pages.size()) return ems_status::kLogicalPageRange;
  // Page 2 with offset 10h becomes byte 8010h of the handle's pages, so a region can run on across
  // page boundaries.
  region.start = region.segment_or_page * kPageBytes + region.offset;
  return uint64_t{region.start} + length > h->pages.size() * uint64_t{kPageBytes}
             ? ems_status::kRegionBeyondHandle
             : 0;
}

// Both regions are validated and compared before any byte is written, so an error status means
// memory is unchanged.
void Ems::MoveOrExchange(Regs& regs) {
  const bool exchange = regs.al() == 1;
  if (regs.al() > 1) return regs.set_ah(ems_status::kUndefinedSubfunction);
  const uint32_t record = FarPtr{regs.ds, regs.si()}.Linear();
  const uint32_t length = machine_.memory().Read32(record + kRegionLength);
  // This also bounds the host buffers allocated below.
  if (length > kMaxRegion) return regs.set_ah(ems_status::kRegionTooLong);
  Region from, to;
  if (uint8_t e = ReadRegion(record + kSourceRegion, length, from)) return regs.set_ah(e);
  if (uint8_t e = ReadRegion(record + kDestinationRegion, length, to)) return regs.set_ah(e);

  bool overlap = false;
  if (from.type == 0 && to.type == 0) {
    overlap = Overlap(from.linear, to.linear, length);
  } else if (from.type == 1 && to.type == 1) {
    // Handles do not share pages, so only regions of the same handle can overlap.
    overlap = from.handle == to.handle && Overlap(from.start, to.start, length);
  } else {
    // a conventional region may not cover a window that shows part of the expanded one
    const Region& conventional = from.type == 0 ? from : to;
    const Region& expanded = from.type == 0 ? to : from;
    for (int w = 0; w < kPhysicalPages; ++w) {
      const uint32_t mapping = windows_[w];
      if (mapping == kUnmapped || (mapping >> 16) != expanded.handle) continue;
      const uint32_t page_start = (mapping & 0xFFFF) * kPageBytes;
      // The test is per page, not per byte: touching any part of a mapped page and any part of its
      // window is enough to be refused.
      const bool in_region =
          page_start < expanded.start + length && expanded.start < page_start + kPageBytes;
      const uint32_t frame = FrameLinear(w);
      const bool covered =
          conventional.linear < frame + kPageBytes && frame < conventional.linear + length;
      if (length != 0 && in_region && covered) return regs.set_ah(ems_status::kRegionsOverlapFrame);
    }
  }
  // An overlapping exchange has no consistent result and is refused, while an overlapping move
  // goes on.
  if (exchange && overlap) return regs.set_ah(ems_status::kExchangeOverlap);

  auto read = [&](const Region& r, std::span<uint8_t> out) {
    if (r.type == 0) {
      machine_.memory().ReadBlock(r.linear, out);
    } else {
      ReadExpanded(r.handle, r.start, out);
    }
  };
  auto write = [&](const Region& r, std::span<const uint8_t> in) {
    if (r.type == 0) {
      machine_.memory().WriteBlock(r.linear, in);
    } else {
      WriteExpanded(r.handle, r.start, in);
    }
  };
  // The whole source is buffered before anything is written, so an overlapping move still delivers
  // the original bytes.
  std::vector<uint8_t> source(length);
  read(from, source);
  if (exchange) {
    std::vector<uint8_t> destination(length);
    // Both sides have been read before either is written; otherwise one would be lost.
    read(to, destination);
    write(from, destination);
  }
  write(to, source);
  // An overlapping move has been carried out in full, but reports its own status because part of
  // the source was overwritten.
  regs.set_ah(overlap ? ems_status::kMoveOverlapped : ems_status::kOk);
}

}  // namespace pc
