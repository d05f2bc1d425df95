// The extended memory driver: the multiplex hook, the entry point's functions (version, high
// memory area, A20, blocks and moves) and the blocks' host memory.
#include "pc/xms.h"

#include <algorithm>
#include <cstring>

#include "pc/debug_log.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace pc {
namespace {

constexpr uint16_t kInstallationCheck = 0x4300;
constexpr uint16_t kEntryPoint = 0x4310;
constexpr uint8_t kInstalled = 0x80;
constexpr uint8_t kMaxLocks = 0xFF;

// Fields of the move record at DS:SI (function 0Bh).
constexpr uint16_t kMoveLength = 0;
// The record is a 4-byte length followed by two pairs of 2-byte handle and 4-byte offset, 16 bytes
// in all.
constexpr uint16_t kMoveSourceHandle = 4;
constexpr uint16_t kMoveSourceOffset = 6;
constexpr uint16_t kMoveDestinationHandle = 10;
constexpr uint16_t kMoveDestinationOffset = 12;

// Sizes too large for a 16-bit register are reported as FFFFh; a plain cast would turn 65536 KB
// into 0.
uint16_t Capped16(uint32_t kb) {
  return static_cast<uint16_t>(std::min<uint32_t>(kb, 0xFFFF));
}

}  // namespace

Xms::Xms(Machine& machine, uint32_t size_kb) : machine_(machine), size_kb_(size_kb) {
  entry_ = machine.AddTrap("XMS entry", TrapReturn::kFar, [this](Regs& r) { Call(r); });
  // The old vector must be read before the new one is set, or Multiplex would pass unknown calls
  // back to itself.
  previous_multiplex_ = machine.GetVector(0x2F);
  machine.SetVector(0x2F, machine.AddTrap("int 2Fh XMS", TrapReturn::kInterrupt,
                                          [this](Regs& r) { Multiplex(r); }));
}

Xms::~Xms() = default;

// Answers only the two driver queries, which a program uses to detect the driver and fetch its
// entry point in ES:BX. Other values of AX go on to the handler that was installed before.
void Xms::Multiplex(Regs& regs) {
  switch (regs.ax()) {
    case kInstallationCheck:
      regs.set_al(kInstalled);
      return;
    case kEntryPoint:
      regs.es = entry_.seg;
      regs.set_bx(entry_.off);
      return;
    default:
      machine_.IntVia(previous_multiplex_, regs);
      return;
  }
}

// --- bookkeeping ------------------------------------------------------------------------------

Xms::Block* Xms::Find(uint16_t handle) {
  if (handle == 0 || handle > kHandles || !blocks_[handle - 1].used) return nullptr;
  return &blocks_[handle - 1];
}

const Xms::Block* Xms::Find(uint16_t handle) const {
  return const_cast<Xms*>(this)->Find(handle);
}

// Adds up the space outside all blocks, even when it is split into gaps too small for a request of
// that size; LargestFreeKb gives the usable maximum.
uint32_t Xms::FreeKb() const {
  uint32_t used = 0;
  for (const Block& b : blocks_) used += b.used ? b.size_kb : 0;
  return size_kb_ - used;
}

// Walks the used blocks in address order and measures the gap before each one, then the space
// after the last. With 1000 KB and blocks at 100-300 and 500-600, the gaps are 100, 200 and 400,
// so the result is 400.
uint32_t Xms::LargestFreeKb() const {
  std::vector<const Block*> order;
  for (const Block& b : blocks_) {
    if (b.used) order.push_back(&b);
  }
  std::sort(order.begin(), order.end(),
            [](const Block* a, const Block* b) { return a->start_kb < b->start_kb; });
  uint32_t largest = 0, at = 0;
  for (const Block* b : order) {
    largest = std::max(largest, b->start_kb - at);
    at = b->start_kb + b->size_kb;
  }
  return std::max(largest, size_kb_ - at);
}

int Xms::FreeHandles() const {
  return static_cast<int>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.used; }));
}

// With blocks at 0-100 and 300-400, a request for 150 KB tries 0, which overlaps, then 100, which
// fits. `ignore` lets a block being resized reuse its own space.
std::optional<uint32_t> Xms::Place(uint32_t size_kb, const Block* ignore) const {
  // Candidate starts are 0 and the end of every block; the first gap that holds the size wins.
  std::vector<uint32_t> starts{0};
  for (const Block& b : blocks_) {
    if (b.used && &b != ignore) starts.push_back(b.start_kb + b.size_kb);
  }
  std::sort(starts.begin(), starts.end());
  for (uint32_t start : starts) {
    // The sum is taken in 64 bits because function 89h passes a full 32-bit size that could wrap.
    // Once this test has passed, the 32-bit sums below cannot overflow.
    if (uint64_t{start} + size_kb > size_kb_) continue;
    const bool clear = std::none_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
      // Both ranges exclude their end, so blocks that merely touch do not overlap, and an empty
      // block occupies nothing.
      return b.used && &b != ignore && b.size_kb != 0 && b.start_kb < start + size_kb &&
             start < b.start_kb + b.size_kb;
    });
    if (clear) return start;
  }
  return std::nullopt;
}

bool Xms::Resize(Block& block, uint32_t size_kb) {
  // A block that cannot grow where it is moves to a gap that holds it (its contents are host
  // memory, so only its address changes).
  const bool stays = uint64_t{block.start_kb} + size_kb <= size_kb_ &&
                     std::none_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
                       return b.used && &b != &block && b.size_kb != 0 &&
                              b.start_kb < block.start_kb + size_kb &&
                              block.start_kb < b.start_kb + b.size_kb;
                     });
  if (!stays) {
    const std::optional<uint32_t> start = Place(size_kb, &block);
    // Nothing has been changed yet, so a failed resize leaves the block with its old address, size
    // and contents.
    if (!start) return false;
    block.start_kb = *start;
  }
  block.size_kb = size_kb;
  // The chunk count is rounded up to cover a partial last chunk. Added chunks start as null, and
  // those past the new end are freed.
  block.chunks.resize((uint64_t{size_kb} * 1024 + kChunkBytes - 1) / kChunkBytes);
  // a shrunk block forgets what lay past its new end in its last chunk
  const uint32_t tail = static_cast<uint32_t>((uint64_t{size_kb} * 1024) % kChunkBytes);
  // A zero tail covers both an exact fit and an empty block, so back() is not called on an empty
  // vector. A null last chunk already reads as zeros.
  if (tail != 0 && block.chunks.back()) {
    // Without this, growing the block again would bring the old bytes back.
    std::memset(block.chunks.back().get() + tail, 0, kChunkBytes - tail);
  }
  return true;
}

// Copies piece by piece, each ending at a chunk border or at the end of the request. A chunk that
// was never written is null and reads as zeros. The range is not checked here: Move must have done
// so against the block's size.
void Xms::ReadBlock(const Block& block, uint32_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const uint32_t at = offset + static_cast<uint32_t>(done);
    const uint32_t in_chunk = at % kChunkBytes;
    const size_t n = std::min<size_t>(out.size() - done, kChunkBytes - in_chunk);
    const std::unique_ptr<uint8_t[]>& chunk = block.chunks[at / kChunkBytes];
    if (chunk) {
      std::memcpy(out.data() + done, chunk.get() + in_chunk, n);
    } else {
      std::memset(out.data() + done, 0, n);
    }
    done += n;
  }
}

// Splits the data as ReadBlock does, but creates a chunk on the first write to it, so a large
// block costs host memory only where it is used. The caller must have checked the range.
void Xms::WriteBlock(Block& block, uint32_t offset, std::span<const uint8_t> in) {
  size_t done = 0;
  while (done < in.size()) {
    const uint32_t at = offset + static_cast<uint32_t>(done);
    const uint32_t in_chunk = at % kChunkBytes;
    const size_t n = std::min<size_t>(in.size() - done, kChunkBytes - in_chunk);
    std::unique_ptr<uint8_t[]>& chunk = block.chunks[at / kChunkBytes];
    if (!chunk) chunk = std::make_unique<uint8_t[]>(kChunkBytes);  // zeroed
    std::memcpy(chunk.get() + in_chunk, in.data() + done, n);
    done += n;
  }
}

// --- the entry point --------------------------------------------------------------------------

void Xms::Fail(Regs& regs, uint8_t error) {
  regs.set_ax(0);
  regs.set_bl(error);
}

// Touches only AX and BL, so callers can return further results in the other registers. A function
// whose result uses BX must not call this after setting it.
void Xms::Succeed(Regs& regs) {
  regs.set_ax(1);
  regs.set_bl(0);
}

void Xms::Call(Regs& regs) {
  switch (regs.ah()) {
    case 0x00:  // version; DX = 1: the high memory area exists
      regs.set_ax(kVersion);
      regs.set_bx(kRevision);
      regs.set_dx(1);
      return;
    case 0x01:  // request the high memory area
      if (hma_in_use_) return Fail(regs, xms_error::kHmaInUse);
      hma_in_use_ = true;
      return Succeed(regs);
    case 0x02:  // release it
      if (!hma_in_use_) return Fail(regs, xms_error::kHmaNotAllocated);
      hma_in_use_ = false;
      return Succeed(regs);
    case 0x03:  // A20 on, globally or locally: the line is always on
    case 0x05:
      return Succeed(regs);
    case 0x04:  // A20 off: this machine keeps it on
    case 0x06:
      return Fail(regs, xms_error::kA20StillEnabled);
    case 0x07:  // query A20
      // Here AX = 1 is the answer, that the line is on, and BL = 0 says the query itself
      // succeeded.
      return Succeed(regs);
    case 0x08: {  // free memory in KB: AX the largest block, DX the total
      const uint32_t free_kb = FreeKb();
      regs.set_ax(Capped16(LargestFreeKb()));
      regs.set_dx(Capped16(free_kb));
      // With nothing free, AX and DX are already 0, and BL adds the reason.
      regs.set_bl(free_kb == 0 ? xms_error::kOutOfMemory : 0);
      return;
    }
    case 0x09:
      return Allocate(regs, regs.dx());
    case 0x0A:
      return Free(regs);
    case 0x0B:
      return Move(regs);
    case 0x0C:
      return Lock(regs);
    case 0x0D:
      return Unlock(regs);
    case 0x0E: {  // handle information: BH locks, BL free handles, DX size in KB
      // The handle must be looked up first, since DX is overwritten with the size below.
      const Block* b = Find(regs.dx());
      if (!b) return Fail(regs, xms_error::kInvalidHandle);
      regs.set_ax(1);
      regs.set_bh(b->locks);
      regs.set_bl(static_cast<uint8_t>(FreeHandles()));
      regs.set_dx(Capped16(b->size_kb));
      return;
    }
    case 0x0F:
      return Reallocate(regs, regs.bx());
    case 0x88: {  // free memory in KB, 32-bit: EAX largest, EDX total, ECX highest address
      const uint32_t free_kb = FreeKb();
      // These fill the whole 32-bit registers, so sizes above 65535 KB are reported uncapped,
      // unlike in function 08h.
      regs.eax = LargestFreeKb();
      regs.edx = free_kb;
      // The address of the last byte, not the one after it.
      regs.ecx = kExtendedBase + size_kb_ * 1024 - 1;
      regs.set_bl(free_kb == 0 ? xms_error::kOutOfMemory : 0);
      return;
    }
    case 0x89:
      return Allocate(regs, regs.edx);
    case 0x8E: {  // handle information, 32-bit: BH locks, CX free handles, EDX size
      const Block* b = Find(regs.dx());
      if (!b) return Fail(regs, xms_error::kInvalidHandle);
      regs.set_ax(1);
      regs.set_bh(b->locks);
      regs.set_cx(static_cast<uint16_t>(FreeHandles()));
      regs.edx = b->size_kb;
      return;
    }
    case 0x8F:
      return Reallocate(regs, regs.ebx);
    default:  // upper memory blocks and anything else
      DebugLog("xms", "function %02Xh is not provided", regs.ah());
      return Fail(regs, xms_error::kNotImplemented);
  }
}

// Serves functions 09h and 89h, which differ only in the width of the size. Both the free slot and
// the gap are found before anything is changed, so a failure leaves no half-made block.
void Xms::Allocate(Regs& regs, uint32_t size_kb) {
  auto slot = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.used; });
  if (slot == blocks_.end()) return Fail(regs, xms_error::kOutOfHandles);
  const std::optional<uint32_t> start = Place(size_kb, nullptr);
  if (!start) return Fail(regs, xms_error::kOutOfMemory);
  *slot = Block{};
  slot->used = true;
  slot->start_kb = *start;
  // The result can be ignored: Place has just shown that the range is free, so the block stays
  // where it is and only its size and chunk table are set.
  Resize(*slot, size_kb);
  Succeed(regs);
  // Slot 0 becomes handle 1, the numbering Find expects.
  regs.set_dx(static_cast<uint16_t>(slot - blocks_.begin() + 1));
}

// Resetting the slot releases its chunks and makes both the handle and the address range available
// again. A locked block is refused.
void Xms::Free(Regs& regs) {
  Block* b = Find(regs.dx());
  if (!b) return Fail(regs, xms_error::kInvalidHandle);
  if (b->locks != 0) return Fail(regs, xms_error::kLocked);
  *b = Block{};
  Succeed(regs);
}

void Xms::Reallocate(Regs& regs, uint32_t size_kb) {
  Block* b = Find(regs.dx());
  if (!b) return Fail(regs, xms_error::kInvalidHandle);
  // Resize may move the block, which would break the linear address that Lock has handed out.
  if (b->locks != 0) return Fail(regs, xms_error::kLocked);
  if (!Resize(*b, size_kb)) return Fail(regs, xms_error::kOutOfMemory);
  Succeed(regs);
}

void Xms::Lock(Regs& regs) {
  Block* b = Find(regs.dx());
  if (!b) return Fail(regs, xms_error::kInvalidHandle);
  // The 256th lock is refused, as the count is reported in the 8-bit BH.
  if (b->locks == kMaxLocks) return Fail(regs, xms_error::kLockOverflow);
  ++b->locks;
  const uint32_t linear = kExtendedBase + b->start_kb * 1024;
  // Sets AX directly instead of calling Succeed, which would clear BL, the low byte of the address
  // returned in DX:BX. A linear address of 123400h gives DX = 12h and BX = 3400h.
  regs.set_ax(1);
  regs.set_dx(static_cast<uint16_t>(linear >> 16));
  regs.set_bx(static_cast<uint16_t>(linear));
}

void Xms::Unlock(Regs& regs) {
  Block* b = Find(regs.dx());
  if (!b) return Fail(regs, xms_error::kInvalidHandle);
  // Each unlock undoes one lock, so a block locked twice can be freed or resized only after two
  // unlocks.
  if (b->locks == 0) return Fail(regs, xms_error::kNotLocked);
  --b->locks;
  Succeed(regs);
}

// Reads the whole record and checks both sides before copying, so a rejected move changes no
// memory. The checks also bound the length before the buffer is allocated.
void Xms::Move(Regs& regs) {
  Memory& memory = machine_.memory();
  const uint32_t record = FarPtr{regs.ds, regs.si()}.Linear();
  const uint32_t length = memory.Read32(record + kMoveLength);
  const Side from{memory.Read16(record + kMoveSourceHandle),
                  memory.Read32(record + kMoveSourceOffset)};
  const Side to{memory.Read16(record + kMoveDestinationHandle),
                memory.Read32(record + kMoveDestinationOffset)};
  if (length % 2 != 0) return Fail(regs, xms_error::kInvalidLength);

  // Checks one side; gives the linear address of a conventional side.
  auto check = [&](const Side& side, uint8_t bad_handle, uint8_t bad_offset,
                   uint32_t& linear) -> uint8_t {
    // With handle 0 the offset field holds a packed far pointer into the machine's own memory
    // rather than an offset into a block.
    if (side.handle == 0) {
      linear = FarPtr::FromPacked(side.offset).Linear();
      return uint64_t{linear} + length > kAddressSpaceSize ? bad_offset : 0;
    }
    const Block* b = Find(side.handle);
    if (!b) return bad_handle;
    // The 64-bit sum keeps a huge offset or length from wrapping past the limit. Ending exactly at
    // the block's end is allowed: in a 64 KB block, offset 65000 takes a length of 536 but not
    // 538.
    return uint64_t{side.offset} + length > uint64_t{b->size_kb} * 1024 ? bad_offset : 0;
  };
  uint32_t from_linear = 0, to_linear = 0;
  // The source is checked first, so its error is the one reported when both sides are bad.
  if (uint8_t e = check(from, xms_error::kInvalidSourceHandle, xms_error::kInvalidSourceOffset,
                        from_linear)) {
    return Fail(regs, e);
  }
  if (uint8_t e = check(to, xms_error::kInvalidDestinationHandle,
                        xms_error::kInvalidDestinationOffset, to_linear)) {
    return Fail(regs, e);
  }
  // Through a host buffer, so overlapping moves come out as if the source was read first.
  std::vector<uint8_t> bytes(length);
  if (from.handle == 0) {
    memory.ReadBlock(from_linear, bytes);
  } else {
    // Find cannot return null here, because the check above has already accepted the same handle
    // and no block has changed since.
    ReadBlock(*Find(from.handle), from.offset, bytes);
  }
  if (to.handle == 0) {
    memory.WriteBlock(to_linear, bytes);
  } else {
    WriteBlock(*Find(to.handle), to.offset, bytes);
  }
  Succeed(regs);
}

}  // namespace pc
