// The XMS store's detection, block, limit and moves.
#include "memory/store_xms.h"

#include <algorithm>

#include "memory/data_segment.h"
#include "memory/handle_manager.h"
#include "pc/machine.h"

namespace kesto {
namespace {

// Keeps evicted handle data in one extended memory block. Init gets the driver's entry point
// through interrupt 2Fh, and every later request goes straight to that address through Call.
// WriteArea and ReadArea share Move and differ only in which side names the block. A zero block_
// means there is none, which makes SetLimit do nothing and keeps ShutDown from calling the driver.
constexpr uint8_t kInstalled = 0x80;
constexpr uint32_t kKb = 1024;

uint32_t KbFor(uint32_t bytes) {
  return (bytes + kKb - 1) / kKb;
}

}  // namespace

pc::Regs XmsStore::Call(uint8_t function, pc::Regs regs) {
  regs.set_ah(function);
  handles_.machine().CallFar(entry_, {}, regs);
  return regs;
}

uint32_t XmsStore::FreeKb() {
  const pc::Regs r = Call(0x08, {});
  return r.dx();
}

void XmsStore::Init() {
  // The old block must go back before FreeKb is asked, or its memory would be missing from the new
  // size.
  ShutDown();
  pc::Machine& machine = handles_.machine();
  pc::Regs check;
  check.set_ax(0x4300);
  machine.Int(0x2F, check);
  if (check.al() != kInstalled) return;
  pc::Regs where;
  where.set_ax(0x4310);
  machine.Int(0x2F, where);
  entry_ = pc::FarPtr{where.es, where.bx()};
  // 1024 KB free gives a limit of 1048572 bytes, which KbFor rounds back up to a 1024 KB request.
  // Nothing free gives -4 and ends here.
  const int64_t bytes = int64_t{FreeKb()} * kKb - 4;
  if (bytes <= 0) return;
  // The block covers the whole limit (the free memory holds the rounded-up size).
  pc::Regs request;
  request.set_dx(static_cast<uint16_t>(KbFor(static_cast<uint32_t>(bytes))));
  const pc::Regs got = Call(0x09, request);
  if (got.ax() != 1) return;
  block_ = got.dx();
  limit_ = static_cast<uint32_t>(bytes);
  if (!map_.New(limit_)) ShutDown();
}

void XmsStore::SetLimit(uint32_t bytes) {
  if (block_ == 0) return;
  int64_t wanted = static_cast<int32_t>(bytes);
  // The present limit is added because the block's own memory is available to it too: with 0 KB
  // free, a limit of 1048572 and -262144 asked, the new limit is 786428.
  if (wanted < 0) wanted = std::max<int64_t>(int64_t{FreeKb()} * kKb + limit_ + wanted, 0);
  wanted = std::min<int64_t>(wanted, SwapMap::kUsed - 1);
  const uint32_t limit = static_cast<uint32_t>(wanted);
  // The block keeps room for every segment in use, wherever the limit goes.
  pc::Regs request;
  request.set_dx(block_);
  request.set_bx(static_cast<uint16_t>(std::min<uint32_t>(KbFor(map_.EndFor(limit)), 0xFFFF)));
  // The limit and the map change only after the driver has resized the block; a refusal leaves
  // both as they were.
  if (Call(0x0F, request).ax() != 1) return;
  limit_ = limit;
  map_.SetEnd(limit_);
}

void XmsStore::ShutDown() {
  map_.Drop();
  if (block_ != 0) {
    pc::Regs request;
    request.set_dx(block_);
    Call(0x0A, request);
  }
  block_ = 0;
  limit_ = 0;
}

void XmsStore::Move(uint32_t count, uint16_t from_handle, uint32_t from, uint16_t to_handle,
                    uint32_t to) {
  const uint16_t record = data_layout::kSwapMoveRecord;
  // 5 bytes move as 6; SegmentBytes rounds segments up the same way, so the extra byte stays
  // within the segment.
  data_.Write32(record, count + (count & 1));  // the driver moves whole words
  data_.Write16(record + 4, from_handle);
  data_.Write32(record + 6, from);
  data_.Write16(record + 10, to_handle);
  data_.Write32(record + 12, to);
  pc::Regs regs;
  regs.ds = data_.segment();
  regs.set_si(record);
  Call(0x0B, regs);  // the result is not checked
}

bool XmsStore::WriteArea(uint32_t offset, pc::FarPtr from, uint32_t count) {
  // Handle 0 tells the driver that the offset field is a segment:offset address in conventional
  // memory.
  Move(count, 0, from.Packed(), block_, offset);
  return true;
}

void XmsStore::ReadArea(uint32_t offset, pc::FarPtr to, uint32_t count) {
  Move(count, block_, offset, 0, to.Packed());
}

}  // namespace kesto
